/*
 * Loads an INI-style file into a sorted map from full keys such as "group/name" to values, answers
 * lookups from that map and writes the whole file anew after changes. The constructor reads the
 * file, setters change the map and mark it dirty, and sync(), which the destructor calls too,
 * writes it when dirty. Names are stored with %XX escapes, values with backslash escapes inside
 * double quotes, and what is read back is a string. Groups are no more than a prefix put before
 * the keys. The first problem met stays in the status until a write succeeds.
 */
#include "vyr/core/vsettings.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfileinfo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The result is a view into the caller's characters, so it must not outlive them.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Gives 0 to 15, or -1 for anything but a hex digit, which callers use as the test before
// decoding.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Writes two digits in all cases: '%' and 0x3D give "%3D". The unsigned parameter keeps c >> 4
// within the table for bytes from 0x80 on.
void appendHex(std::string &out, char prefix, unsigned char c)
{
    static const char digits[] = "0123456789ABCDEF";
    out += prefix;
    out += digits[c >> 4];
    out += digits[c & 15];
}

// %XX escapes of a key or group name read from the file.
std::string unescapeName(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A '%' without two hex digits after it is kept as it stands, so "50%" stays "50%" while
        // "%41" becomes "A".
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Covers the characters that carry meaning in a name line or section header, and control
// characters. Bytes from 0x80 on pass, so UTF-8 names stay readable in the file.
bool nameCharNeedsEscape(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == '=' || c == '[' || c == ']' || c == ';' || c == '#' ||
           c == '%' || c == '\\' || c == '"';
}

// One key segment or group path as written to the file ("/" stays).
std::string escapeName(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Blanks at the ends would be lost when read() trims the name, so they are escaped while
        // inner ones stay: " a b" becomes "%20a b".
        const bool edgeBlank = isBlank(char(c)) && (i == 0 || i + 1 == s.size());
        if (nameCharNeedsEscape(c) || edgeBlank)
            appendHex(out, '%', c);
        else
            out += char(c);
    }
    return out;
}

// True when the plain text would not survive reading: outer blanks are trimmed, a leading quote
// starts a quoted value, and line breaks end the line. A backslash alone needs no quotes, since
// readValue() decodes escapes within quotes only.
bool valueNeedsQuotes(std::string_view s)
{
    if (s.empty())
        return false;
    if (isBlank(s.front()) || isBlank(s.back()) || s.front() == '"')
        return true;
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

std::string quoteValue(std::string_view s)
{
    std::string out = "\"";
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Other control characters become \x and two digits, for example \x01, so a digit that
            // follows cannot be taken for part of the escape.
            if (c < 0x20 || c == 0x7F) {
                out += '\\';
                appendHex(out, 'x', c);
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

// A value as found after "=". Returns false when a quoted value is not
// closed (the rest of the line is taken then).
bool readValue(std::string_view s, std::string &out)
{
    s = trimmed(s);
    out.clear();
    if (s.empty() || s.front() != '"') {
        out.assign(s);
        return true;
    }
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"')
            return true; // whatever follows the closing quote is ignored
        // A backslash that ends the text has nothing to escape and is kept as a character.
        if (c != '\\' || i + 1 == s.size()) {
            out += c;
            continue;
        }
        const char e = s[++i];
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x':
            // Without two hex digits after it, \x gives a plain 'x'.
            if (i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
                out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
                i += 2;
            } else {
                out += e;
            }
            break;
        default:
            out += e; // \" \\ and anything else: the character itself
        }
    }
    return false;
}

// "a//b/" -> "a/b".
VString normalizedKey(const VString &key)
{
    // A key made of slashes alone comes out empty; setValue() and read() do not store such a key.
    const VStringList parts = key.split(u'/', Vyr::SkipEmptyParts);
    return parts.join(u'/');
}

// The most a settings file may hold; a larger one is not read.
constexpr size_t maxFileSize = 16 * 1024 * 1024;

// Reads a regular file whole. Anything else (a folder, a named pipe, a
// device) fails without blocking: it is opened without waiting for a writer
// and told by what was opened, so a file replaced after a look at its name
// cannot slip through.
bool readFile(const std::string &path, std::string &content, bool &exists)
{
    // `exists` tells a missing file from an empty one, as both return true with no content.
    exists = false;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    // A settings file or folder that is not there yet is no error; any other failure to open is.
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR;
    exists = true;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // The sign is tested before the cast, which would turn -1 into a huge size. The limit is
        // checked before appending, so `content` never exceeds maxFileSize; a file of exactly that
        // size is accepted.
        if (n < 0 || content.size() + size_t(n) > maxFileSize) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        content.append(buffer, size_t(n));
    }
    ::close(fd);
    return true;
}

bool writeAll(int fd, const std::string &content)
{
    size_t done = 0;
    while (done < content.size()) {
        // write() may take just part of the bytes, so the loop goes on from `done`. A result of 0
        // counts as failure, which keeps the loop from spinning without progress.
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

// The state behind one VSettings. Keys in `values` are normalized and never empty, and `prefix` is
// either empty or ends in "/"; the lookups and the range walks over the sorted map rely on both.
struct VSettings::Data
{
    VString fileName;
    std::map<VString, VVariant> values; // full key -> value
    VStringList groups;                 // the stack of beginGroup prefixes
    VString prefix;                     // the current group with a trailing "/"
    Status status = NoError;
    bool dirty = false;

    // Keeps the first problem, so later ones do not hide it; sync() assigns the field directly to
    // reset it.
    void setStatus(Status s)
    {
        if (status == NoError)
            status = s;
    }
    VString fullKey(const VString &key) const
    {
        const VString k = normalizedKey(key);
        if (prefix.isEmpty())
            return k;
        // With the group "a/b" open, "c" gives "a/b/c" and an empty key gives "a/b", the group
        // itself. Without a group an empty key stays empty.
        return k.isEmpty() ? prefix.left(prefix.size() - 1) : prefix + k;
    }
    void updatePrefix()
    {
        // The joined stack is normalized as a whole: the groups "a/" and "b" give "a/b/". An empty
        // group name adds nothing here but keeps its place in the stack, so its endGroup() still
        // matches.
        const VString g = normalizedKey(groups.join(u'/'));
        prefix = g.isEmpty() ? VString() : g + u'/';
    }
    void read();
    bool write();
};

void VSettings::Data::read()
{
    std::string content;
    bool exists = false;
    if (!readFile(fileName.toStdString(), content, exists)) {
        setStatus(AccessError);
        return;
    }
    if (!exists)
        return;
    std::string_view rest(content);
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first line.
    if (rest.starts_with("\xEF\xBB\xBF"))
        rest.remove_prefix(3);
    std::string section; // decoded, empty for the general section
    std::string value;
    while (!rest.empty()) {
        size_t end = rest.find_first_of("\r\n");
        std::string_view line = rest.substr(0, end);
        if (end == std::string_view::npos) {
            rest = {};
        } else {
            // "\r\n" counts as one line end, and a lone "\r" or "\n" is one too.
            const size_t skip =
                rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n' ? 2 : 1;
            rest.remove_prefix(end + skip);
        }
        line = trimmed(line);
        // Comment lines are not kept in the map, so a later write() leaves them out.
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // For "[a]" the bracket is at 2, which leaves one character from position 1. Without a
            // closing bracket the rest of the line is the name, and the section is still used
            // although the status becomes FormatError.
            std::string_view name = line.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1);
            if (close == std::string_view::npos)
                setStatus(FormatError);
            name = trimmed(name);
            // "[General]" holds the keys without a group, so a real group of that name is stored
            // as "[%General]" to keep the two apart. Both are compared before unescaping.
            if (name == "General")
                section.clear();
            else if (name == "%General")
                section = "General";
            else
                section = unescapeName(name);
            continue;
        }
        // The first '=' splits the line: names carry theirs as %3D, while values may contain it as
        // it is.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            setStatus(FormatError);
            continue;
        }
        // Trimmed before unescaping, so that blanks written as %20 at the ends survive.
        const std::string key = unescapeName(trimmed(line.substr(0, eq)));
        if (key.empty()) {
            setStatus(FormatError);
            continue;
        }
        // An unclosed quote is reported, but the text gathered so far is still stored.
        if (!readValue(line.substr(eq + 1), value))
            setStatus(FormatError);
        std::string full = section;
        if (!full.empty())
            full += '/';
        full += key;
        const VString fullKey = normalizedKey(VString::fromUtf8(full));
        if (fullKey.isEmpty()) {
            setStatus(FormatError);
            continue;
        }
        // When a key occurs twice, the later line wins.
        values[fullKey] = VVariant(VString::fromUtf8(value));
    }
}

bool VSettings::Data::write()
{
    // Group the keys by section (everything before the last "/"), the
    // general section first.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> sections;
    for (const auto &[key, v] : values) {
        const std::string k = key.toStdString();
        // The last slash splits the key: "a/b/c" goes to section "a/b" under the name "c".
        const size_t slash = k.rfind('/');
        const std::string section = slash == std::string::npos ? std::string() : k.substr(0, slash);
        const std::string name = slash == std::string::npos ? k : k.substr(slash + 1);
        std::string text;
        // An invalid or null value is written as "name=" and so comes back as an empty string.
        if (v.isValid() && !v.isNull())
            text = v.toString().toStdString();
        sections[section].emplace_back(name, std::move(text));
    }
    std::string out;
    for (const auto &[section, entries] : sections) {
        if (!out.empty())
            out += '\n';
        if (section.empty()) {
            out += "[General]\n";
        } else if (section == "General") {
            out += "[%General]\n";
        } else {
            out += '[';
            out += escapeName(section);
            out += "]\n";
        }
        for (const auto &[name, text] : entries) {
            out += escapeName(name);
            out += '=';
            out += valueNeedsQuotes(text) ? quoteValue(text) : text;
            out += '\n';
        }
    }

    const std::string path = fileName.toStdString();
    const VString folder = VFileInfo(fileName).absolutePath();
    if (!folder.isEmpty())
        VDir().mkpath(folder);
    // The new content goes to a temporary file in the same folder, so that rename() stays within
    // one file system and replaces the old file in one step. mkostemp() fills in the X's in place,
    // hence the modifiable string.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // mkostemp() creates the file for its owner alone, so the permission bits of the file being
    // replaced are carried over; a new file gets 0644.
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);
    const bool ok = writeAll(fd, out);
    // close() comes first so that the descriptor is released in every case and a late write error
    // is noticed before the rename. On failure the temporary file is removed and the old file
    // stays in place.
    if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

VSettings::VSettings(const VString &fileName, Format) : d(std::make_unique<Data>())
{
    d->fileName = fileName;
    d->read();
}

VSettings::~VSettings()
{
    // A failure here can no longer be seen by the caller; whoever needs to know calls sync() and
    // checks status() before.
    sync();
}

VString VSettings::fileName() const
{
    return d->fileName;
}

VSettings::Status VSettings::status() const
{
    return d->status;
}

bool VSettings::isWritable() const
{
    const std::string path = d->fileName.toStdString();
    if (::access(path.c_str(), F_OK) == 0)
        return ::access(path.c_str(), W_OK) == 0;
    const VString folder = VFileInfo(d->fileName).absolutePath();
    return ::access(folder.toStdString().c_str(), W_OK) == 0;
}

void VSettings::sync()
{
    if (!d->dirty)
        return;
    // `dirty` stays set after a failure, so the next sync() tries again.
    if (!d->write()) {
        d->setStatus(AccessError);
        return;
    }
    // The file now holds exactly these keys: problems met before are gone.
    d->status = NoError;
    d->dirty = false;
}

void VSettings::beginGroup(const VString &prefix)
{
    d->groups.append(prefix);
    d->updatePrefix();
}

void VSettings::endGroup()
{
    // An endGroup() without a matching beginGroup() does nothing.
    if (d->groups.isEmpty())
        return;
    d->groups.removeLast();
    d->updatePrefix();
}

VString VSettings::group() const
{
    return d->prefix.isEmpty() ? VString() : d->prefix.left(d->prefix.size() - 1);
}

VStringList VSettings::allKeys() const
{
    VStringList keys;
    const VString &prefix = d->prefix;
    // Keys with the same prefix are neighbours in the sorted map, so the walk starts at the first
    // and stops at the first that differs. In group "a" the key "a/b/c" is listed as "b/c"; an
    // empty prefix lists everything.
    for (auto it = d->values.lower_bound(prefix); it != d->values.end(); ++it) {
        if (!it->first.startsWith(prefix))
            break;
        keys.append(it->first.mid(prefix.size()));
    }
    return keys;
}

VStringList VSettings::childKeys() const
{
    VStringList keys;
    for (const VString &key : allKeys())
        if (!key.contains(u'/'))
            keys.append(key);
    return keys;
}

VStringList VSettings::childGroups() const
{
    VStringList groups;
    for (const VString &key : allKeys()) {
        // The part before the first slash is the direct child: "b/c/d" gives "b". Keys without a
        // slash are values of this group and are skipped.
        const vsizetype slash = key.indexOf(u'/');
        if (slash < 0)
            continue;
        const VString group = key.left(slash);
        if (groups.isEmpty() || groups.last() != group)
            groups.append(group);
    }
    // Keys are sorted, but "a/x" and "a-b/x" may interleave "a" runs.
    groups.sort();
    VStringList unique;
    for (const VString &g : groups)
        if (unique.isEmpty() || unique.last() != g)
            unique.append(g);
    return unique;
}

bool VSettings::contains(const VString &key) const
{
    const VString full = d->fullKey(key);
    return !full.isEmpty() && d->values.count(full) != 0;
}

VVariant VSettings::value(const VString &key, const VVariant &defaultValue) const
{
    // An empty full key finds nothing and so gives the default. A stored value is returned even
    // when it is invalid or null.
    const auto it = d->values.find(d->fullKey(key));
    return it == d->values.end() ? defaultValue : it->second;
}

void VSettings::setValue(const VString &key, const VVariant &value)
{
    const VString full = d->fullKey(key);
    if (full.isEmpty())
        return;
    d->values[full] = value;
    // Set even when the value is the same as before.
    d->dirty = true;
}

void VSettings::remove(const VString &key)
{
    const VString full = d->fullKey(key);
    // Reached with no group open and an empty key, which removes everything. The file needs
    // writing if something was removed or a change was pending already.
    if (full.isEmpty()) {
        d->dirty = d->dirty || !d->values.empty();
        d->values.clear();
        return;
    }
    // A key can be a value and a group at once: removing "a" takes "a" and "a/b", while the slash
    // spares "ab".
    const VString below = full + u'/';
    if (d->values.erase(full))
        d->dirty = true;
    for (auto it = d->values.lower_bound(below);
         it != d->values.end() && it->first.startsWith(below);) {
        it = d->values.erase(it);
        d->dirty = true;
    }
}

void VSettings::clear()
{
    // Empties the whole map whatever group is open; with nothing to remove, the file is not marked
    // for writing.
    if (d->values.empty())
        return;
    d->values.clear();
    d->dirty = true;
}
