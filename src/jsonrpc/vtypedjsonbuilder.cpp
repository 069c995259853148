/*
 * Assembles a JSON tree on a stack while a walk reports the parts of a value. Starting an object
 * or array pushes an empty container, and a leaf pushes its value; endField and endElement then
 * move the finished top entry into the container below it. m_fieldLevel records the stack height
 * at each open member, which shows whether that member wrote anything. Start and end calls must be
 * properly nested, so that one entry remains for popLastValue.
 */
#include "jsonrpc/vtypedjsonbuilder.h"

#include <cstring>
#include <utility>

namespace VTypedJson {

JsonBuilder::JsonBuilder() = default;
JsonBuilder::~JsonBuilder() = default;

bool JsonBuilder::startObjectF(const char *type, ObjectOptions options, vuint64 identity)
{
    V_UNUSED(type);
    V_UNUSED(options);
    V_UNUSED(identity);
    m_valuesStack.emplace_back(VJsonObject());
    return true;
}

// The finished object stays on the stack, as the value that the enclosing member or element will
// take.
void JsonBuilder::endObjectF(const char *type, ObjectOptions options, vuint64 identity)
{
    V_UNUSED(type);
    V_UNUSED(options);
    V_UNUSED(identity);
}

bool JsonBuilder::startField(const char *name)
{
    V_UNUSED(name);
    // For an object with x = 1, the height is 1 here and 2 after the leaf; endField sees 2 > 1,
    // moves the 1 into the object and the height is 1 again.
    m_fieldLevel.push_back(vint64(m_valuesStack.size()));
    return true;
}

bool JsonBuilder::startField(const VString &name)
{
    V_UNUSED(name);
    m_fieldLevel.push_back(vint64(m_valuesStack.size()));
    return true;
}

void JsonBuilder::insertTop(const VString &name)
{
    // The level is removed before any early return, so the enclosing member finds its own level on
    // top again.
    const vint64 level = m_fieldLevel.empty() ? 0 : m_fieldLevel.back();
    if (!m_fieldLevel.empty())
        m_fieldLevel.pop_back();
    // No growth since startField means that the member wrote no value, so it is left out.
    if (vint64(m_valuesStack.size()) <= level || m_valuesStack.size() < 2)
        return;
    if (!std::holds_alternative<VJsonObject>(m_valuesStack[m_valuesStack.size() - 2]))
        return;
    VJsonValue value = popLastValue();
    std::get<VJsonObject>(m_valuesStack.back()).insert(name, value);
}

// The returned reference holds only until the next call: a new entry can move the vector's
// contents, and m_uncachedKey is overwritten. Comparing the text as well catches a buffer reused
// at the same address for another name.
const VString &JsonBuilder::fieldKey(const char *name)
{
    // A record has a few dozen member names at most; past that the names are
    // converted each time.
    constexpr size_t keptKeys = 64;
    for (const FieldKey &known : m_fieldKeys) {
        if (known.name == name && std::strcmp(known.text.c_str(), name) == 0)
            return known.key;
    }
    VString key = VString::fromUtf8(name);
    if (m_fieldKeys.size() < keptKeys)
        return m_fieldKeys.emplace_back(FieldKey{name, name, std::move(key)}).key;
    m_uncachedKey = std::move(key);
    return m_uncachedKey;
}

void JsonBuilder::endField(const char *name)
{
    insertTop(fieldKey(name));
}

void JsonBuilder::endField(const VString &name)
{
    insertTop(name);
}

bool JsonBuilder::startArrayF(int &size)
{
    V_UNUSED(size);
    m_valuesStack.emplace_back(VJsonArray());
    return true;
}

void JsonBuilder::endArrayF(int &size)
{
    V_UNUSED(size);
}

bool JsonBuilder::startElement(int index)
{
    V_UNUSED(index);
    return true;
}

void JsonBuilder::endElement(int index)
{
    V_UNUSED(index);
    if (m_valuesStack.size() < 2 ||
        !std::holds_alternative<VJsonArray>(m_valuesStack[m_valuesStack.size() - 2])) {
        return;
    }
    VJsonValue value = popLastValue();
    std::get<VJsonArray>(m_valuesStack.back()).append(value);
}

bool JsonBuilder::startTuple(int size)
{
    return startArrayF(size);
}

void JsonBuilder::endTuple(int size)
{
    V_UNUSED(size);
}

void JsonBuilder::handleBasic(const bool &value)
{
    pushValue(VJsonValue(value));
}

void JsonBuilder::handleBasic(const int &value)
{
    pushValue(VJsonValue(value));
}

void JsonBuilder::handleBasic(const double &value)
{
    pushValue(VJsonValue(value));
}

void JsonBuilder::handleBasic(const VByteArray &value)
{
    // Text is reused only for bytes sharing storage with those converted last, so m_lastBytes and
    // m_lastText must change together. A null array is converted each time.
    if (value.isNull() || !value.isSharedWith(m_lastBytes)) {
        m_lastBytes = value;
        m_lastText = VString::fromUtf8(value);
    }
    pushValue(VJsonValue(m_lastText));
}

void JsonBuilder::handleBasic(const VString &value)
{
    pushValue(VJsonValue(value));
}

void JsonBuilder::handleJson(const VJsonValue &value)
{
    // Held as a plain value even if it contains an object, so insertTop would not add members to
    // it.
    m_valuesStack.emplace_back(value);
}

void JsonBuilder::handleJson(const VJsonObject &value)
{
    m_valuesStack.emplace_back(value);
}

void JsonBuilder::handleJson(const VJsonArray &value)
{
    m_valuesStack.emplace_back(value);
}

void JsonBuilder::handleNullType()
{
    pushValue(VJsonValue(VJsonValue::Null));
}

void JsonBuilder::handleMissingOptional()
{
    // Directly inside an open member nothing is written, so the member is
    // left out; anywhere else the empty optional is null.
    if (!m_fieldLevel.empty() && vint64(m_valuesStack.size()) == m_fieldLevel.back())
        return;
    // In an array inside a member opened at height 1, the array has raised the height to 2, so
    // null is pushed and later elements keep their positions.
    pushValue(VJsonValue(VJsonValue::Null));
}

// Text that reads as a decimal int is written as a number: "12" gives 12, "abc" stays a string.
// handleEnum also sends numbers beyond the int range here, which end up as strings.
void JsonBuilder::pushEnumText(const VString &text)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (ok)
        pushValue(VJsonValue(number));
    else
        pushValue(VJsonValue(text));
}

VJsonValue JsonBuilder::popLastValue()
{
    if (m_valuesStack.empty())
        return VJsonValue(VJsonValue::Undefined);
    // Moved out first, because pop_back destroys the entry.
    Entry entry = std::move(m_valuesStack.back());
    m_valuesStack.pop_back();
    return std::visit([](auto &&held) { return VJsonValue(std::move(held)); }, std::move(entry));
}

} // namespace VTypedJson
