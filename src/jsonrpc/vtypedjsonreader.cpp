/*
 * Answers the calls of a typed walk from a JSON value, keeping its position as a stack of values
 * whose top is the current one. Fields and elements push a level and their matching end calls pop
 * it, so calls must be paired; leaf handlers read the top and convert it. A second stack records
 * which members of each entered object were asked for, from which leftovers are computed. Problems
 * go through warn(), which stores a message and sets the failure flag that stops further records
 * from being entered.
 */
#include "jsonrpc/vtypedjsonreader.h"

#include "vyr/core/vjsondocument.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vstringliteral.h"

#include <cmath>
#include <limits>

using namespace Vyr::Literals;

namespace VTypedJson {

namespace {

// A single value as compact JSON text: strings keep their quotes, objects and
// arrays stand on one line.
VString compactText(const VJsonValue &value)
{
    // The document is built from an array or object, so the value is wrapped in a one-element
    // array and the two brackets are cut off again: the string a gives ["a"], 5 bytes, of which
    // the middle 3 remain.
    const VByteArray json = VJsonDocument(VJsonArray{value}).toJson(VJsonDocument::Compact);
    return VString::fromUtf8(json.constData() + 1, json.size() - 2);
}

enum class NumberKind { Int32, Fraction, OutOfRange };

// Sorts a JSON number by whether an int can hold it, writing *result only for Int32: 7 is Int32,
// 2.5 is Fraction, 2147483648 is OutOfRange. Infinities and NaN count as Fraction. The range test
// has to precede the cast, since converting a double beyond the int range is undefined behaviour.
NumberKind classify(double number, int *result)
{
    if (!std::isfinite(number) || std::trunc(number) != number)
        return NumberKind::Fraction;
    if (number < double(std::numeric_limits<int>::min()) ||
        number > double(std::numeric_limits<int>::max())) {
        return NumberKind::OutOfRange;
    }
    *result = int(number);
    return NumberKind::Int32;
}

// Digits with an optional sign and surrounding blanks: an integer, whether or
// not it fits.
bool isDecimalInteger(const VString &text)
{
    const VString trimmed = text.trimmed();
    vsizetype i = 0;
    if (i < trimmed.size() && (trimmed.at(i) == VChar(u'+') || trimmed.at(i) == VChar(u'-')))
        ++i;
    if (i == trimmed.size())
        return false;
    for (; i < trimmed.size(); ++i) {
        if (trimmed.at(i) < VChar(u'0') || trimmed.at(i) > VChar(u'9'))
            return false;
    }
    return true;
}

} // namespace

Reader::Reader(const VJsonValue &value) : d(new ReaderPrivate)
{
    // The root level has no name and no index, and stays in place while starts and ends pair up,
    // so currentValue() finds a top.
    d->valuesStack.append(ValueStack{value, VString(), -1});
}

Reader::~Reader()
{
    for (const VString &message : std::as_const(d->messages))
        vCWarning(jsonRpcLog) << message;
    delete d;
}

VStringList Reader::errorMessages() const
{
    return d->messages;
}

void Reader::clearErrorMessages()
{
    d->messages.clear();
}

bool Reader::hasFailed() const
{
    return d->failed;
}

const VJsonValue &Reader::currentValue() const
{
    return d->valuesStack.last().value;
}

// Joins the levels with dots; the root adds an empty first part, which is why deeper paths start
// with a dot: root, items, element 2 gives .items.2.
VString Reader::currentPath() const
{
    VString path;
    bool first = true;
    for (const ValueStack &level : std::as_const(d->valuesStack)) {
        if (!first)
            path += u'.';
        first = false;
        if (level.index == -1)
            path += level.fieldName;
        else
            path += VString::number(level.index);
    }
    return path;
}

// A refusal makes the walk skip both the record's members and endObjectF(), so nothing is pushed
// in that case. A null value is entered, unlike an absent one.
bool Reader::startObjectF(const char *type, ObjectOptions options, vuint64 identity)
{
    V_UNUSED(type);
    V_UNUSED(options);
    V_UNUSED(identity);
    if (d->failed)
        return false;
    if (currentValue().isUndefined()) {
        d->failed = true;
        return false;
    }
    d->objectsStack.append(ObjectStack());
    return true;
}

void Reader::endObjectF(const char *type, ObjectOptions options, vuint64 identity)
{
    V_UNUSED(type);
    V_UNUSED(options);
    V_UNUSED(identity);
    if (!d->objectsStack.isEmpty())
        d->objectsStack.removeLast();
}

bool Reader::startField(const char *name)
{
    return startField(VString::fromUtf8(name));
}

// Pushes even an absent member, so the walk still visits the target and decides what absence
// means: an optional is reset, a basic value gets a warning. The name is noted in the innermost
// object for getExtraFields().
bool Reader::startField(const VString &name)
{
    if (!d->objectsStack.isEmpty())
        d->objectsStack.last().visitedFields.append(name);
    VJsonValue member = currentValue()[name];
    d->valuesStack.append(ValueStack{std::move(member), name, -1});
    return true;
}

void Reader::endField(const char *name)
{
    V_UNUSED(name);
    d->valuesStack.removeLast();
}

void Reader::endField(const VString &name)
{
    V_UNUSED(name);
    d->valuesStack.removeLast();
}

// Anything but an array counts as size 0 without a warning, and the walk then resizes the target
// list to empty.
bool Reader::startArrayF(int &size)
{
    const VJsonValue &value = currentValue();
    size = value.isArray() ? int(value.toArray().size()) : 0;
    return true;
}

void Reader::endArrayF(int &size)
{
    V_UNUSED(size);
}

bool Reader::startElement(int index)
{
    VJsonValue element = currentValue()[vsizetype(index)];
    d->valuesStack.append(ValueStack{std::move(element), VString(), index});
    return true;
}

void Reader::endElement(int index)
{
    V_UNUSED(index);
    d->valuesStack.removeLast();
}

bool Reader::startTuple(int size)
{
    const VJsonValue &value = currentValue();
    const int actual = value.isArray() ? int(value.toArray().size()) : 0;
    if (actual == size)
        return true;
    warnInvalidSize(size, actual);
    return false;
}

void Reader::endTuple(int size)
{
    V_UNUSED(size);
}

void Reader::handleBasic(bool &value)
{
    const VJsonValue &current = currentValue();
    if (current.isBool())
        value = current.toBool();
    else
        warnMissing(u"bool");
}

void Reader::handleBasic(int &value)
{
    const VJsonValue &current = currentValue();
    if (!current.isDouble()) {
        warnMissing(u"int");
        return;
    }
    int number = 0;
    switch (classify(current.toDouble(), &number)) {
    case NumberKind::Int32:
        value = number;
        break;
    case NumberKind::Fraction:
        // A number with a fraction keeps the target as it was, silently.
        break;
    case NumberKind::OutOfRange:
        warn(u"%1 holds %2, which is out of range for type %3"_s.arg(
            currentPath(), compactText(current), u"int"_s));
        break;
    }
}

void Reader::handleBasic(double &value)
{
    const VJsonValue &current = currentValue();
    if (current.isDouble())
        value = current.toDouble();
    else
        warnMissing(u"double");
}

void Reader::handleBasic(VByteArray &value)
{
    const VJsonValue &current = currentValue();
    if (current.isString())
        value = current.toString().toUtf8();
    else
        warnMissing(u"string");
}

void Reader::handleBasic(VString &value)
{
    const VJsonValue &current = currentValue();
    if (current.isString())
        value = current.toString();
    else
        warnMissing(u"string");
}

void Reader::handleJson(VJsonValue &value)
{
    value = currentValue();
}

// Assigns the target in every case, unlike handleBasic(), which keeps the old value on a mismatch.
// Null and absent values pass without a warning.
void Reader::handleJson(VJsonObject &value)
{
    const VJsonValue &current = currentValue();
    if (!current.isObject() && !current.isNull() && !current.isUndefined()) {
        warn(u"Error: expected an object at %1, not %2"_s.arg(currentPath(), compactText(current)));
    }
    value = current.toObject();
}

void Reader::handleJson(VJsonArray &value)
{
    const VJsonValue &current = currentValue();
    if (!current.isArray() && !current.isNull() && !current.isUndefined()) {
        warn(u"Error: expected an array at %1, not %2"_s.arg(currentPath(), compactText(current)));
    }
    value = current.toArray();
}

void Reader::handleNullType()
{
    const VJsonValue &current = currentValue();
    if (!current.isNull() && !current.isUndefined())
        warnNonNull();
}

// Tries a number first, then decimal text, then an enumerator name: 3 and "3" both give 3, while
// "99999999999" does not fit, is reported and gives 0. A fraction or an unknown name gives 0
// without a message.
int Reader::readEnum(const VMetaEnum *metaEnum, const std::type_info &type)
{
    const VJsonValue &current = currentValue();
    if (current.isDouble()) {
        int number = 0;
        switch (classify(current.toDouble(), &number)) {
        case NumberKind::Int32:
            return number;
        case NumberKind::Fraction:
            return 0;
        case NumberKind::OutOfRange:
            // The value cannot be held: say so rather than read 0 silently.
            warn(u"%1 holds %2, which is out of range for type %3"_s.arg(
                currentPath(), compactText(current),
                VString::fromUtf8(metaEnum ? metaEnum->name() : typeName(type))));
            return 0;
        }
    }
    const VString text = current.toString();
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (ok)
        return number;
    // toInt() fails both for names and for integers that are too large; only the latter are
    // reported, so they are told apart here.
    if (isDecimalInteger(text)) {
        warn(u"%1 holds %2, which is out of range for type %3"_s.arg(
            currentPath(), compactText(current),
            VString::fromUtf8(metaEnum ? metaEnum->name() : typeName(type))));
        return 0;
    }
    if (metaEnum) {
        const VByteArray utf8 = text.toUtf8();
        const int index = metaEnum->indexOfKey(utf8.view(), Vyr::CaseInsensitive);
        if (index >= 0)
            return metaEnum->value(index);
    }
    return 0;
}

void Reader::warn(const VString &message)
{
    d->messages.append(message);
    d->failed = true;
}

void Reader::warnMissing(VStringView type)
{
    warn(u"%1 misses value of type %2"_s.arg(currentPath(), VString(type)));
}

void Reader::warnNonNull()
{
    warn(u"%1 is supposed to be null, but is %2"_s.arg(currentPath(), compactText(currentValue())));
}

void Reader::warnExtra(const VJsonObject &extraFields)
{
    if (extraFields.isEmpty())
        return;
    warn(u"%1 has extra fields %2"_s.arg(
        currentPath(),
        VString::fromUtf8(VJsonDocument(extraFields).toJson(VJsonDocument::Indented))));
}

void Reader::warnInvalidSize(int expected, int actual)
{
    if (expected == actual)
        return;
    warn(u"%1 expected %2 elements, not %3."_s.arg(currentPath(), VString::number(expected),
                                                   VString::number(actual)));
}

// Has to be called while the object is still entered, since endObjectF() drops the list of visited
// names. Without an entered object every member counts as extra.
VJsonObject Reader::getExtraFields() const
{
    VJsonObject extra;
    const VJsonObject object = currentValue().toObject();
    const VList<VString> noneVisited;
    const VList<VString> &visited =
        d->objectsStack.isEmpty() ? noneVisited : d->objectsStack.last().visitedFields;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!visited.contains(it.key()))
            extra.insert(it.key(), it.value());
    }
    return extra;
}

void Reader::addFailure(VStringList &failures, const std::type_info &alternative) const
{
    failures.append(u"Type %1 failed with errors:"_s.arg(VString::fromUtf8(typeName(alternative))));
    failures.append(d->messages);
}

// Success keeps the state the winning alternative left. On failure the messages are replaced by
// the collected blocks, while the failure flag stays set from the last alternative.
void Reader::endVariant(bool succeeded, VStringList &&failures)
{
    if (succeeded)
        return;
    d->messages.clear();
    d->messages.append(u"All options of variant failed:"_s);
    d->messages.append(std::move(failures));
}

} // namespace VTypedJson
