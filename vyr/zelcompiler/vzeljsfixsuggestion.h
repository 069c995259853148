#pragma once

// A proposed change that fixes a logged problem: a replacement text for a
// place in a file, with a description shown to the user.

#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljssourcelocation.h"

class VZelJSFixSuggestion
{
public:
    VZelJSFixSuggestion() = default;
    VZelJSFixSuggestion(const VString &description, const VZelJS::SourceLocation &location,
                        const VString &replacement = VString())
        : m_description(description), m_replacement(replacement), m_location(location)
    {}

    VString description() const { return m_description; }
    VZelJS::SourceLocation location() const { return m_location; }
    VString replacement() const { return m_replacement; }

    // The file the change applies to, when not the logged one.
    VString filename() const { return m_filename; }
    void setFilename(const VString &filename) { m_filename = filename; }
    bool isAutoApplicable() const { return m_autoApplicable; }
    void setAutoApplicable(bool autoApplicable) { m_autoApplicable = autoApplicable; }
    VString hint() const { return m_hint; }
    void setHint(const VString &hint) { m_hint = hint; }

    friend bool operator==(const VZelJSFixSuggestion &a, const VZelJSFixSuggestion &b)
    {
        return a.m_description == b.m_description && a.m_replacement == b.m_replacement &&
               a.m_location == b.m_location && a.m_filename == b.m_filename &&
               a.m_hint == b.m_hint && a.m_autoApplicable == b.m_autoApplicable;
    }

private:
    VString m_description;
    VString m_replacement;
    VString m_filename;
    VString m_hint;
    VZelJS::SourceLocation m_location;
    bool m_autoApplicable = false;
};
