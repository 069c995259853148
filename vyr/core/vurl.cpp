/*
 * Splits URL text into components, keeps them in encoded form and joins them again on request.
 * Whole URLs enter through parse, which hands the part after "//" to parseAuthority; single
 * components enter through the setters. Components that may hold escapes pass through canonicalize
 * or encodeDecoded on the way in, so encodedText only has to join them and the getters only decode
 * for the chosen format. Copies of a VUrl share one Data, and a null pointer stands for an empty
 * URL, so a change must go through write() or build a new Data. Failures are recorded as text in
 * the Data.
 */
#include "vyr/core/vurl.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vhashfunctions.h"

#include <string>
#include <string_view>

// The flags tell an absent component from one that is present but empty, since the text is empty
// in both cases: "a?" has hasQuery set, "a" has not. encodedText writes the delimiters by these
// flags.
struct VUrl::Data
{
    // Every text component in its canonical encoded form (see the header).
    std::string scheme; // lower case, without the ':'
    std::string userName;
    std::string password;
    std::string host; // lower case
    std::string path;
    std::string query;
    std::string fragment;
    std::string error; // why the URL is invalid; empty when it is not
    // -1 means no port; 0 is a real port and is written out as ":0".
    int port = -1;
    bool hasAuthority = false;
    bool hasUserName = false;
    bool hasPassword = false;
    bool hasQuery = false;
    bool hasFragment = false;
};

namespace {

enum class Component { Scheme, UserName, Password, Host, Path, Query, Fragment };

bool isAlpha(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool isUnreserved(unsigned char c)
{
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelim(unsigned char c)
{
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
        return true;
    default:
        return false;
    }
}

int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The high four bits pick the first digit, the low four the second: 0x2F becomes "%2F". The
// unsigned parameter keeps both indexes within 0 to 15 for bytes above 0x7F.
void appendEscape(std::string &out, unsigned char c)
{
    static const char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 15];
}

// Characters a component may hold literally (besides unreserved ones and
// escapes) when it is parsed from an encoded URL.
bool literalAllowed(unsigned char c, Component component)
{
    if (isSubDelim(c))
        return true;
    switch (component) {
    // A ":" in a user name has to stay "%3A", or parseAuthority would split the name there into
    // name and password.
    case Component::UserName:
        return false;
    case Component::Password:
        return c == ':';
    case Component::Host:
        return c == ':' || c == '[' || c == ']'; // IPv6 literals
    // "?" and "#" are missing because parse ends the path at either; as data they must stay
    // escaped.
    case Component::Path:
        return c == '/' || c == ':' || c == '@';
    case Component::Query:
    case Component::Fragment:
        return c == '/' || c == ':' || c == '@' || c == '?';
    case Component::Scheme:
        return false;
    }
    return false;
}

// Characters a component keeps literally when it is built from decoded
// text. A path keeps only "/" (and the unreserved characters), so the
// encoded form of a local file path is predictable.
bool decodedLiteralAllowed(unsigned char c, Component component)
{
    switch (component) {
    case Component::Path:
        return c == '/';
    case Component::Query:
    case Component::Fragment:
        return isSubDelim(c) || c == '/' || c == ':' || c == '@' || c == '?';
    case Component::Password:
        return isSubDelim(c) || c == ':';
    case Component::UserName:
    case Component::Host:
        return isSubDelim(c);
    case Component::Scheme:
        return false;
    }
    return false;
}

// The canonical form of an encoded component. Returns false (strict mode)
// when the input holds a character that must have been encoded.
bool canonicalize(std::string_view in, Component component, VUrl::ParsingMode mode,
                  std::string &out)
{
    // Rebuilds out from scratch; after a false return it holds just the part converted before the
    // offending character.
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '%') {
            // The bound demands two characters after the "%", so an escape that ends the text
            // still counts, while a final "%4" does not.
            if (i + 2 < in.size() && hexValue(in[i + 1]) >= 0 && hexValue(in[i + 2]) >= 0) {
                const unsigned char v =
                    static_cast<unsigned char>(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
                // Decoding only unreserved bytes keeps the meaning: "%41" becomes "A", but "%2f"
                // becomes "%2F" and not a "/" that would split a path segment.
                if (isUnreserved(v))
                    out += char(v);
                else
                    appendEscape(out, v);
                i += 2;
                continue;
            }
            if (mode == VUrl::StrictMode)
                return false;
            // A stray "%" becomes "%25", so "100%" is stored as "100%25" and a later decode gives
            // "100%" again.
            appendEscape(out, c);
            continue;
        }
        if (isUnreserved(c) || literalAllowed(c, component)) {
            out += char(c);
            continue;
        }
        if (mode == VUrl::StrictMode)
            return false;
        // Works byte by byte, so a UTF-8 character of two bytes gives two escapes: C3 A9 becomes
        // "%C3%A9".
        appendEscape(out, c);
    }
    return true;
}

// The encoded form of decoded text.
std::string encodeDecoded(std::string_view in, Component component)
{
    std::string out;
    out.reserve(in.size() + in.size() / 4);
    for (const char ch : in) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // "%" is in neither set and is therefore escaped: the decoded text "a%20b" becomes
        // "a%2520b", which decodes back to itself.
        if (isUnreserved(c) || decodedLiteralAllowed(c, component))
            out += ch;
        else
            appendEscape(out, c);
    }
    return out;
}

std::string lowered(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// Every escape decoded.
std::string decodeAll(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // One pass without rescanning: "%2541" gives "%41", not "A". A "%" without two hex digits
        // is copied as it is.
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The byte of the escape at i, or -1.
int escapedByte(std::string_view s, size_t i)
{
    if (i + 2 >= s.size() || s[i] != '%')
        return -1;
    const int hi = hexValue(s[i + 1]);
    const int lo = hexValue(s[i + 2]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// The readable form: escapes of blanks and of well-formed UTF-8 sequences
// are decoded, everything else stays as it is.
std::string prettyDecode(std::string_view s)
{
    // ASCII escapes other than the blank, such as "%25" and "%2F", stay encoded, since decoding
    // them could change how the text parses.
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const int b = escapedByte(s, i);
        if (b == ' ') {
            out += ' ';
            i += 3;
            continue;
        }
        // Only C2 to F4 can begin a well-formed sequence of several bytes: C0 and C1 would be
        // overlong, and F5 upwards lies past U+10FFFF.
        if (b >= 0xC2 && b <= 0xF4) {
            const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            unsigned char bytes[4] = {static_cast<unsigned char>(b), 0, 0, 0};
            bool ok = true;
            for (int k = 1; k < length && ok; ++k) {
                // Each escape takes three characters, so byte k sits at i + 3k. For "%C3%A9", b is
                // 0xC3, length is 2 and k = 1 reads 0xA9; both bytes are appended and i moves on
                // by 6. A sequence cut short gives -1 here and fails the range test.
                const int cb = escapedByte(s, i + 3 * size_t(k));
                ok = cb >= 0x80 && cb <= 0xBF;
                if (ok)
                    bytes[k] = static_cast<unsigned char>(cb);
            }
            if (ok && length >= 3) {
                // No overlong forms, no surrogates, nothing past U+10FFFF.
                if (b == 0xE0 && bytes[1] < 0xA0)
                    ok = false;
                else if (b == 0xED && bytes[1] >= 0xA0)
                    ok = false;
                else if (b == 0xF0 && bytes[1] < 0x90)
                    ok = false;
                else if (b == 0xF4 && bytes[1] >= 0x90)
                    ok = false;
            }
            if (ok) {
                out.append(reinterpret_cast<const char *>(bytes), size_t(length));
                i += 3 * size_t(length);
                continue;
            }
        }
        // A rejected lead byte gives up just its own escape; the following ones are looked at
        // afresh, so a valid sequence right after it is still decoded.
        if (b >= 0) {
            out.append(s.substr(i, 3));
            i += 3;
            continue;
        }
        out += s[i];
        ++i;
    }
    return out;
}

VString formatted(const std::string &s, VUrl::ComponentFormattingOption options)
{
    switch (options) {
    case VUrl::FullyEncoded:
        return VString::fromUtf8(s);
    case VUrl::FullyDecoded:
        return VString::fromUtf8(decodeAll(s));
    case VUrl::PrettyDecoded:
        break;
    }
    return VString::fromUtf8(prettyDecode(s));
}

std::string utf8Of(const VString &s)
{
    return s.toStdString();
}

// Removes "." and ".." segments (RFC 3986 section 5.2.4).
std::string removeDotSegments(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    // Each round shortens in, so the loop ends. For "/a/b/../c", out grows to "/a/b", the ".."
    // branch leaves "/c" to be read and cuts out back to "/a", and the result is "/a/c".
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.remove_prefix(3);
        } else if (in.starts_with("./")) {
            in.remove_prefix(2);
        } else if (in.starts_with("/./")) {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../") || in == "/..") {
            // Three characters go and the second slash stays, as the start of the next segment. A
            // closing "/.." leaves "/", so "/a/b/.." gives "/a/" with its final slash.
            if (in == "/..")
                in = "/";
            else
                in.remove_prefix(3);
            const size_t slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            const size_t start = in[0] == '/' ? 1 : 0;
            const size_t next = in.find('/', start);
            const size_t n = next == std::string_view::npos ? in.size() : next;
            out.append(in.substr(0, n));
            in.remove_prefix(n);
        }
    }
    return out;
}

void validate(VUrl::Data &d)
{
    if (!d.error.empty())
        return;
    // Each of these states would be written as text that parses differently: path "b" after host
    // "h" would read as host "hb", path "//x" without an authority as host "x", and a first
    // segment "a:b" without a scheme as scheme "a".
    if (d.hasAuthority && !d.path.empty() && d.path[0] != '/') {
        d.error = "Path component is relative and authority is present";
    } else if (!d.hasAuthority && d.path.starts_with("//")) {
        d.error = "Path component starts with '//' and authority is absent";
    } else if (d.scheme.empty() && !d.hasAuthority) {
        const size_t colon = d.path.find(':');
        // find gives npos, the largest size_t, when there is no "/", so "a:b" is refused as well,
        // while "./a:b" passes.
        if (colon != std::string::npos && d.path.find('/') > colon)
            d.error = "':' before any '/'";
    }
}

bool parseAuthority(std::string_view authority, VUrl::ParsingMode mode, VUrl::Data &d)
{
    d.hasAuthority = true;
    // The last "@" ends the user info, so in tolerant mode "a@b@h" gives the user name "a@b",
    // stored as "a%40b", and the host "h".
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        authority.remove_prefix(at + 1);
        const size_t colon = userInfo.find(':');
        d.hasUserName = true;
        if (!canonicalize(userInfo.substr(0, colon), Component::UserName, mode, d.userName)) {
            d.error = "Invalid user name character";
            return false;
        }
        if (colon != std::string_view::npos) {
            d.hasPassword = true;
            if (!canonicalize(userInfo.substr(colon + 1), Component::Password, mode, d.password)) {
                d.error = "Invalid password character";
                return false;
            }
        }
    }
    std::string_view host = authority;
    std::string_view port;
    // Brackets are handled first because an IPv6 address holds colons itself. "[::1]:80" has close
    // = 4, so the port starts at 6 and the host keeps its brackets as "[::1]".
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos) {
            d.error = "Invalid IPv6 address";
            return false;
        }
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':') {
                d.error = "Invalid host";
                return false;
            }
            port = host.substr(close + 2);
        }
        host = host.substr(0, close + 1);
    } else if (const size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    // An empty port, as in "h:", is accepted and leaves port at -1, so the colon is not written
    // again.
    if (!port.empty()) {
        long value = 0;
        for (const char c : port) {
            // Testing value before each multiplication keeps it small enough for a 32-bit long
            // however many digits follow. The test after the loop catches a last digit that passes
            // the limit, as in 65536.
            if (!isDigit(static_cast<unsigned char>(c)) || value > 65535) {
                d.error = "Invalid port";
                return false;
            }
            value = value * 10 + (c - '0');
        }
        if (value > 65535) {
            d.error = "Invalid port";
            return false;
        }
        d.port = int(value);
    }
    std::string canonical;
    if (!canonicalize(host, Component::Host, mode, canonical)) {
        d.error = "Invalid hostname";
        return false;
    }
    // Lowering comes after canonicalize, so a letter that arrived as an escape is lowered too:
    // "%41" becomes "A", then "a".
    d.host = lowered(canonical);
    return true;
}

void parse(std::string_view s, VUrl::ParsingMode mode, VUrl::Data &d)
{
    if (mode == VUrl::TolerantMode) {
        // The casts matter where char is signed: bytes of UTF-8 characters would be negative there
        // and be trimmed like blanks.
        while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
            s.remove_prefix(1);
        while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
            s.remove_suffix(1);
    }
    // Scheme: a letter, then letters, digits, '+', '-', '.', up to ':'.
    if (!s.empty() && isAlpha(static_cast<unsigned char>(s[0]))) {
        size_t i = 1;
        while (i < s.size()) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'))
                break;
            ++i;
        }
        // Without the ":" the scanned letters belong to the path, and s is left untouched.
        // "localhost:80" does match, giving scheme "localhost" and path "80".
        if (i < s.size() && s[i] == ':') {
            d.scheme = lowered(s.substr(0, i));
            s.remove_prefix(i + 1);
        }
    }
    if (s.starts_with("//")) {
        s.remove_prefix(2);
        const size_t end = s.find_first_of("/?#");
        const std::string_view authority = s.substr(0, end);
        s.remove_prefix(end == std::string_view::npos ? s.size() : end);
        if (!parseAuthority(authority, mode, d))
            return;
    }
    // The order of the cuts matters: the path ends at the first "?" or "#", the query at the first
    // "#", and a "?" inside the fragment is plain text.
    const size_t pathEnd = s.find_first_of("?#");
    if (!canonicalize(s.substr(0, pathEnd), Component::Path, mode, d.path)) {
        d.error = "Invalid path character";
        return;
    }
    s.remove_prefix(pathEnd == std::string_view::npos ? s.size() : pathEnd);
    if (!s.empty() && s[0] == '?') {
        s.remove_prefix(1);
        const size_t queryEnd = s.find('#');
        d.hasQuery = true;
        if (!canonicalize(s.substr(0, queryEnd), Component::Query, mode, d.query)) {
            d.error = "Invalid query character";
            return;
        }
        s.remove_prefix(queryEnd == std::string_view::npos ? s.size() : queryEnd);
    }
    if (!s.empty() && s[0] == '#') {
        d.hasFragment = true;
        if (!canonicalize(s.substr(1), Component::Fragment, mode, d.fragment)) {
            d.error = "Invalid fragment character";
            return;
        }
    }
    validate(d);
}

void appendAuthority(std::string &out, const VUrl::Data &d)
{
    // A password without a user name is written as ":pw@"; the colon keeps it a password when the
    // text is parsed again.
    if (d.hasUserName || d.hasPassword) {
        out += d.userName;
        if (d.hasPassword) {
            out += ':';
            out += d.password;
        }
        out += '@';
    }
    out += d.host;
    if (d.port >= 0) {
        out += ':';
        out += std::to_string(d.port);
    }
}

std::string encodedText(const VUrl::Data &d)
{
    std::string out;
    out.reserve(d.scheme.size() + d.host.size() + d.path.size() + d.query.size() +
                d.fragment.size() + 16);
    if (!d.scheme.empty()) {
        out += d.scheme;
        out += ':';
    }
    if (d.hasAuthority) {
        out += "//";
        appendAuthority(out, d);
    }
    out += d.path;
    if (d.hasQuery) {
        out += '?';
        out += d.query;
    }
    if (d.hasFragment) {
        out += '#';
        out += d.fragment;
    }
    return out;
}

bool setComponent(std::string &target, const VString &text, Component component,
                  VUrl::ParsingMode mode)
{
    const std::string bytes = utf8Of(text);
    if (mode == VUrl::DecodedMode) {
        target = encodeDecoded(bytes, component);
        return true;
    }
    return canonicalize(bytes, component, mode, target);
}

} // namespace

VUrl::~VUrl() = default;

VUrl::VUrl(const VString &url, ParsingMode mode)
{
    setUrl(url, mode);
}

VUrl::VUrl(const char *url, ParsingMode mode)
{
    setUrl(VString::fromUtf8(url), mode);
}

// Gives a Data that no other VUrl shares: a missing one is created, a shared one is copied. Each
// setter of a component calls it before changing anything; writing through d directly would alter
// the copies too.
VUrl::Data &VUrl::write()
{
    if (!d)
        d = std::make_shared<Data>();
    else if (d.use_count() > 1)
        d = std::make_shared<Data>(*d);
    return *d;
}

void VUrl::setUrl(const VString &url, ParsingMode mode)
{
    d.reset();
    if (url.isEmpty())
        return;
    auto data = std::make_shared<Data>();
    // parse trims blanks only for TolerantMode, so DecodedMode is mapped before the call. The new
    // Data is filled first and stored afterwards, so copies that still hold the old one are not
    // touched.
    parse(utf8Of(url), mode == DecodedMode ? TolerantMode : mode, *data);
    d = std::move(data);
}

VUrl VUrl::fromEncoded(const VByteArray &url, ParsingMode mode)
{
    VUrl result;
    if (url.isEmpty())
        return result;
    auto data = std::make_shared<Data>();
    parse(std::string_view(url.constData(), size_t(url.size())),
          mode == DecodedMode ? TolerantMode : mode, *data);
    result.d = std::move(data);
    return result;
}

VUrl VUrl::fromLocalFile(const VString &localFile)
{
    VUrl result;
    if (localFile.isEmpty())
        return result;
    Data &d = result.write();
    d.scheme = "file";
    // The whole name is treated as decoded, so "?" and "#" in it become "%3F" and "%23" and stay
    // part of the path.
    d.path = encodeDecoded(utf8Of(localFile), Component::Path);
    // An absolute path gets an (empty) authority: "file:///path".
    d.hasAuthority = localFile.startsWith(u'/');
    validate(d);
    return result;
}

void VUrl::clear() noexcept
{
    d.reset();
}

bool VUrl::isEmpty() const noexcept
{
    if (!d)
        return true;
    // Text made of blanks only also leaves a Data behind, with nothing set, so the contents are
    // tested and not just d. A failed parse counts as not empty because of its error.
    return d->scheme.empty() && !d->hasAuthority && d->path.empty() && !d->hasQuery &&
           !d->hasFragment && d->error.empty();
}

bool VUrl::isValid() const noexcept
{
    return d && d->error.empty() && !isEmpty();
}

VString VUrl::errorString() const
{
    if (!d || d->error.empty())
        return VString();
    return VString::fromUtf8(d->error);
}

VString VUrl::toString(ComponentFormattingOption options) const
{
    if (!d)
        return VString();
    if (options == FullyEncoded)
        return VString::fromUtf8(encodedText(*d));
    if (options == FullyDecoded)
        return VString::fromUtf8(decodeAll(encodedText(*d)));
    return VString::fromUtf8(prettyDecode(encodedText(*d)));
}

VByteArray VUrl::toEncoded() const
{
    if (!d)
        return VByteArray();
    const std::string text = encodedText(*d);
    return VByteArray(text.data(), vsizetype(text.size()));
}

bool VUrl::isLocalFile() const noexcept
{
    // A plain comparison is enough, because parse and setScheme store the scheme in lower case.
    return d && d->scheme == "file";
}

VString VUrl::toLocalFile() const
{
    if (!isLocalFile())
        return VString();
    std::string local;
    if (!d->host.empty()) {
        local = "//";
        local += decodeAll(d->host);
    }
    local += decodeAll(d->path);
    return VString::fromUtf8(local);
}

bool VUrl::isRelative() const noexcept
{
    return !d || d->scheme.empty();
}

VString VUrl::scheme() const
{
    return d ? VString::fromUtf8(d->scheme) : VString();
}

void VUrl::setScheme(const VString &scheme)
{
    Data &data = write();
    const std::string s = utf8Of(scheme);
    bool ok = s.empty() || isAlpha(static_cast<unsigned char>(s[0]));
    for (const char c : s)
        ok = ok && (isAlpha(static_cast<unsigned char>(c)) ||
                    isDigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
    data.scheme = lowered(s);
    if (!ok)
        data.error = "Invalid scheme";
}

VString VUrl::authority(ComponentFormattingOption options) const
{
    if (!d || !d->hasAuthority)
        return VString();
    std::string out;
    appendAuthority(out, *d);
    return formatted(out, options);
}

VString VUrl::userName(ComponentFormattingOption options) const
{
    return d ? formatted(d->userName, options) : VString();
}

void VUrl::setUserName(const VString &userName, ParsingMode mode)
{
    Data &data = write();
    data.hasUserName = !userName.isNull();
    // The flag is switched on because encodedText writes user info only within an authority; a
    // null name does not switch it off again.
    data.hasAuthority = data.hasAuthority || data.hasUserName;
    if (!setComponent(data.userName, userName, Component::UserName, mode))
        data.error = "Invalid user name character";
}

VString VUrl::password(ComponentFormattingOption options) const
{
    return d ? formatted(d->password, options) : VString();
}

void VUrl::setPassword(const VString &password, ParsingMode mode)
{
    Data &data = write();
    data.hasPassword = !password.isNull();
    data.hasAuthority = data.hasAuthority || data.hasPassword;
    if (!setComponent(data.password, password, Component::Password, mode))
        data.error = "Invalid password character";
}

VString VUrl::host(ComponentFormattingOption options) const
{
    return d ? formatted(d->host, options) : VString();
}

void VUrl::setHost(const VString &host, ParsingMode mode)
{
    Data &data = write();
    data.hasAuthority = data.hasAuthority || !host.isNull();
    std::string canonical;
    if (!setComponent(canonical, host, Component::Host, mode))
        data.error = "Invalid hostname";
    data.host = lowered(canonical);
    // A host turns the authority on, which makes a relative path already present an error, so the
    // rules are checked again.
    validate(data);
}

int VUrl::port(int defaultPort) const noexcept
{
    return d && d->port >= 0 ? d->port : defaultPort;
}

void VUrl::setPort(int port)
{
    Data &data = write();
    if (port < -1 || port > 65535) {
        data.port = -1;
        data.error = "Invalid port";
        return;
    }
    data.port = port;
    data.hasAuthority = data.hasAuthority || port >= 0;
}

VString VUrl::path(ComponentFormattingOption options) const
{
    return d ? formatted(d->path, options) : VString();
}

void VUrl::setPath(const VString &path, ParsingMode mode)
{
    Data &data = write();
    if (!setComponent(data.path, path, Component::Path, mode))
        data.error = "Invalid path character";
    validate(data);
}

VString VUrl::fileName(ComponentFormattingOption options) const
{
    if (!d)
        return VString();
    // The search runs on the encoded path, so "/a/b%2Fc" gives "b/c" when decoded, not "c". A path
    // ending in "/" gives empty text.
    const size_t slash = d->path.rfind('/');
    return formatted(slash == std::string::npos ? d->path : d->path.substr(slash + 1), options);
}

bool VUrl::hasQuery() const noexcept
{
    return d && d->hasQuery;
}

VString VUrl::query(ComponentFormattingOption options) const
{
    return d && d->hasQuery ? formatted(d->query, options) : VString();
}

void VUrl::setQuery(const VString &query, ParsingMode mode)
{
    Data &data = write();
    data.hasQuery = !query.isNull();
    if (!setComponent(data.query, query, Component::Query, mode))
        data.error = "Invalid query character";
}

bool VUrl::hasFragment() const noexcept
{
    return d && d->hasFragment;
}

VString VUrl::fragment(ComponentFormattingOption options) const
{
    return d && d->hasFragment ? formatted(d->fragment, options) : VString();
}

void VUrl::setFragment(const VString &fragment, ParsingMode mode)
{
    Data &data = write();
    data.hasFragment = !fragment.isNull();
    if (!setComponent(data.fragment, fragment, Component::Fragment, mode))
        data.error = "Invalid fragment character";
}

VUrl VUrl::resolved(const VUrl &relative) const
{
    if (!relative.d)
        return *this;
    if (!d)
        return relative;
    const Data &r = *relative.d;
    const Data &base = *d;
    auto t = std::make_shared<Data>();
    if (!r.scheme.empty()) {
        *t = r;
        t->path = removeDotSegments(r.path);
    } else {
        if (r.hasAuthority) {
            *t = r;
            t->path = removeDotSegments(r.path);
        } else {
            // An empty reference path keeps the base path: "#f" also keeps the base query, while
            // "?y" replaces it.
            if (r.path.empty()) {
                t->path = base.path;
                t->hasQuery = r.hasQuery || base.hasQuery;
                t->query = r.hasQuery ? r.query : base.query;
            } else {
                if (r.path[0] == '/') {
                    t->path = removeDotSegments(r.path);
                } else {
                    std::string merged;
                    if (base.hasAuthority && base.path.empty()) {
                        merged = "/" + r.path;
                    } else {
                        // The base path is kept up to its last "/": for base "/a/b" and reference
                        // "c", slash is 2, and "/a/" + "c" gives "/a/c". Without a slash, r.path
                        // stands alone.
                        const size_t slash = base.path.rfind('/');
                        merged = slash == std::string::npos
                                     ? r.path
                                     : base.path.substr(0, slash + 1) + r.path;
                    }
                    t->path = removeDotSegments(merged);
                }
                t->hasQuery = r.hasQuery;
                t->query = r.query;
            }
            t->hasAuthority = base.hasAuthority;
            t->hasUserName = base.hasUserName;
            t->hasPassword = base.hasPassword;
            t->userName = base.userName;
            t->password = base.password;
            t->host = base.host;
            t->port = base.port;
        }
        t->scheme = base.scheme;
    }
    t->hasFragment = r.hasFragment;
    t->fragment = r.fragment;
    // Copying r may have brought its error along, so it is dropped first; an error of the base
    // takes precedence.
    t->error.clear();
    if (!base.error.empty())
        t->error = base.error;
    else if (!r.error.empty())
        t->error = r.error;
    // Removing dot segments can create a path that needs an authority: "/.//b" against "s:/x"
    // becomes "//b", which is an error without one.
    validate(*t);
    VUrl result;
    result.d = std::move(t);
    return result;
}

bool operator==(const VUrl &a, const VUrl &b) noexcept
{
    if (a.d == b.d)
        return true;
    // A null d and a Data with nothing set are both empty URLs, so they have to match here, before
    // the null test below tells them apart.
    if (a.isEmpty() && b.isEmpty())
        return (a.d ? a.d->error : std::string()) == (b.d ? b.d->error : std::string());
    if (!a.d || !b.d)
        return false;
    const VUrl::Data &x = *a.d;
    const VUrl::Data &y = *b.d;
    return x.scheme == y.scheme && x.hasAuthority == y.hasAuthority &&
           x.hasUserName == y.hasUserName && x.hasPassword == y.hasPassword &&
           x.userName == y.userName && x.password == y.password && x.host == y.host &&
           x.port == y.port && x.path == y.path && x.hasQuery == y.hasQuery && x.query == y.query &&
           x.hasFragment == y.hasFragment && x.fragment == y.fragment && x.error == y.error;
}

bool operator<(const VUrl &a, const VUrl &b) noexcept
{
    // A null d counts as empty text and so sorts before a URL that has text.
    const std::string x = a.d ? encodedText(*a.d) : std::string();
    const std::string y = b.d ? encodedText(*b.d) : std::string();
    return x < y;
}

size_t vHash(const VUrl &url, size_t seed) noexcept
{
    // Equal URLs share one encoded text and so one hash, as operator== requires. The error text is
    // not part of it, so URLs that differ only there collide.
    const VByteArray bytes = url.toEncoded();
    return vHashBits(bytes.constData(), size_t(bytes.size()), seed);
}

VDebug operator<<(VDebug debug, const VUrl &url)
{
    VDebugStateSaver saver(debug);
    debug.nospace().writeRaw("VUrl(");
    debug << url.toString();
    debug.writeRaw(")");
    return debug;
}
