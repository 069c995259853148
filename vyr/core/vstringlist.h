#pragma once

// VStringList: a VList of VString with the text helpers. Growing the list moves
// the VString handles, never their characters.

#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"

class VStringList : public VList<VString>
{
public:
    using VList<VString>::VList;
    VStringList() noexcept = default;
    VStringList(const VList<VString> &other) : VList<VString>(other) {}
    VStringList(VList<VString> &&other) noexcept : VList<VString>(std::move(other)) {}
    explicit VStringList(const VString &s) : VList<VString>({s}) {}

    VString join(VStringView separator = {}) const;
    VString join(VLatin1StringView separator) const;
    VString join(VChar separator) const;
    VString join(const char *utf8separator) const { return join(VString(utf8separator)); }
    VString join(const VString &separator) const { return join(VStringView(separator)); }

    using VList<VString>::contains;
    bool contains(VStringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    bool contains(VLatin1StringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const noexcept;
    bool contains(const char *utf8, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const
    {
        return contains(VStringView(VString(utf8)), cs);
    }
    using VList<VString>::indexOf;
    vsizetype indexOf(VStringView s, vsizetype from = 0) const noexcept;
    vsizetype indexOf(VLatin1StringView s, vsizetype from = 0) const noexcept;
    using VList<VString>::lastIndexOf;

    // Sorted by code unit (CaseSensitive) or by case-folded code unit; stable.
    void sort(Vyr::CaseSensitivity cs = Vyr::CaseSensitive);
    // The strings that contain `s`.
    VStringList filter(VStringView s, Vyr::CaseSensitivity cs = Vyr::CaseSensitive) const;
    // Keeps the first of equal strings; returns how many were removed.
    vsizetype removeDuplicates();
    VStringList &replaceInStrings(VStringView before, VStringView after,
                                  Vyr::CaseSensitivity cs = Vyr::CaseSensitive);

    VStringList &operator<<(const VString &s)
    {
        append(s);
        return *this;
    }
    VStringList &operator<<(VString &&s)
    {
        append(std::move(s));
        return *this;
    }
    VStringList &operator<<(const VList<VString> &l)
    {
        append(l);
        return *this;
    }
    VStringList &operator+=(const VString &s) { return *this << s; }
    VStringList &operator+=(const VList<VString> &l) { return *this << l; }
    friend VStringList operator+(VStringList a, const VList<VString> &b)
    {
        a.append(b);
        return a;
    }
};
