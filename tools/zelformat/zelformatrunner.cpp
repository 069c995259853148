#include "zelformatrunner.h"

#include "zelformatdocument.h"

#include "zells/settings/vzelformatoptions.h"
#include "zells/settings/vzelformatsettings.h"

#include "zeldom/vzeldomfilereading.h"
#include "zeldom/vzeldomfilewriter.h"

#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vstringliteral.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

using namespace Vyr::Literals;
using VZelJS::Dom::FileWriter;
using VZelJS::Dom::LineWriterOptions;
using VZelJS::Dom::readRegularFile;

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

// The offset of the first byte that does not belong to a well-formed UTF-8
// sequence (overlong forms, surrogates and values past U+10FFFF are not),
// or -1 when every byte does.
vsizetype firstInvalidUtf8(const VByteArray &bytes)
{
    const auto *d = reinterpret_cast<const unsigned char *>(bytes.constData());
    const vsizetype n = bytes.size();
    vsizetype i = 0;
    while (i < n) {
        // Eight bytes of ASCII at a time, the common case.
        if (i + 8 <= n) {
            vuint64 w;
            std::memcpy(&w, d + i, sizeof w);
            if ((w & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = d[i];
        if (c < 0x80) {
            ++i;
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
            return i;
        }
        for (int k = 1; k < length; ++k) {
            if (i + k >= n)
                return i;
            const unsigned char b = d[i + k];
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (b < lo || b > hi)
                return i;
        }
        i += length;
    }
    return -1;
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

// `bytes`: the document's text in UTF-8, in which a byte of a line end's
// value is that line end.
LineWriterOptions::LineEndings lineEndingsFor(const VZelFormatOptions &options, const VString &code,
                                              const VByteArray &bytes)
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
    // Without a carriage return, a text with a line feed has Unix line ends
    // (found without reading the whole text unit by unit).
    const size_t size = size_t(bytes.size());
    if (size > 0 && !std::memchr(bytes.constData(), '\r', size) &&
        std::memchr(bytes.constData(), '\n', size))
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
        const vsizetype invalid = firstInvalidUtf8(bytes);
        if (invalid >= 0) {
            printError(u"Error: "_s + quoted(document) + u" is not valid UTF-8 (byte offset "_s +
                       VString::number(invalid) + u"); the document is left as it is."_s);
            return false;
        }
        if (options.isInplace() && !isWritableDocument(document)) {
            printError(u"Error: Could not write "_s + quoted(document) +
                       u": the document is read-only."_s);
            return false;
        }
        const VString code = VString::fromUtf8(bytes);
        LineWriterOptions lineWriterOptions = options.lineWriterOptions();
        lineWriterOptions.lineEndings = lineEndingsFor(options, code, bytes);
        // The bytes are not needed while the document is formatted.
        bytes = VByteArray();

        const FormattedDocument formatted =
            formatDocument(document, code, lineWriterOptions, !options.isInplace(), last);
        if (!formatted.ok) {
            printError(u"Error: "_s + formatted.error);
            return false;
        }
        if (!options.isInplace()) {
            if (!writeBytes(stdout, formatted.utf8)) {
                printError(u"Error: Could not write the formatted text of "_s + quoted(document) +
                           u" to standard output."_s);
                return false;
            }
            return true;
        }
        return writeInPlace(document, formatted.text, options.isVerbose());
    }

private:
    static bool writeInPlace(const VString &document, const VString &text, bool verbose)
    {
        FileWriter writer;
        writer.silentWarnings = true;
        const FileWriter::Status status = writer.write(
            document,
            [&text](VTextStream &stream) {
                FileWriter::writeToStream(stream, text);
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
