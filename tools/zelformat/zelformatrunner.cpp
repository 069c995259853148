#include "zelformatrunner.h"

#include "zelformatdocument.h"

#include "zells/settings/vzelformatoptions.h"
#include "zells/settings/vzelformatsettings.h"

#include "zeldom/vzeldomfilereading.h"
#include "zeldom/vzeldomfilewriter.h"
#include "zeldom/vzeldomsidethread.h"

#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vutf8decode.h"
#include "vyr/core/vutf8encode.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace Vyr::Literals;
using VZelJS::Dom::FileSnapshot;
using VZelJS::Dom::FileWriter;
using VZelJS::Dom::LineWriterOptions;
using VZelJS::Dom::readRegularFile;
using VZelJS::Dom::runInPieces;

namespace {

constexpr int maxIndentWidth = 1000;

VString quoted(const VString &text)
{
    return u"\""_s + text + u"\""_s;
}

bool writeBytes(std::FILE *stream, const VByteArray &bytes)
{
    if (!bytes.isEmpty() &&
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) != size_t(bytes.size()))
        return false;
    return std::fflush(stream) == 0 && !std::ferror(stream);
}

// The text in UTF-8, encoded a piece at a time into one small buffer: the
// whole encoded text never exists beside the text (megabytes more at the end
// of a large document, when the document read back is still alive).
bool writeUtf8(std::FILE *stream, const VString &text)
{
    constexpr vsizetype PieceUnits = 16 * 1024;
    const std::unique_ptr<char[]> room(new char[3 * PieceUnits]);
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    const vsizetype n = text.size();
    for (vsizetype begin = 0; begin < n;) {
        const vsizetype end = vUtf8PieceEnd(units, n, begin, PieceUnits);
        const size_t bytes = size_t(vEncodeUtf8(units + begin, end - begin, room.get()));
        if (std::fwrite(room.get(), 1, bytes, stream) != bytes)
            return false;
        begin = end;
    }
    return std::fflush(stream) == 0 && !std::ferror(stream);
}

void printError(const VString &message)
{
    writeBytes(stderr, (message + u'\n').toUtf8());
}

void printVerbose(bool verbose, const VString &message)
{
    if (verbose)
        printError(message);
}

// The value of the last -s/--settings option, if any (the options record
// nothing for it). Arguments after "--" are positional.
std::optional<VString> settingsFileArgument(const VStringList &arguments)
{
    std::optional<VString> value;
    for (vsizetype i = 1; i < arguments.size(); ++i) {
        const VString &argument = arguments.at(i);
        if (argument == u"--"_s)
            break;
        if ((argument == u"-s"_s || argument == u"--settings"_s) && i + 1 < arguments.size())
            value = arguments.at(++i);
        else if (argument.startsWith(u"-s="_s))
            value = argument.mid(3);
        else if (argument.startsWith(u"--settings="_s))
            value = argument.mid(11);
    }
    return value;
}

// What a scan of UTF-8 bytes found: the offset of the first byte that does
// not belong to a well-formed sequence (overlong forms, surrogates and values
// past U+10FFFF are not), or -1 when every byte does; whether a carriage
// return is among them; and the UTF-16 units they decode to (counted up to
// the first bad byte).
struct Utf8Scan
{
    vsizetype invalid = -1;
    bool carriageReturn = false;
    vsizetype units = 0;
};

// Scans the bytes [begin, end) of `d`. A range that starts on the first byte
// of a character is scanned as the whole text scans it there: a scan from
// the text's start never steps over a byte that is not a continuation byte.
Utf8Scan scanUtf8(const unsigned char *d, vsizetype begin, vsizetype end)
{
    constexpr vuint64 highBits = 0x8080808080808080ull;
    constexpr vuint64 lowBits = 0x0101010101010101ull;
    Utf8Scan res;
    vsizetype i = begin;
    while (i < end) {
        // Eight bytes of ASCII at a time, the common case.
        if (i + 8 <= end) {
            vuint64 w;
            std::memcpy(&w, d + i, sizeof w);
            if ((w & highBits) == 0) {
                if (!res.carriageReturn) {
                    const vuint64 x = w ^ (lowBits * u'\r');
                    res.carriageReturn = ((x - lowBits) & ~x & highBits) != 0;
                }
                i += 8;
                res.units += 8;
                continue;
            }
        }
        const unsigned char c = d[i];
        if (c < 0x80) {
            res.carriageReturn = res.carriageReturn || c == '\r';
            ++i;
            ++res.units;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0; // no overlong form
            else if (c == 0xED)
                high = 0x9F; // no surrogate
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90; // no overlong form
            else if (c == 0xF4)
                high = 0x8F; // nothing past U+10FFFF
        } else {
            res.invalid = i;
            return res;
        }
        for (int k = 1; k < length; ++k) {
            if (i + k >= end) {
                res.invalid = i;
                return res;
            }
            const unsigned char b = d[i + k];
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (b < lo || b > hi) {
                res.invalid = i;
                return res;
            }
        }
        i += length;
        res.units += length == 4 ? 2 : 1;
    }
    return res;
}

// A document read as UTF-8: its text, or the offset of its first bad byte.
struct DecodedDocument
{
    VString text;
    vsizetype invalid = -1;
    bool carriageReturn = false;
};

// Texts from this size on (bytes) are checked and decoded in pieces beside
// each other: the decoding is mostly the kernel handing out the string's
// fresh pages, which several threads get faster than one.
constexpr vsizetype ParallelDecodeSize = 1024 * 1024;
constexpr int DecodePieces = 4;

DecodedDocument decodeDocument(const VByteArray &bytes)
{
    DecodedDocument res;
    const auto *d = reinterpret_cast<const unsigned char *>(bytes.constData());
    const vsizetype n = bytes.size();
    // The pieces start on a character's first byte (a text with a long run
    // of continuation bytes is bad anyway, and is read in one piece).
    const auto isContinuation = [d](vsizetype i) { return (d[i] & 0xC0) == 0x80; };
    std::vector<vsizetype> bounds{0};
    if (n >= ParallelDecodeSize) {
        for (int k = 1; k < DecodePieces; ++k) {
            vsizetype b = n * k / DecodePieces;
            for (int step = 0; step < 4 && isContinuation(b); ++step)
                ++b;
            if (isContinuation(b)) {
                bounds.resize(1);
                break;
            }
            bounds.push_back(b);
        }
    }
    bounds.push_back(n);
    const size_t pieces = bounds.size() - 1;
    std::vector<Utf8Scan> scans(pieces);
    const auto inPieces = [pieces](const auto &work) { runInPieces(pieces, work); };
    inPieces([&](size_t k) { scans[k] = scanUtf8(d, bounds[k], bounds[k + 1]); });
    vsizetype units = 0;
    for (const Utf8Scan &scan : scans) {
        if (scan.invalid >= 0) {
            res.invalid = scan.invalid;
            return res;
        }
        res.carriageReturn = res.carriageReturn || scan.carriageReturn;
        units += scan.units;
    }
    if (pieces == 1) {
        res.text = VString::fromUtf8(bytes);
        return res;
    }
    // Each piece decodes into its own place of one string. Its block has
    // room for twice as many units, never touched unless used: the
    // formatted text, longer than the text read, takes the block over once
    // the text read is done with (see CompactText::takeInto).
    res.text.reserve(2 * units);
    res.text.resize(units);
    char16_t *out = reinterpret_cast<char16_t *>(res.text.data());
    std::vector<vsizetype> offsets{0};
    for (const Utf8Scan &scan : scans)
        offsets.push_back(offsets.back() + scan.units);
    inPieces([&](size_t k) {
        vDecodeUtf8(bytes.constData() + bounds[k], bounds[k + 1] - bounds[k], out + offsets[k]);
    });
    return res;
}

// A 64-bit digest of a document's bytes: a text read again is taken for the
// one read first only when its bytes give the same.
vuint64 bytesDigest(const VByteArray &bytes)
{
    return FileSnapshot::digestOf(bytes.constData(), bytes.size());
}

// Whether the document may be replaced: not when its mode grants no writing
// to anyone (a read-only document, which even an administrator's run must
// leave alone), nor when this process may not write it.
bool isWritableDocument(const VString &path)
{
    const VByteArray name = path.toUtf8();
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        return false;
    return (st.st_mode & 0222) != 0 && ::access(name.constData(), W_OK) == 0;
}

// `carriageReturn`: whether the text may hold one (without, a text with a
// line feed has Unix line ends, and is not searched for one).
LineWriterOptions::LineEndings lineEndingsFor(const VZelFormatOptions &options, const VString &code,
                                              bool carriageReturn)
{
    using LineEndings = LineWriterOptions::LineEndings;
    switch (options.newline()) {
    case VZelFormatOptionLineEndings::Windows:
        return LineEndings::Windows;
    case VZelFormatOptionLineEndings::Unix:
        return LineEndings::Unix;
    case VZelFormatOptionLineEndings::OldMacOs:
        return LineEndings::OldMacOs;
    case VZelFormatOptionLineEndings::Native:
        break;
    }
    if (!carriageReturn && code.indexOf(u'\n') >= 0)
        return LineEndings::Unix;
    return VZelFormatOptions::detectLineEndings(code);
}

class Run
{
public:
    explicit Run(const VZelFormatOptions &options) : m_options(options) {}

    // Reads the settings file named with -s instead of searching per document.
    bool useSettingsFile(const VString &path)
    {
        if (!VFileInfo(path).isFile()) {
            printError(u"Error: Could not find settings file "_s + quoted(path) + u"."_s);
            return false;
        }
        m_fixedSettings = m_settings.read(path);
        return m_fixedSettings;
    }

    void dryRun(const VString &document)
    {
        VString source = u"no settings file"_s;
        if (m_options.ignoreSettingsEnabled())
            source = u"settings ignored"_s;
        else if (m_fixedSettings || m_settings.search(document))
            source = m_settings.currentSettingsFile();
        writeBytes(stdout, (document + u": "_s + source + u'\n').toUtf8());
    }

    // Formats one document; false (with its message printed) when it failed.
    // `last`: no document follows in this process.
    bool format(const VString &document, bool last)
    {
        VZelFormatOptions options = m_fixedSettings
                                        ? m_options.optionsForFile(document, nullptr)
                                        : m_options.optionsForFile(document, &m_settings);
        if (m_fixedSettings && !options.ignoreSettingsEnabled())
            options.applySettings(m_settings);
        printVerbose(options.isVerbose(), u"Formatting "_s + quoted(document));
        // Indentation is counted in columns of a machine integer.
        if (options.indentWidth() > maxIndentWidth) {
            printError(u"Error: Indent width "_s + VString::number(options.indentWidth()) +
                       u" for "_s + quoted(document) + u" is larger than "_s +
                       VString::number(maxIndentWidth) + u"."_s);
            return false;
        }

        // Only a regular file, and no more of it than the DOM would read.
        VByteArray bytes;
        if (!readRegularFile(document, &bytes, nullptr)) {
            printError(u"Error: Could not read file "_s + quoted(document) + u"."_s);
            return false;
        }
        // A decoding that replaced bytes would be written back as other text.
        DecodedDocument decoded = decodeDocument(bytes);
        if (decoded.invalid >= 0) {
            printError(u"Error: "_s + quoted(document) + u" is not valid UTF-8 (byte offset "_s +
                       VString::number(decoded.invalid) + u"); the document is left as it is."_s);
            return false;
        }
        if (options.isInplace() && !isWritableDocument(document)) {
            printError(u"Error: Could not write "_s + quoted(document) +
                       u": the document is read-only."_s);
            return false;
        }
        // What was read, for the replacement: a document saved meanwhile is
        // not replaced.
        std::optional<FileSnapshot> readState;
        if (options.isInplace() && !(readState = FileSnapshot::of(document, bytes))) {
            printError(u"Error: Could not read file "_s + quoted(document) + u"."_s);
            return false;
        }
        VString code = std::move(decoded.text);
        // The bytes are not needed while the document is formatted: should
        // the text be wanted again, it is read from the file again, and taken
        // only when its bytes are those read now.
        const vsizetype byteCount = bytes.size();
        const vuint64 digest = readState ? readState->digest : bytesDigest(bytes);
        bytes = VByteArray();
        const TextReader readAgain = [&document, byteCount, digest]() -> std::optional<VString> {
            VByteArray again;
            if (!readRegularFile(document, &again, nullptr) || again.size() != byteCount ||
                bytesDigest(again) != digest)
                return std::nullopt;
            DecodedDocument decodedAgain = decodeDocument(again);
            if (decodedAgain.invalid >= 0)
                return std::nullopt;
            return std::move(decodedAgain.text);
        };

        LineWriterOptions lineWriterOptions = options.lineWriterOptions();
        lineWriterOptions.lineEndings = lineEndingsFor(options, code, decoded.carriageReturn);
        const FormattedDocument formatted =
            formatDocument(document, std::move(code), lineWriterOptions, false, last,
                           ZelSideThreadSize, decoded.carriageReturn, readAgain);
        if (!formatted.ok) {
            printError(u"Error: "_s + formatted.error);
            return false;
        }
        if (!options.isInplace()) {
            if (!writeUtf8(stdout, formatted.text)) {
                printError(u"Error: Could not write the formatted text of "_s + quoted(document) +
                           u" to standard output."_s);
                return false;
            }
            return true;
        }
        return writeInPlace(document, formatted.text, *readState, options.isVerbose());
    }

private:
    static bool writeInPlace(const VString &document, const VString &text,
                             const FileSnapshot &readState, bool verbose)
    {
        FileWriter writer;
        writer.silentWarnings = true;
        writer.expectedTarget = readState;
        const FileWriter::Status status = writer.write(
            document,
            [&text](VTextStream &stream) {
                // A piece at a time, whole characters each: the stream
                // encodes what it holds when it holds a few thousand units,
                // and never holds a copy of the whole text.
                constexpr vsizetype PieceUnits = 4 * 1024;
                const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
                const vsizetype n = text.size();
                for (vsizetype begin = 0; begin < n;) {
                    const vsizetype end = vUtf8PieceEnd(units, n, begin, PieceUnits);
                    FileWriter::writeToStream(stream, VStringView(text).mid(begin, end - begin));
                    begin = end;
                }
                return FileWriter::flushStream(stream);
            },
            0);
        switch (status) {
        case FileWriter::Status::Written:
            printVerbose(verbose, u"Wrote "_s + quoted(document));
            return true;
        case FileWriter::Status::SkippedUnchanged:
            printVerbose(verbose, quoted(document) + u" is formatted already"_s);
            return true;
        case FileWriter::Status::TargetChanged:
            printError(u"Error: "_s + quoted(document) +
                       u" changed while it was formatted; its newer text is left as it is."_s);
            return false;
        case FileWriter::Status::Writing:
        case FileWriter::Status::Failed:
            break;
        }
        printError(u"Error: Could not write "_s + quoted(document) + u": "_s +
                   writer.warnings.join(u"; "_s));
        return false;
    }

    VZelFormatOptions m_options;
    VZelFormatSettings m_settings{u"zelformat"_s};
    bool m_fixedSettings = false;
};

} // namespace

int runZelformatTool(const VStringList &arguments)
{
    const VZelFormatOptions options = VZelFormatOptions::buildCommandLineOptions(arguments);
    if (!options.errors().isEmpty()) {
        for (const VString &error : options.errors())
            printError(error);
        return ExitBadCommandLine;
    }
    if (options.writeDefaultsEnabled()) {
        const VZelFormatSettings settings(u"zelformat"_s);
        return settings.writeDefaults() ? ExitSuccess : ExitDocumentFailed;
    }

    Run run(options);
    if (const std::optional<VString> settingsFile = settingsFileArgument(arguments)) {
        if (!options.ignoreSettingsEnabled() && !run.useSettingsFile(*settingsFile))
            return ExitBadCommandLine;
    }
    const VStringList documents = options.files() + options.arguments();
    const bool dryRun = arguments.contains(u"--dry-run"_s);
    bool failed = false;
    for (vsizetype i = 0; i < documents.size(); ++i) {
        const VString &document = documents.at(i);
        if (dryRun) {
            run.dryRun(document);
            continue;
        }
        if (!run.format(document, i + 1 == documents.size())) {
            failed = true;
            if (!options.forceEnabled())
                break;
        }
    }
    return failed ? ExitDocumentFailed : ExitSuccess;
}
