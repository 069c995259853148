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

void Document::clear()
{
    program = nullptr;
    objects.clear();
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
