#pragma once

// VUrl: a URL (RFC 3986) made of scheme, authority (user, password, host,
// port), path, query and fragment. Copies share their data.
//
// Each component is kept in one canonical encoded form: unreserved
// characters ("A-Za-z0-9-._~") are always decoded, percent escapes use
// upper-case hexadecimal, and reserved characters stay as they were given
// (an encoded "%2F" stays encoded, a literal "/" stays literal). The scheme
// and host are kept in lower case. Two URLs that differ only in those
// respects compare equal.
//
// - Parsing (constructor, setUrl, fromEncoded) in TolerantMode accepts what
//   people type: blanks and characters beyond ASCII are encoded, a "%" that
//   starts no escape is taken as a literal "%". StrictMode refuses them, and
//   the URL becomes invalid.
// - toEncoded() gives every component fully encoded as bytes; toString()
//   gives the readable form, in which blanks and characters beyond ASCII
//   are decoded. Both parse back to the same URL.
// - Local files: fromLocalFile("/a b") is "file:///a%20b" (toEncoded()); a
//   relative path gives "file:" followed by the path, and toLocalFile()
//   gives that relative path back. The scheme "file" is matched ignoring
//   case; toLocalFile() is empty for any other URL.

#include "vyr/core/vbytearray.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vstring.h"

#include <cstddef>
#include <memory>

class VDebug;

class VUrl
{
public:
    enum ParsingMode {
        TolerantMode, // fix what can be fixed
        StrictMode,   // refuse characters that must be encoded
        DecodedMode   // setters only: the text is decoded, "%" is a literal
    };

    // How components are written.
    enum ComponentFormattingOption {
        PrettyDecoded = 0, // blanks and characters beyond ASCII decoded
        FullyEncoded = 1,  // everything but unreserved and delimiting characters encoded
        FullyDecoded = 2   // every escape decoded (not parseable back in general)
    };

    VUrl() noexcept = default;
    VUrl(const VString &url, ParsingMode mode = TolerantMode);
    VUrl(const char *url, ParsingMode mode = TolerantMode);
    VUrl(const VUrl &other) noexcept = default;
    VUrl(VUrl &&other) noexcept = default;
    VUrl &operator=(const VUrl &other) noexcept = default;
    VUrl &operator=(VUrl &&other) noexcept = default;
    ~VUrl();

    void setUrl(const VString &url, ParsingMode mode = TolerantMode);
    static VUrl fromEncoded(const VByteArray &url, ParsingMode mode = TolerantMode);
    // A file URL of `localFile` (empty text gives an empty URL).
    static VUrl fromLocalFile(const VString &localFile);

    void clear() noexcept;
    // Nothing at all was set.
    bool isEmpty() const noexcept;
    // Parsed without error; an empty URL is not valid.
    bool isValid() const noexcept;
    // Why the URL is not valid; empty when it is.
    VString errorString() const;

    VString toString(ComponentFormattingOption options = PrettyDecoded) const;
    VString url(ComponentFormattingOption options = PrettyDecoded) const
    {
        return toString(options);
    }
    VByteArray toEncoded() const;

    bool isLocalFile() const noexcept;
    VString toLocalFile() const;
    // No scheme.
    bool isRelative() const noexcept;

    VString scheme() const;
    void setScheme(const VString &scheme);
    // The whole authority: user info, host and port.
    VString authority(ComponentFormattingOption options = PrettyDecoded) const;
    VString userName(ComponentFormattingOption options = FullyDecoded) const;
    void setUserName(const VString &userName, ParsingMode mode = DecodedMode);
    VString password(ComponentFormattingOption options = FullyDecoded) const;
    void setPassword(const VString &password, ParsingMode mode = DecodedMode);
    VString host(ComponentFormattingOption options = FullyDecoded) const;
    void setHost(const VString &host, ParsingMode mode = DecodedMode);
    // -1 (or `defaultPort`) when there is none.
    int port(int defaultPort = -1) const noexcept;
    // -1 removes the port; anything outside 0..65535 makes the URL invalid.
    void setPort(int port);
    VString path(ComponentFormattingOption options = FullyDecoded) const;
    void setPath(const VString &path, ParsingMode mode = DecodedMode);
    // The last path segment (after the last "/").
    VString fileName(ComponentFormattingOption options = FullyDecoded) const;
    bool hasQuery() const noexcept;
    VString query(ComponentFormattingOption options = PrettyDecoded) const;
    // A null text removes the query; an empty one keeps an empty query ("?").
    void setQuery(const VString &query, ParsingMode mode = TolerantMode);
    bool hasFragment() const noexcept;
    VString fragment(ComponentFormattingOption options = PrettyDecoded) const;
    void setFragment(const VString &fragment, ParsingMode mode = TolerantMode);

    // `relative` resolved against this URL (RFC 3986 section 5.2).
    VUrl resolved(const VUrl &relative) const;

    friend bool operator==(const VUrl &a, const VUrl &b) noexcept;
    friend bool operator!=(const VUrl &a, const VUrl &b) noexcept { return !(a == b); }
    // Orders by the encoded form.
    friend bool operator<(const VUrl &a, const VUrl &b) noexcept;

    void swap(VUrl &other) noexcept { d.swap(other.d); }

    struct Data;

private:
    Data &write();
    std::shared_ptr<Data> d;
};

size_t vHash(const VUrl &url, size_t seed = 0) noexcept;
// VUrl("file:///x") in the debug stream.
VDebug operator<<(VDebug debug, const VUrl &url);
