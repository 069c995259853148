#include "vyr/zel/vzeljsengine.h"

#include <cstring>

namespace VZelJS {

Engine::Engine() = default;
Engine::~Engine() = default;

VStringView Engine::code() const noexcept
{
    return VStringView(m_code.utf16(), m_code.size());
}

void Engine::setCode(const VString &code)
{
    // Nodes of an earlier parse may still view the previous text: keep it.
    // (One parse per engine is the normal use.)
    if (!m_code.isNull())
        m_previousCodes.append(m_code);
    m_code = code;
}

VStringView Engine::midRef(vsizetype position, vsizetype length) const noexcept
{
    return code().mid(position, length);
}

VStringView Engine::newStringRef(const char16_t *chars, vsizetype length)
{
    if (length <= 0)
        return VStringView(u"", vsizetype(0));
    char16_t *copy = m_pool.allocateArray<char16_t>(size_t(length));
    std::memcpy(copy, chars, size_t(length) * sizeof(char16_t));
    return VStringView(copy, length);
}

VStringView Engine::newStringRef(VStringView text)
{
    return newStringRef(text.utf16(), text.size());
}

VStringView Engine::newStringRef(const VString &text)
{
    return newStringRef(text.utf16(), text.size());
}

} // namespace VZelJS
