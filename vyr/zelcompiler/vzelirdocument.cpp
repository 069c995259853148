/*
 * Stores a compiled document in flat tables and hands out views of them. Appending an object
 * copies its entries to the ends of three shared tables and records the runs, which the accessors
 * later turn back into spans. Texts are kept as one block of code units plus end positions; the
 * hash used to find a text's index is a by-product that can be rebuilt from them.
 */
#include "vyr/zelcompiler/vzelirdocument.h"

#include "vyr/zel/vzeljsengine.h"

namespace ZelIR {

Document::Document(const VString &fileName, const VString &finalUrl, bool debugMode)
    : fileName(fileName), finalUrl(finalUrl), debugMode(debugMode)
{
    // Registers the empty text, so that index 0 is valid from the start. The file name, URL and
    // debug flag are not affected.
    clear();
}

// Defined here because destroying the engine's unique_ptr needs the complete Engine type, which
// the header only declares.
Document::~Document() = default;

int Document::registerString(const VString &text)
{
    // After setStrings() the hash is empty though the table is not. Without this rebuild, a text
    // already in the table would be added a second time.
    if (m_stringIndicesStale) {
        m_stringIndices.clear();
        m_stringIndices.reserve(vsizetype(m_stringEnds.size()));
        for (int i = 0; i < stringCount(); ++i)
            m_stringIndices.insert(stringAt(i), i);
        m_stringIndicesStale = false;
    }
    const auto found = m_stringIndices.constFind(text);
    if (found != m_stringIndices.cend())
        return found.value();
    const int index = stringCount();
    m_stringUnits.insert(m_stringUnits.end(), text.utf16(), text.utf16() + text.size());
    m_stringEnds.push_back(vsizetype(m_stringUnits.size()));
    m_stringIndices.insert(text, index);
    return index;
}

// For the texts "", "ab" and "c" the ends are 0, 2 and 3, so index 2 covers units 2 to 3. An index
// out of range gives an empty view, just like index 0.
VStringView Document::stringView(int index) const
{
    if (index < 0 || index >= stringCount())
        return VStringView();
    const vsizetype end = m_stringEnds[size_t(index)];
    const vsizetype begin = index > 0 ? m_stringEnds[size_t(index - 1)] : 0;
    return VStringView(m_stringUnits.data() + begin, end - begin);
}

VString Document::stringAt(int index) const
{
    return index >= 0 && index < stringCount() ? VString(stringView(index)) : VString();
}

VList<VString> Document::strings() const
{
    VList<VString> texts;
    texts.reserve(stringCount());
    for (int i = 0; i < stringCount(); ++i)
        texts.append(stringAt(i));
    return texts;
}

namespace {

template<class T> std::span<const T> entries(const VList<T> &table, const Range &range)
{
    // A run that is empty or does not fit the table gives an empty span instead of reading outside
    // it.
    if (range.count <= 0 || range.first < 0 || range.first + range.count > table.size())
        return {};
    return std::span<const T>(table.constData() + range.first, size_t(range.count));
}

// The start is taken before appending: two values added to a table of three give {3, 2}.
template<class T> Range appendEntries(VList<T> &table, std::span<const T> values)
{
    const Range range{int(table.size()), int(values.size())};
    for (const T &value : values)
        table.append(value);
    return range;
}

} // namespace

std::span<const Function> Document::functionsOf(const Object &object) const
{
    return entries(functions, object.functions);
}

std::span<const Binding> Document::bindingsOf(const Object &object) const
{
    return entries(bindings, object.bindings);
}

std::span<const int> Document::runtimeFunctionIndicesOf(const Object &object) const
{
    return entries(runtimeFunctionIndices, object.runtimeFunctionIndices);
}

// Ranges already set in the passed object are overwritten. Objects are numbered in the order of
// these calls.
int Document::appendObject(Object object, std::span<const Function> objectFunctions,
                           std::span<const Binding> objectBindings,
                           std::span<const int> objectRuntimeFunctionIndices)
{
    object.functions = appendEntries(functions, objectFunctions);
    object.bindings = appendEntries(bindings, objectBindings);
    object.runtimeFunctionIndices =
        appendEntries(runtimeFunctionIndices, objectRuntimeFunctionIndices);
    objects.append(object);
    return int(objects.size() - 1);
}

void Document::clear()
{
    program = nullptr;
    objects.clear();
    functions.clear();
    bindings.clear();
    runtimeFunctionIndices.clear();
    javaScriptCompilationUnit = VKiln::CompiledData::CompilationUnit();
    m_stringUnits.clear();
    m_stringEnds.clear();
    m_stringIndices.clear();
    m_stringIndicesStale = false;
    // Must follow the emptying of the table and the hash, so that the empty text gets index 0.
    registerString(VString());
    m_engine.reset();
}

// Replacing the engine destroys the previous one along with its syntax tree, and `program` is not
// updated here.
void Document::setEngine(std::unique_ptr<VZelJS::Engine> engine)
{
    m_engine = std::move(engine);
}

// Each end must be no smaller than the one before and lie within the units. Reading by index works
// at once; the hash waits for the first registerString().
void DocumentWriter::setStrings(Document &document, std::vector<char16_t> units,
                                std::vector<vsizetype> ends)
{
    document.m_stringUnits = std::move(units);
    document.m_stringEnds = std::move(ends);
    document.m_stringIndices.clear();
    document.m_stringIndicesStale = true;
}

} // namespace ZelIR
