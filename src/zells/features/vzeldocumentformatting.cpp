#include "zells/features/vzeldocumentformatting.h"

#include "lsp/vlanguageserverprotocol.h"

#include "zells/analysis/vzellsutils.h"
#include "zells/settings/vzelformatsettings.h"

#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomindentinglinewriter.h"
#include "zeldom/vzeldomlineindenter.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldomscanner.h"
#include "zeldom/vzeldomtop.h"
#include "zeldom/vzeldomwriteoutcheck.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vstringliteral.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

using namespace Vyr::Literals;
using namespace VLspSpecification;
using namespace VZelJS::Dom;

namespace {

// The edit that replaces all of `code`: from (0, 0) to the start of the line
// after its last one.
//
// The row of the text's end is the number of its line breaks: line feeds,
// and carriage returns that no line feed follows (a carriage return before
// a line feed is a character of its line).
TextEdit wholeDocumentEdit(const VString &code)
{
    const char16_t *units = code.utf16();
    const char16_t *end = units + code.size();
    vint64 breaks = std::count(units, end, u'\n');
    for (const char16_t *cr = std::find(units, end, u'\r'); cr != end;
         cr = std::find(cr + 1, end, u'\r')) {
        if (cr + 1 == end || cr[1] != u'\n')
            ++breaks;
    }
    TextEdit edit;
    edit.range.start = Position{0, 0};
    edit.range.end =
        Position{int(std::min<vint64>(breaks, std::numeric_limits<int>::max())) + 1, 0};
    return edit;
}

void clearReferenceCacheOf(const DomItem &file)
{
    if (const auto env = file.environment().ownerAs<DomEnvironment>())
        env->clearReferenceCache();
}

LineWriterOptions::LineEndings formatterLineEndings(const VZelFormatOptions &options,
                                                    const VString &code)
{
    switch (options.newline()) {
    case VZelFormatOptionLineEndings::Windows:
        return LineWriterOptions::LineEndings::Windows;
    case VZelFormatOptionLineEndings::Unix:
        return LineWriterOptions::LineEndings::Unix;
    case VZelFormatOptionLineEndings::OldMacOs:
        return LineWriterOptions::LineEndings::OldMacOs;
    case VZelFormatOptionLineEndings::Native:
        break;
    }
    return VZelFormatOptions::detectLineEndings(code);
}

// The line ends a range keeps: those of the document's first line break
// (line feeds in a text without any).
LineWriterOptions::LineEndings lineEndingsOfText(const VString &code)
{
    const vsizetype at = code.indexOf(u'\r');
    const vsizetype lineFeed = code.indexOf(u'\n');
    if (at < 0 || (lineFeed >= 0 && lineFeed < at))
        return LineWriterOptions::LineEndings::Unix;
    if (at + 1 < code.size() && code.at(at + 1) == u'\n')
        return LineWriterOptions::LineEndings::Windows;
    return LineWriterOptions::LineEndings::OldMacOs;
}

// The length of the line break at `at` (a line feed, a carriage return with
// or without a line feed after it), 0 for any other character.
vsizetype lineBreakLength(VStringView text, vsizetype at)
{
    if (at >= text.size())
        return 0;
    if (text.at(at) == u'\n')
        return 1;
    if (text.at(at) != u'\r')
        return 0;
    return at + 1 < text.size() && text.at(at + 1) == u'\n' ? 2 : 1;
}

// The offset at which line `row` starts; the length of the text for a row
// past its last line break.
vsizetype lineStartOffset(VStringView text, vsizetype row)
{
    vsizetype at = 0;
    for (vsizetype line = 0; line < row; ++line) {
        while (at < text.size() && lineBreakLength(text, at) == 0)
            ++at;
        if (at >= text.size())
            return text.size();
        at += lineBreakLength(text, at);
    }
    return at;
}

// Calls `line(view)` for each line of `text` (without its break) and gives
// the number of lines read; stops after `maxLines`.
template<class F> vsizetype forEachLine(VStringView text, vsizetype maxLines, F line)
{
    vsizetype count = 0;
    vsizetype start = 0;
    while (start < text.size() && count < maxLines) {
        vsizetype end = start;
        while (end < text.size() && lineBreakLength(text, end) == 0)
            ++end;
        line(text.mid(start, end - start), start);
        ++count;
        start = end + lineBreakLength(text, end);
    }
    return count;
}

// Which characters of `text` lie inside string and template literals (a
// break inside a literal that goes on included), scanned line by line from
// `status`.
std::vector<bool> literalCharacters(VStringView text, const FormatOptions &options,
                                    FormatTextStatus status)
{
    std::vector<bool> inLiteral(size_t(text.size()), false);
    forEachLine(text, text.size() + 1, [&](VStringView line, vsizetype start) {
        const FormatPartialStatus scanned = formatCodeLine(line, options, status);
        for (const Token &token : scanned.lineTokens) {
            if (!Token::lexKindIsStringType(token.lexKind))
                continue;
            const vsizetype from = start + std::clamp<vsizetype>(token.offset, 0, line.size());
            const vsizetype to = start + std::clamp<vsizetype>(token.end(), 0, line.size());
            std::fill(inLiteral.begin() + from, inLiteral.begin() + to, true);
        }
        status = scanned.currentStatus;
        if (status.lexerState.isMultilineString()) {
            const vsizetype end = start + line.size();
            const vsizetype length = lineBreakLength(text, end);
            std::fill(inLiteral.begin() + end, inLiteral.begin() + end + length, true);
        }
    });
    return inLiteral;
}

// Runs of white space become one space, line indentation goes, at most two
// line breaks in a row stay; literal contents are copied as they are.
VString squeezeWhiteSpace(VStringView text, const std::vector<bool> &inLiteral)
{
    VString result;
    result.reserve(text.size());
    bool afterSpace = false;
    int breaks = 0;
    for (vsizetype i = 0; i < text.size(); ++i) {
        const VChar c = text.at(i);
        if (inLiteral[size_t(i)] || !c.isSpace()) {
            result.append(c);
            afterSpace = false;
            breaks = 0;
            continue;
        }
        const vsizetype breakLength = lineBreakLength(text, i);
        if (breakLength > 0 && breaks < 2) {
            result.append(text.mid(i, breakLength));
            i += breakLength - 1;
            ++breaks;
            afterSpace = true;
            continue;
        }
        if (!afterSpace)
            result.append(u' ');
        afterSpace = true;
    }
    return result;
}

} // namespace

// --- Document formatting.

VZelDocumentFormatting::VZelDocumentFormatting(ZelLsp::VZelCodeModel *codeModel)
    : VZelBaseModule(codeModel)
{}

VZelDocumentFormatting::~VZelDocumentFormatting() = default;

VString VZelDocumentFormatting::name() const
{
    return u"VZelDocumentFormatting"_s;
}

void VZelDocumentFormatting::registerHandlers(VLanguageServer *server,
                                              VLanguageServerProtocol *protocol)
{
    protocol->registerDocumentFormattingRequestHandler(getRequestHandler());
    watchServer(server);
}

void VZelDocumentFormatting::setupCapabilities(const InitializeParams &, InitializeResult &result)
{
    result.capabilities.documentFormattingProvider = true;
}

void VZelDocumentFormatting::process(std::unique_ptr<DocumentFormattingRequest> &&request)
{
    VList<TextEdit> result;
    ResponseScopeGuard guard(result, request->response);
    const ZelLsp::OpenDocument doc = codeModel->openDocumentByUrl(
        VZelLSUtils::lspUriToZelUrl(request->parameters.textDocument.uri));
    const DomItem file = doc.snapshot.doc.fileObject(GoTo::MostLikely);
    if (!file) {
        guard.setError(0, u"Could not find the file "_s + doc.snapshot.doc.canonicalFilePath());
        return;
    }
    const VZelJS::Dom::DomItem validity = file.field(u"isValid");
    if (!validity.value().isBool() || !validity.value().toBool()) {
        guard.setError(0, u"Cannot format invalid documents!"_s);
        return;
    }
    clearReferenceCacheOf(file);
    TextEdit edit;
    if (const auto error = formatDocument(file, formatOptions, edit)) {
        guard.setError(0, *error);
        return;
    }
    result.append(std::move(edit));
}

std::optional<VString> VZelDocumentFormatting::formatDocument(const DomItem &file,
                                                              const VZelFormatOptions &base,
                                                              TextEdit &edit)
{
    const std::shared_ptr<ZelFile> zelFile = file.ownerAs<ZelFile>();
    if (!zelFile || !zelFile->isValid()) {
        file.iterateErrors(
            [](const DomItem &, const ErrorMessage &message) {
                errorToVDebug(message);
                return true;
            },
            true);
        return u"Failed to parse "_s + file.canonicalFilePath();
    }

    VZelFormatSettings settings(u"zelformat"_s);
    settings.search(file.canonicalFilePath());
    VZelFormatOptions options = base;
    options.applySettings(settings);
    const VString code = zelFile->code();
    LineWriterOptions lineWriterOptions = options.lineWriterOptions();
    lineWriterOptions.lineEndings = formatterLineEndings(options, code);

    // The text is written from the document zelformat writes: its code with
    // every line end a line feed (the layout counts lines by them; the line
    // ends written are those of the options), loaded for the write-out.
    VString layoutCode = code;
    layoutCode.replace(u"\r\n"_s, u"\n"_s);
    layoutCode.replace(u'\r', u'\n');
    const DomItem toWrite = DomItem::fromCodeForWriteOut(layoutCode);
    const std::shared_ptr<ZelFile> layoutFile = toWrite.ownerAs<ZelFile>();
    if (!layoutFile || !layoutFile->isValid())
        return u"Failed to parse "_s + file.canonicalFilePath();

    const LineWriter::SinkF sink = [](VStringView) {};
    // Lines longer than a set maximum are split, as zelformat splits them.
    const std::unique_ptr<LineWriter> lineWriter =
        makeLineWriter(sink, VString(), lineWriterOptions);
    OutWriter outWriter(*lineWriter);
    // The text written is about as long as the document.
    outWriter.writtenText.reserve(code.size() + code.size() / 8 + 64);
    // The document is written as it is. Splitting long lines has known
    // cases that do not read back the same: with a maximum line length the
    // text must read back as the same document, as zelformat requires, so
    // that the client never applies an edit that changed the program.
    WriteOutChecks checks = WriteOutCheck::None;
    if (lineWriterOptions.maxLineLength > 0) {
        checks = lineWriterOptions.sortImports
                     ? WriteOutChecks(WriteOutCheck::Reparse) | WriteOutCheck::ReparseStable
                     : WriteOutChecks(WriteOutCheck::Default);
    }
    const bool written = toWrite.writeOutForFile(outWriter, checks);
    lineWriter->flush();
    if (!written) {
        return u"Formatting "_s + file.canonicalFilePath() +
               u" did not give a stable document of the same content; the document is left as "
               u"it is."_s;
    }
    edit = wholeDocumentEdit(code);
    edit.newText = outWriter.writtenText.toUtf8();
    return std::nullopt;
}

// --- Range formatting.

VZelRangeFormatting::VZelRangeFormatting(ZelLsp::VZelCodeModel *codeModel)
    : VZelBaseModule(codeModel)
{}

VZelRangeFormatting::~VZelRangeFormatting() = default;

VString VZelRangeFormatting::name() const
{
    return u"VZelRangeFormatting"_s;
}

void VZelRangeFormatting::registerHandlers(VLanguageServer *server,
                                           VLanguageServerProtocol *protocol)
{
    protocol->registerDocumentRangeFormattingRequestHandler(getRequestHandler());
    watchServer(server);
}

void VZelRangeFormatting::setupCapabilities(const InitializeParams &, InitializeResult &result)
{
    result.capabilities.documentRangeFormattingProvider = true;
}

VString VZelRangeFormatting::formatLines(const VString &code, int startLine, int endLine)
{
    const int first = std::max(0, std::min(startLine, endLine));
    const int last = std::max(0, std::max(startLine, endLine));

    LineWriterOptions options;
    options.attributesSequence = LineWriterOptions::AttributesSequence::Preserve;
    options.lineEndings = lineEndingsOfText(code);

    // The status before the first line of the range: the lines above it
    // scanned in order.
    FormatTextStatus status = FormatTextStatus::initialStatus();
    forEachLine(code, first, [&](VStringView line, vsizetype) {
        status = formatCodeLine(line, options.formatOptions, status).currentStatus;
    });

    // Whole lines: from the start of the first to the start of the line
    // after the last (the end of the text when there is none), so that the
    // last line's break is part of the selection.
    const vsizetype start = lineStartOffset(code, first);
    const vsizetype end = std::max(start, lineStartOffset(code, vsizetype(last) + 1));
    const VStringView selected = VStringView(code).mid(start, end - start);

    VString formatted;
    {
        IndentingLineWriter lineWriter([&formatted](VStringView text) { formatted.append(text); },
                                       VString(), options, status);
        OutWriter outWriter(lineWriter);
        outWriter.autoIndent = true;
        lineWriter.write(squeezeWhiteSpace(
            selected, literalCharacters(selected, options.formatOptions, status)));
        lineWriter.eof(true);
    }
    VString result = code;
    result.replace(start, selected.size(), formatted);
    return result;
}

void VZelRangeFormatting::process(std::unique_ptr<RangeFormattingRequest> &&request)
{
    const ZelLsp::OpenDocument doc = codeModel->openDocumentByUrl(
        VZelLSUtils::lspUriToZelUrl(request->parameters.textDocument.uri));
    const DomItem file = doc.snapshot.doc.fileObject(GoTo::MostLikely);
    if (!file) {
        // The responder answers when the request is destroyed.
        vWarning() << "Could not find the file" << doc.snapshot.doc.toString();
        return;
    }
    clearReferenceCacheOf(file);
    VList<TextEdit> result;
    ResponseScopeGuard guard(result, request->response);
    const std::shared_ptr<ZelFile> zelFile = file.ownerAs<ZelFile>();
    if (!zelFile) {
        guard.setError(0, u"Cannot format "_s + file.canonicalFilePath() +
                              u": ranges are formatted in ZEL documents only."_s);
        return;
    }
    const Range &range = request->parameters.range;
    result.append(rangeEdit(zelFile->code(), range.start.line, range.end.line));
}

TextEdit VZelRangeFormatting::rangeEdit(const VString &code, int startLine, int endLine)
{
    TextEdit edit = wholeDocumentEdit(code);
    edit.newText = formatLines(code, startLine, endLine).toUtf8();
    return edit;
}
