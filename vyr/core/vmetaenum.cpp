/*
 * Keeps tables that translate between enumerator names and integer values, and a process-wide list
 * for finding them by scope or name. A table's constructor cuts the enum's qualified name out of a
 * signature text, splits it into scope and name, and then adds itself to the list. The list holds
 * plain pointers behind one mutex, so a registered table must stay alive and in place for as long
 * as lookups can run. Conversions read a table's own entries and take no lock.
 */
#include "vyr/core/vmetaenum.h"

#include <algorithm>
#include <mutex>

namespace {

// "... [with E = Paint::Color]" (or "[E = Paint::Color]") -> "Paint::Color".
std::string qualifiedNameFromSignature(std::string_view sig)
{
    const size_t open = sig.rfind('[');
    if (open == std::string_view::npos)
        return std::string(sig);
    size_t start = sig.find("E = ", open);
    if (start == std::string_view::npos)
        return std::string(sig);
    // Skips the four characters of "E = ". The scan then stops at the first ';' or ']' outside
    // brackets, so "E = Box<int>::Kind; T = int]" yields "Box<int>::Kind". Text without the
    // expected form is returned whole.
    start += 4;
    size_t end = start;
    int depth = 0;
    for (; end < sig.size(); ++end) {
        const char c = sig[end];
        if (c == '<' || c == '(')
            ++depth;
        else if ((c == '>' || c == ')') && depth > 0)
            --depth;
        else if (depth == 0 && (c == ';' || c == ']'))
            break;
    }
    return std::string(sig.substr(start, end - start));
}

// Position of the last "::" outside template arguments, npos when none.
size_t lastScopeSeparator(std::string_view name)
{
    int depth = 0;
    size_t last = std::string_view::npos;
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(')
            ++depth;
        else if ((c == '>' || c == ')') && depth > 0)
            --depth;
        else if (depth == 0 && c == ':' && name[i + 1] == ':')
            last = i++;
    }
    return last;
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalKeys(std::string_view a, std::string_view b, Vyr::CaseSensitivity cs)
{
    // Equal lengths also keep b[i] in range in the loop below.
    if (a.size() != b.size())
        return false;
    if (cs == Vyr::CaseSensitive)
        return a == b;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

struct Registry
{
    std::mutex mutex;
    std::vector<const VMetaEnum *> tables; // in registration order
};

Registry &registry()
{
    static Registry *const r = new Registry(); // never destroyed: tables outlive main
    return *r;
}

} // namespace

VMetaEnum::VMetaEnum(const char *typeSignature, bool scoped, std::initializer_list<Entry> list,
                     const char *file, int line)
    : qualified(qualifiedNameFromSignature(typeSignature)), entries(list), scoped(scoped),
      file(file), line(line)
{
    const size_t sep = lastScopeSeparator(qualified);
    if (sep == std::string::npos) {
        nameText = qualified;
    } else {
        scopeText = qualified.substr(0, sep);
        nameText = qualified.substr(sep + 2);
    }
    // Comes last because another thread can find the table and read its names as soon as it is in
    // the list.
    VMetaEnumRegistry::add(this);
}

const char *VMetaEnum::key(int index) const noexcept
{
    return index >= 0 && index < keyCount() ? entries[size_t(index)].key : nullptr;
}

int VMetaEnum::value(int index) const noexcept
{
    return index >= 0 && index < keyCount() ? entries[size_t(index)].value : -1;
}

int VMetaEnum::indexOfKey(std::string_view key, Vyr::CaseSensitivity cs) const
{
    // The first match in list order wins, which matters when two keys differ only in case.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (equalKeys(entries[i].key, key, cs))
            return int(i);
    }
    return -1;
}

int VMetaEnum::keyToValue(const char *key, bool *ok) const
{
    if (!key) {
        if (ok)
            *ok = false;
        return -1;
    }
    return keyToValue(std::string_view(key), Vyr::CaseSensitive, ok);
}

int VMetaEnum::keyToValue(std::string_view key, bool *ok) const
{
    return keyToValue(key, Vyr::CaseSensitive, ok);
}

// A missing key gives -1, which may also be a real enumerator's value; only ok tells the two
// apart.
int VMetaEnum::keyToValue(std::string_view key, Vyr::CaseSensitivity cs, bool *ok) const
{
    const int i = indexOfKey(key, cs);
    if (ok)
        *ok = i >= 0;
    return i >= 0 ? entries[size_t(i)].value : -1;
}

const char *VMetaEnum::valueToKey(int value) const noexcept
{
    // When several keys share a value, the one listed first is returned.
    for (const Entry &e : entries) {
        if (e.value == value)
            return e.key;
    }
    return nullptr;
}

std::string VMetaEnum::valueToKeys(int value) const
{
    std::string r;
    const auto add = [&r](const char *key) {
        if (!r.empty())
            r += '|';
        r += key;
    };
    // Zero has no bits for the loop below to match, so it is looked up directly; the result is
    // empty when no key has that value.
    if (value == 0) {
        if (const char *k = valueToKey(0))
            add(k);
        return r;
    }
    unsigned rest = unsigned(value);
    for (const Entry &e : entries) {
        const unsigned bits = unsigned(e.value);
        // An entry is added if all its bits are set in value and at least one is not yet named.
        // With A=1, B=2, AB=3 in that order, 3 gives "A|B"; with AB listed first it gives "AB".
        if (bits != 0 && (unsigned(value) & bits) == bits && (rest & bits) != 0) {
            add(e.key);
            rest &= ~bits;
        }
    }
    return r;
}

void VMetaEnumRegistry::add(const VMetaEnum *metaEnum)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // Adding the same table again changes nothing.
    if (std::find(r.tables.begin(), r.tables.end(), metaEnum) == r.tables.end())
        r.tables.push_back(metaEnum);
}

VList<const VMetaEnum *> VMetaEnumRegistry::enumsOf(std::string_view scope)
{
    std::vector<const VMetaEnum *> found;
    std::vector<std::string_view> fileOrder; // files in order of their first table
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        for (const VMetaEnum *m : r.tables) {
            if (m->scope() != scope)
                continue;
            found.push_back(m);
            const std::string_view f = m->sourceFile() ? m->sourceFile() : "";
            if (std::find(fileOrder.begin(), fileOrder.end(), f) == fileOrder.end())
                fileOrder.push_back(f);
        }
    }
    // Tables may register in any order (first use comes first); within one
    // file, declaration order is line order.
    const auto rank = [&fileOrder](const VMetaEnum *m) {
        const std::string_view f = m->sourceFile() ? m->sourceFile() : "";
        // Sorts by file first, then line. Tables registered as b:40, a:7, b:12 come out as b:12,
        // b:40, a:7, since b was seen first.
        return std::pair(std::find(fileOrder.begin(), fileOrder.end(), f) - fileOrder.begin(),
                         m->sourceLine());
    };
    std::stable_sort(found.begin(), found.end(),
                     [&rank](const VMetaEnum *a, const VMetaEnum *b) { return rank(a) < rank(b); });
    return VList<const VMetaEnum *>(std::move(found));
}

const VMetaEnum *VMetaEnumRegistry::find(std::string_view scope, std::string_view name)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // If several tables match, the one registered first is returned.
    for (const VMetaEnum *m : r.tables) {
        if (m->scope() == scope && m->name() == name)
            return m;
    }
    return nullptr;
}

const VMetaEnum *VMetaEnumRegistry::findQualified(std::string_view qualifiedName)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    for (const VMetaEnum *m : r.tables) {
        if (m->qualifiedName() == qualifiedName)
            return m;
    }
    return nullptr;
}
