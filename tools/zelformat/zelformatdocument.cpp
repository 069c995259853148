#include "zelformatdocument.h"

#include "zeldom/vzeldomastdigest.h"
#include "zeldom/vzeldomcommentcollector.h"
#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomindentinglinewriter.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldomscriptformatter.h"
#include "zeldom/vzeldomsidethread.h"
#include "zeldom/vzeldomwriteoutcheck.h"
#include "zeldom/vzeldomwriteoutrecord.h"

#include "vyr/core/vmappedblock.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsastvisitor.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsmemorypool.h"
#include "vyr/zel/vzeljsparser.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

using namespace Vyr::Literals;
using namespace VZelJS;
using namespace VZelJS::Dom;

namespace {

VString quoted(const VString &text)
{
    return u"\""_s + text + u"\""_s;
}

// A line writer that keeps no copy of its own: the text is taken from the
// out writer's record of what was written.
std::unique_ptr<LineWriter> makeLineWriter(const VString &path, const LineWriterOptions &options)
{
    return VZelJS::Dom::makeLineWriter([](VStringView) {}, path, options);
}

struct ParsedScript
{
    std::shared_ptr<Engine> engine;
    AST::Node *root = nullptr;
    std::shared_ptr<AstComments> comments;
    bool ok = false;
    VString error;
};

// Texts from this size on (UTF-16 units) have their syntax tree's memory
// faulted in on a second thread while they are parsed: fresh pages cost the
// kernel's zeroing on first touch, which is then not paid by the parse.
constexpr vsizetype PrefaultTextSize = 64 * 1024;
// Room for the tree of a text: bytes per UTF-16 unit of it. Trees of dense
// code need more (the pool then maps the rest itself), of commented code less
// (the room left is given back unused).
constexpr size_t TreeBytesPerUnit = 8;
// How far the faulting runs ahead of the parse.
constexpr size_t PrefaultAhead = 4 * MemoryPool::LargeBlockSize;

// The parse; the comments are collected only when asked for. `treeBytes`:
// the size its tree is expected to have, when known (a text of the same
// program parsed before).
ParsedScript parseScript(const VString &code, bool module, bool withComments = true,
                         size_t treeBytes = 0)
{
    ParsedScript res;
    res.engine = std::make_shared<Engine>();
    std::atomic<bool> parsed{false};
    std::optional<SideThread> prefault;
    if (code.size() >= PrefaultTextSize) {
        const auto [room, size] = res.engine->pool()->reserve(
            treeBytes > 0 ? treeBytes : size_t(code.size()) * TreeBytesPerUnit);
        if (room) {
            // Block by block, a few blocks ahead of the parse (a room larger
            // than the tree is not faulted in for nothing), until it ends;
            // when the work can only run at join() (no thread given), it
            // does nothing.
            const MemoryPool *pool = res.engine->pool();
            prefault.emplace([room = static_cast<std::byte *>(room), size = size, pool, &parsed] {
                size_t done = 0;
                while (done < size && !parsed.load(std::memory_order_relaxed)) {
                    if (done >= pool->roomTaken() + PrefaultAhead) {
                        std::this_thread::sleep_for(std::chrono::microseconds(100));
                        continue;
                    }
                    if (!vPopulateWritable(room + done, MemoryPool::LargeBlockSize))
                        break;
                    done += MemoryPool::LargeBlockSize;
                }
            });
        }
    }
    Lexer lexer(res.engine.get());
    lexer.setCode(code, 1, false);
    Parser parser(res.engine.get());
    res.ok = module ? parser.parseModule() : parser.parseScript();
    parsed.store(true, std::memory_order_relaxed);
    if (prefault)
        prefault->join();
    res.root = parser.rootNode();
    if (!res.ok) {
        res.error = VString::number(parser.errorLineNumber()) + u":"_s +
                    VString::number(parser.errorColumnNumber()) + u": "_s + parser.errorMessage();
    }
    res.engine->setLexer(nullptr);
    if (res.ok && withComments) {
        res.comments = std::make_shared<AstComments>(res.engine);
        CommentCollector().collectComments(res.engine, res.root, res.comments);
    }
    return res;
}

// A digest of the program without positions and layout, to compare two
// parses. `helpers`: the threads it may take beside the calling one.
vuint64 meaningDigest(const ParsedScript &parsed, int helpers)
{
    return astMeaningDigest(parsed.root, parsed.engine->code(), helpers);
}

// The first digest is computed beside the comment collection, which walks
// the tree on threads of its own; the second is all the calling thread
// waits for.
constexpr int FirstDigestHelpers = 3;
constexpr int SecondDigestHelpers = 7;
// The threads beside this one that write parts of a long script.
constexpr int ReformatHelpers = 3;

// Walks the tree only to learn whether it nests deeper than the syntax-tree
// walks go: the reformatter and the meaning check stop at that depth.
class DepthProbe : public AST::Visitor
{
public:
    bool tooDeep = false;
    void throwRecursionDepthError() override { tooDeep = true; }
};

bool nestsTooDeeply(AST::Node *root)
{
    DepthProbe probe;
    AST::Node::accept(root, &probe);
    return probe.tooDeep;
}

// What a second thread learns of the first tree while the first collects its
// comments: both only read the tree. A script gets that second thread from
// the size a Zel document gets its own.
constexpr vsizetype ParallelTextSize = ZelSideThreadSize; // UTF-16 units

struct FirstTree
{
    vuint64 digest = 0;
    bool tooDeep = false;
};

// Something left for the end of the process (a document, or comments),
// which drops its memory whole instead of piece by piece (the holder is
// never freed).
template<typename T> void leaveUntilExit(T item)
{
    static auto *const left = new std::vector<T>();
    left->push_back(std::move(item));
}

FormattedDocument formatScript(const VString &path, const VString &code, bool module,
                               const LineWriterOptions &scriptOptions, bool wantUtf8,
                               bool lastInProcess)
{
    FormattedDocument res;
    ParsedScript parsed = parseScript(code, module, false);
    // A ".js" file may hold a module too.
    if (!parsed.ok && !module) {
        ParsedScript asModule = parseScript(code, true, false);
        if (asModule.ok) {
            parsed = std::move(asModule);
            module = true;
        }
    }
    if (!parsed.ok) {
        res.error = u"Syntax error in "_s + quoted(path) + u"\n"_s + path + u":"_s + parsed.error;
        return res;
    }
    // Second threads pay off only for large texts.
    const bool parallel = code.size() >= ParallelTextSize;
    FirstTree first;
    {
        auto digest = [&first, &parsed] {
            first.tooDeep = nestsTooDeeply(parsed.root);
            if (!first.tooDeep)
                first.digest = meaningDigest(parsed, FirstDigestHelpers);
        };
        SideThread digester(digest, parallel);
        // The comments do not hold the engine: they may then be freed apart
        // from the tree (below).
        parsed.comments = std::make_shared<AstComments>();
        // Room for an element per comment at most, made once: the
        // reformatter looks the elements up by key only, in no order of the
        // table's.
        parsed.comments->commentedElements().reserve(parsed.engine->comments().size());
        CommentCollector().collectComments(parsed.engine, parsed.root, parsed.comments);
        digester.join();
    }
    // A script (not a module) may hold comments of the old HTML-like form:
    // the line writer reads its lines with them.
    LineWriterOptions options = scriptOptions;
    options.formatOptions.htmlComments = !module;
    if (first.tooDeep) {
        res.error = u"Formatting "_s + quoted(path) +
                    u" is not possible: its program nests more than "_s +
                    VString::number(AST::BaseVisitor::RecursionDepthLimit - 1) +
                    u" levels deep; the document is left as it is."_s;
        return res;
    }
    {
        const std::unique_ptr<LineWriter> lw = makeLineWriter(path, options);
        OutWriter ow(*lw);
        ow.writtenText.reserve(code.size() + code.size() / 4);
        // The room reserved for the text is faulted in on a second thread
        // while the text is written (a text that outgrows it moves on, and
        // the faulting of the old room then does nothing).
        std::optional<SideThread> textPrefault;
        if (parallel) {
            void *room = ow.writtenText.data();
            const size_t bytes = size_t(ow.writtenText.capacity()) * sizeof(char16_t);
            textPrefault.emplace([room, bytes] { vPopulateWritable(room, bytes); });
        }
        ow.autoIndent = true;
        reformatAst(ow, parsed.comments, parsed.engine->code(), parsed.root,
                    parallel ? ReformatHelpers : 0);
        lw->eof();
        if (textPrefault)
            textPrefault->join();
        res.text = std::move(ow.writtenText);
    }
    // A text that comes back exactly as it was read is the same program.
    if (res.text == code) {
        if (wantUtf8)
            res.utf8 = res.text.toUtf8();
        res.ok = true;
        return res;
    }
    // The text holds the same program again: a tree of the same size.
    const size_t treeBytes = parsed.engine->pool()->bytesReserved();
    // The first tree is let go before the text is parsed again: the second
    // parse reuses its memory (the pool's blocks, kept by this thread). Its
    // comments, many small blocks of the heap, are freed on a second thread
    // while the second tree is digested (freed while it is parsed, they slow
    // the parse down by about as long as freeing them takes). The text is
    // encoded meanwhile on another thread (and dropped when the check
    // fails). The last document of a process leaves its comments to the
    // process's end.
    std::shared_ptr<AstComments> firstComments = std::move(parsed.comments);
    if (lastInProcess)
        leaveUntilExit(std::move(firstComments));
    parsed = ParsedScript();
    std::optional<SideThread> commentsFreed;
    auto encode = [&res] { res.utf8 = res.text.toUtf8(); };
    std::optional<SideThread> encoder;
    if (wantUtf8 && parallel)
        encoder.emplace(encode);
    bool same = false;
    {
        const ParsedScript again = parseScript(res.text, module, false, treeBytes);
        if (firstComments)
            commentsFreed.emplace([&firstComments] { firstComments.reset(); }, parallel);
        same = again.ok && meaningDigest(again, SecondDigestHelpers) == first.digest;
    }
    if (encoder)
        encoder->join();
    else if (wantUtf8 && same)
        encode();
    if (commentsFreed)
        commentsFreed->join();
    if (!same) {
        res.error = u"Formatting "_s + quoted(path) +
                    u" would change its program; the document is left as it is."_s;
        res.text.clear();
        res.utf8.clear();
        return res;
    }
    res.ok = true;
    return res;
}

// Whether `text` holds a carriage return: its bytes are searched first (the
// library's search runs many bytes a step), and only a text with a byte of
// that value (in a unit of another character, maybe) is read unit by unit.
bool containsCarriageReturn(const VString &text)
{
    const size_t bytes = size_t(text.size()) * sizeof(char16_t);
    if (bytes == 0 || !std::memchr(text.utf16(), '\r', bytes))
        return false;
    return VStringView(text).contains(VChar(u'\r'));
}

// The layout counts lines by their line feeds: a carriage return, alone or
// before a line feed, becomes one line feed (not searched for when the
// caller knows the text has none).
void normaliseLineEnds(VString &text, bool mayHoldCarriageReturn)
{
    if (mayHoldCarriageReturn && containsCarriageReturn(text)) {
        text.replace(u"\r\n"_s, u"\n"_s);
        text.replace(u'\r', u'\n');
    }
}

// Unit i of `out` is byte i of `bytes`, for `size` units.
void widenBytes(const unsigned char *bytes, vsizetype size, char16_t *out)
{
    for (vsizetype i = 0; i < size; ++i)
        out[i] = bytes[i];
}

FormattedDocument formatZel(const VString &path, VString code, const LineWriterOptions &options,
                            bool wantUtf8, bool lastInProcess, vsizetype sideThreadsFrom,
                            const TextReader &readAgain)
{
    FormattedDocument res;
    // What the document model finds unresolved (modules not installed here)
    // is no concern of the layout; syntax errors are read from the file.
    setDefaultErrorHandler(&silentError);
    if (code.isEmpty()) {
        res.error = u"Syntax error in "_s + quoted(path) + u": the document is empty."_s;
        return res;
    }
    // Sorting the imports changes their order on purpose: the reparsed
    // document is then not compared with the one read.
    const WriteOutChecks checks =
        options.sortImports ? WriteOutChecks(WriteOutCheck::Reparse) | WriteOutCheck::ReparseStable
                            : WriteOutChecks(WriteOutCheck::Default);
    bool written = false;
    std::unique_ptr<WriteOutRecord> record;
    const bool parallel = code.size() >= sideThreadsFrom;
    // The text read, while the document read back is built and checked: it
    // is read again only when a check fails (from where it came, when the
    // caller can read it again, else from here).
    std::optional<ParkedText> parkedCode;
    bool codeDropped = false;
    // The text written, in one byte a unit while it fits one: it is made
    // UTF-16 for the checks only once the document read is gone, in the
    // memory that document leaves.
    CompactText writtenText;
    {
        // Loaded for the write-out: without what only other uses read (the
        // record below gives the document read back the same load).
        DomItem file = DomItem::fromCodeForWriteOut(code);
        std::shared_ptr<ZelFile> zelFile = file.ownerAs<ZelFile>();
        if (!zelFile) {
            res.error = u"Could not read "_s + quoted(path) + u" as a Zel document."_s;
            return res;
        }
        if (!zelFile->isValid()) {
            // Each message as "file:line:column: message", the way compilers
            // print them (without a position when the parser gave none).
            VString located;
            file.iterateErrors(
                [&located, &path](const DomItem &, const ErrorMessage &message) {
                    if (message.level < ErrorLevel::Error)
                        return true;
                    located += u"\n"_s + path;
                    if (message.location.startLine > 0) {
                        located += u":"_s + VString::number(message.location.startLine) + u":"_s +
                                   VString::number(message.location.startColumn);
                    }
                    located += u": "_s + message.message;
                    return true;
                },
                true);
            res.error = u"Syntax error in "_s + quoted(path) + located;
            return res;
        }
        // A document that comes back exactly as it was read keeps its
        // meaning, and a second pass gives it again: the checks (a second
        // parse, its comparison with the first, a second pass) are run only
        // on a text that changed. What they need of the document read is
        // recorded, and the document let go before the text is parsed again:
        // the two documents never live at the same time.
        DomItem fileObject = file.fileObject(GoTo::Strict);
        // Room for the record, reserved once: a record made on a second
        // thread that grew a step at a time would leave its earlier copies
        // on that thread's heap, where nothing reuses them (records of
        // generated documents take less than two bytes a unit of the text;
        // the room a record does not fill is never touched).
        const auto makeRecord = [&record, &fileObject, checks, &code] {
            record = std::make_unique<WriteOutRecord>(fileObject, checks, 2 * size_t(code.size()));
        };
        // On a large text the record is made on a second thread beside the
        // rest of the write-out (both only read the document), from the
        // first line written that differs from what was read: a document
        // that comes back as it was never starts it.
        {
            std::optional<SideThread> recorder;
            const std::unique_ptr<LineWriter> lw = makeLineWriter(path, options);
            OutWriter ow(*lw);
            if (parallel) {
                lw->sinks().append(
                    [&recorder, &makeRecord, &code, matched = vsizetype(0)](VStringView s) mutable {
                        if (recorder)
                            return;
                        const vsizetype n = s.size();
                        if (n <= code.size() - matched &&
                            (n == 0 ||
                             std::memcmp(code.utf16() + matched, s.utf16(), size_t(n) * 2) == 0)) {
                            matched += n;
                            return;
                        }
                        recorder.emplace(makeRecord);
                    });
            }
            // Room for the text as it grows, reserved once: no copies while the
            // document is alive. Indentation can make the text far longer than
            // what was read; the room it does not fill is never touched, and
            // costs no memory.
            writtenText.reserve(2 * code.size());
            ow.sendWrittenTextTo([&writtenText](VStringView s) { writtenText.append(s); });
            written = file.writeOutForFile(ow, WriteOutChecks());
            if (recorder)
                recorder->join();
        }
        // Below that size, or when the text written is a beginning of the
        // text read (it differs only by its end), the record is made here.
        if (!written || writtenText == code)
            record.reset();
        else if (!record)
            makeRecord();
        if (!record || !parallel)
            res.text = writtenText.take();
        if (record && parallel) {
            // The syntax tree is done with (the write-out and the record
            // were its last readers; the document's structures hold its
            // nodes' addresses but never read them again): its memory goes
            // back to this thread now, for the parse of the text, and the
            // rest of the document is freed here, before the text written
            // grows to UTF-16 in the room it leaves (not beside it).
            if (const std::shared_ptr<Engine> engine = zelFile->engine())
                engine->pool()->clear();
            zelFile.reset();
            fileObject = DomItem();
            file = DomItem();
            // The text read goes with it (when no one else holds it). A text
            // that can be read again is not kept: its block takes the text
            // written.
            codeDropped = bool(readAgain);
            if (!codeDropped)
                parkedCode.emplace(std::move(code));
            // The pages of what the document freed go back to the system:
            // the document read back is built in them again as it grows, and
            // the process's peak is that of the larger document, not of the
            // first one's layout with the second's laid over it. (For the
            // last document of a process: others keep their heap as it is.)
            if (lastInProcess)
                malloc_trim(0);
            res.text = codeDropped ? writtenText.takeInto(std::move(code)) : writtenText.take();
        }
    }
    // The text is encoded on a second thread while it is checked (and
    // dropped when the check fails).
    std::optional<SideThread> encoder;
    if (wantUtf8 && record && parallel)
        encoder.emplace([&res] { res.utf8 = res.text.toUtf8(); });
    DomItem readBack;
    const bool passed =
        !record || record->checksPass(res.text, options, path, lastInProcess ? &readBack : nullptr);
    bool changedMeanwhile = false;
    if (!passed) {
        readBack = DomItem();
        if (parkedCode)
            code = parkedCode->take();
        std::optional<VString> again;
        if (codeDropped && !(again = readAgain())) {
            changedMeanwhile = true;
        } else {
            if (again)
                code = std::move(*again);
            // A check failed, or the record could not decide it: the
            // document is read again for the checks on both documents, which
            // give the verdict and report what failed.
            const DomItem file = DomItem::fromCode(code, DomType::ZelFile);
            const std::unique_ptr<LineWriter> lw = makeLineWriter(path, options);
            OutWriter ow(*lw);
            ow.writtenText = res.text;
            written = !file.performWriteOutChecks(file.fileObject(GoTo::Strict), ow, checks);
        }
    }
    if (encoder)
        encoder->join();
    if (changedMeanwhile || !written) {
        res.error = u"Formatting "_s + quoted(path) +
                    (changedMeanwhile ? u" could not be checked: the document changed while it "
                                        "was formatted; it is left as it is."_s
                                      : u" did not give a stable document of the same content; "
                                        "the document is left as it is."_s);
        res.text.clear();
        res.utf8.clear();
        return res;
    }
    if (readBack)
        leaveUntilExit(std::move(readBack));
    if (wantUtf8 && !encoder)
        res.utf8 = res.text.toUtf8();
    res.ok = true;
    return res;
}

} // namespace

ParkedText::ParkedText(VString text)
{
    const vsizetype n = text.size();
    // Narrowed in its own room, which then shrinks in place: no second
    // block. A text that others hold too keeps its room anyway.
    if (n > 1 && text.isDetached()) {
        auto *units = reinterpret_cast<char16_t *>(text.data());
        char16_t bits = 0;
        for (vsizetype i = 0; i < n; ++i)
            bits |= units[i];
        if (bits < 0x100) {
            // Byte i lies in unit i / 2 or before: unit i is read before any
            // byte of it is written.
            auto *bytes = reinterpret_cast<unsigned char *>(units);
            for (vsizetype i = 0; i < n; ++i)
                bytes[i] = static_cast<unsigned char>(units[i]);
            text.truncate((n + 1) / 2);
            text.squeeze();
            m_size = n;
        }
    }
    m_text = std::move(text);
}

VString ParkedText::take()
{
    if (m_size == 0)
        return std::move(m_text);
    VString res(Vyr::Uninitialized, m_size);
    widenBytes(reinterpret_cast<const unsigned char *>(m_text.utf16()), m_size,
               reinterpret_cast<char16_t *>(res.data()));
    m_text = VString();
    m_size = 0;
    return res;
}

CompactText::~CompactText()
{
    std::free(m_bytes);
}

void CompactText::clear()
{
    std::free(m_bytes);
    m_bytes = nullptr;
    m_size = 0;
    m_room = 0;
    m_reserved = 0;
}

void CompactText::reserve(vsizetype units)
{
    m_reserved = std::max(m_reserved, units);
    if (m_wide) {
        m_wide->reserve(units);
        return;
    }
    if (units <= m_room)
        return;
    // Room that nothing is written to is never touched.
    auto *bytes = static_cast<unsigned char *>(std::realloc(m_bytes, size_t(units)));
    if (!bytes)
        return;
    m_bytes = bytes;
    m_room = units;
}

void CompactText::widen()
{
    VString wide;
    wide.reserve(std::max(m_reserved, m_size));
    wide.resize(m_size);
    widenBytes(m_bytes, m_size, reinterpret_cast<char16_t *>(wide.data()));
    clear();
    m_wide = std::move(wide);
}

void CompactText::append(VStringView piece)
{
    if (m_wide) {
        *m_wide += piece;
        return;
    }
    const auto *units = reinterpret_cast<const char16_t *>(piece.utf16());
    const vsizetype n = piece.size();
    if (m_size + n > m_room)
        reserve(std::max({m_size + n, 2 * m_room, vsizetype(64)}));
    if (m_size + n > m_room) {
        // No room to be had in one byte a unit: the text goes on wide.
        widen();
        *m_wide += piece;
        return;
    }
    // Whether every unit fits is learnt first, in one pass without a branch
    // a unit; the copy is another such pass.
    char16_t bits = 0;
    for (vsizetype i = 0; i < n; ++i)
        bits |= units[i];
    if (bits >= 0x100) {
        vsizetype narrow = 0;
        while (units[narrow] < 0x100)
            ++narrow;
        append(piece.left(narrow));
        if (!m_wide)
            widen();
        *m_wide += piece.mid(narrow);
        return;
    }
    unsigned char *out = m_bytes + m_size;
    for (vsizetype i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(units[i]);
    m_size += n;
}

bool CompactText::operator==(VStringView other) const
{
    if (m_wide)
        return VStringView(*m_wide) == other;
    if (other.size() != m_size)
        return false;
    const auto *units = reinterpret_cast<const char16_t *>(other.utf16());
    for (vsizetype i = 0; i < m_size; ++i) {
        if (units[i] != m_bytes[i])
            return false;
    }
    return true;
}

VString CompactText::takeInto(VString room)
{
    if (m_wide || m_size == 0 || !room.isDetached() || room.capacity() < m_size)
        return take();
    room.resize(m_size);
    widenBytes(m_bytes, m_size, reinterpret_cast<char16_t *>(room.data()));
    clear();
    return room;
}

VString CompactText::take()
{
    VString res;
    if (m_wide) {
        res = std::move(*m_wide);
        m_wide.reset();
    } else if (m_size > 0) {
        res = VString(Vyr::Uninitialized, m_size);
        widenBytes(m_bytes, m_size, reinterpret_cast<char16_t *>(res.data()));
    }
    clear();
    return res;
}

DocumentKind documentKindFor(const VString &path)
{
    if (path.endsWith(u".mjs"_s))
        return DocumentKind::Module;
    if (path.endsWith(u".js"_s))
        return DocumentKind::Script;
    return DocumentKind::Zel;
}

FormattedDocument formatDocument(const VString &path, VString text,
                                 const LineWriterOptions &options, bool wantUtf8,
                                 bool lastInProcess, vsizetype sideThreadsFrom,
                                 bool mayHoldCarriageReturn, const TextReader &readAgain)
{
    // The layout counts lines by their line feeds; the line ends written are
    // those of the options whatever the input had. Most texts have no
    // carriage return: they are taken as they are.
    VString code = std::move(text);
    normaliseLineEnds(code, mayHoldCarriageReturn);
    switch (documentKindFor(path)) {
    case DocumentKind::Script:
        return formatScript(path, code, false, options, wantUtf8, lastInProcess);
    case DocumentKind::Module:
        return formatScript(path, code, true, options, wantUtf8, lastInProcess);
    case DocumentKind::Zel:
        break;
    }
    // A text read again goes through the same line-end rule.
    TextReader normalisedAgain;
    if (readAgain) {
        normalisedAgain = [&readAgain, mayHoldCarriageReturn]() -> std::optional<VString> {
            std::optional<VString> again = readAgain();
            if (again)
                normaliseLineEnds(*again, mayHoldCarriageReturn);
            return again;
        };
    }
    return formatZel(path, std::move(code), options, wantUtf8, lastInProcess, sideThreadsFrom,
                     normalisedAgain);
}
