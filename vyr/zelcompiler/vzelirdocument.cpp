#include "vyr/zelcompiler/vzelirdocument.h"

#include "vyr/zel/vzeljsengine.h"

namespace ZelIR {

Document::Document(const VString &fileName, const VString &finalUrl, bool debugMode)
    : fileName(fileName), finalUrl(finalUrl), debugMode(debugMode)
{
    clear();
}

Document::~Document() = default;

int Document::registerString(const VString &text)
{
    if (m_stringIndicesStale) {
        m_stringIndices.clear();
        m_stringIndices.reserve(m_strings.size());
        for (vsizetype i = 0; i < m_strings.size(); ++i)
            m_stringIndices.insert(m_strings.at(i), int(i));
        m_stringIndicesStale = false;
    }
    const auto found = m_stringIndices.constFind(text);
    if (found != m_stringIndices.cend())
        return found.value();
    const int index = int(m_strings.size());
    m_strings.append(text);
    m_stringIndices.insert(text, index);
    return index;
}

VString Document::stringAt(int index) const
{
    return index >= 0 && index < m_strings.size() ? m_strings.at(index) : VString();
}

namespace {

template<class T> std::span<const T> entries(const VList<T> &table, const Range &range)
{
    if (range.count <= 0 || range.first < 0 || range.first + range.count > table.size())
        return {};
    return std::span<const T>(table.constData() + range.first, size_t(range.count));
}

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
    m_strings.clear();
    m_stringIndices.clear();
    m_stringIndicesStale = false;
    registerString(VString());
    m_engine.reset();
}

void Document::setEngine(std::unique_ptr<VZelJS::Engine> engine)
{
    m_engine = std::move(engine);
}

void DocumentWriter::setStrings(Document &document, VList<VString> strings)
{
    document.m_strings = std::move(strings);
    document.m_stringIndices.clear();
    document.m_stringIndicesStale = true;
}

} // namespace ZelIR
