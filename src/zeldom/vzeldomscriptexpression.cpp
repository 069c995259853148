/*
 * Keeps pieces of script code together with their syntax tree, packed so that very many of them
 * stay cheap. An expression is either placed over a text and tree that already exist (placeCode)
 * or made from a string by setCode, which wraps the text, parses it, narrows the tree to the
 * code's own node and collects the comments. Reads of the code choose between a view in the rare
 * block and the text of a counted Source shared between expressions. Output goes through the tree
 * when there is one, else through the text. ScriptExpressionPool makes expressions in blocks that
 * it frees together.
 */
#include "zeldom/vzeldomscriptexpression.h"

#include "zeldom/vzeldomcommentcollector.h"
#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomfirstnodevisitor.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldomscriptformatter.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vtranslate.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsastvisitor.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>
#include <utility>

namespace VZelJS {
namespace Dom {

namespace {

// The part of a text after its last line break, and the number of breaks
// (LF, CR LF and a lone CR each count once).
std::pair<int, vsizetype> lineBreaks(VStringView text)
{
    // The breaks come first in the pair, the length of the last line second. For "a\r\nbc" the CR
    // takes the LF with it, so the result is {1, 2}. Without any break lastLineStart stays 0 and
    // the second number is the whole length.
    int breaks = 0;
    vsizetype lastLineStart = 0;
    for (vsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            ++breaks;
            lastLineStart = i + 1;
        }
    }
    return {breaks, text.size() - lastLineStart};
}

} // namespace

struct ScriptExpression::Rare
{
    // The reference the expression held before the block was made, moved here uncounted. The
    // expression's destructor releases it; deleting the block does not.
    Source *source = nullptr;
    // Pre-code, code and post-code in one string, with codeData pointing inside it. It is also the
    // text that parse() hands to the lexer, so after any change to it the view has to be set
    // again.
    VString ownedText;
    ScriptElementVariant scriptElement;
    // The code when it does not stand in the source's text at localOffset
    // (codeHere).
    const char16_t *codeData = nullptr;
    vuint32 codeSize = 0;
    // A flag of its own rather than a test of codeData, because a null code can be recorded here
    // too and must then hide the source's text.
    bool codeHere = false;
    vuint8 type = 0;
    // The placement when it does not pack (its offset is the
    // expression's).
    std::unique_ptr<Placement> placement;
};

// The alignment keeps the three low bits of the address zero, which is where an expression stores
// its type. Without it a tagged pointer could not be split again.
struct alignas(8) ScriptExpression::Source
{
    // Starts at one for whoever calls newSource. An expression that takes over that first
    // reference must not call retain; one that is handed a source somebody else holds must.
    std::atomic<int> refs{1};
    std::shared_ptr<Engine> engine;
    std::shared_ptr<AstComments> comments;
    const char16_t *text = nullptr;
};

ScriptExpression::Source *ScriptExpression::newSource(const std::shared_ptr<Engine> &engine,
                                                      const std::shared_ptr<AstComments> &comments)
{
    auto *source = new Source;
    source->engine = engine;
    source->comments = comments;
    // The pointer is read once and not refreshed. In setCode the source is made before the lexer
    // gets its text, so there the code is found through the view in the rare block and not through
    // this pointer.
    if (engine)
        source->text = engine->code().utf16();
    return source;
}

void ScriptExpression::retain(Source *source)
{
    // Relaxed order is enough to add a reference, since the caller already has one that keeps the
    // source alive. The decrement in release needs acquire and release order, so that the thread
    // that deletes sees what the others did before letting go.
    if (source)
        source->refs.fetch_add(1, std::memory_order_relaxed);
}

void ScriptExpression::release(Source *source)
{
    if (source && source->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete source;
}

ScriptExpression::Rare &ScriptExpression::rare()
{
    static_assert(alignof(Source) > tagMask && alignof(Rare) > tagMask,
                  "the tag fits in the low bits of a source's or a rare block's address");
    // Made for every expression of a document built with script elements.
    static_assert(sizeof(void *) != 8 || sizeof(Rare) <= 56);
    if (Rare *r = rareIfAny())
        return *r;
    // The source and the type move into the block, and the word in the expression then holds the
    // block's address with tag 7. With a source at 0x1000 and type ESMCode (6) the word is 0x1006;
    // with a block at 0x2000 it becomes 0x2007. The block stays until the expression is destroyed,
    // so later readers must look there first, as source() and expressionType() do.
    auto *r = new Rare;
    r->source = reinterpret_cast<Source *>(m_sourceAndType & ~tagMask);
    r->type = vuint8(m_sourceAndType & tagMask);
    m_sourceAndType = reinterpret_cast<std::uintptr_t>(r) | rareTag;
    return *r;
}

ScriptExpression::Source *ScriptExpression::source() const
{
    if (const Rare *r = rareIfAny())
        return r->source;
    return reinterpret_cast<Source *>(m_sourceAndType & ~tagMask);
}

ScriptExpression::ExpressionType ScriptExpression::expressionType() const
{
    if (const Rare *r = rareIfAny())
        return ExpressionType(r->type);
    return ExpressionType(m_sourceAndType & tagMask);
}

void ScriptExpression::setSource(Source *source)
{
    // Only the pointer is replaced and no count changes: the caller hands over a reference for the
    // new source and releases the old one itself. The type is kept in both forms.
    if (Rare *r = rareIfAny())
        r->source = source;
    else
        m_sourceAndType = sourceAndType(source, expressionType());
}

// The packed placement, from the low bit up: the code's length (16 bits),
// its start column (12), its start line (22), the pre-code's size (8) and
// the post-code's (6). All ones means the placement is in the rare block:
// a packed one has a length below 0xffff, so it never is all ones.
namespace {
// One field of the packed word. put() does not cut its value to the field's width, so a value that
// is too large would spill into the next field; setPlacement checks the ranges before it packs.
struct PackedField
{
    int shift;
    int bits;
    constexpr vuint64 mask() const { return (vuint64(1) << bits) - 1; }
    constexpr vuint32 of(vuint64 packed) const { return vuint32((packed >> shift) & mask()); }
    constexpr vuint64 put(vuint32 value) const { return vuint64(value) << shift; }
};
constexpr PackedField packedLength{0, 16};
constexpr PackedField packedColumn{16, 12};
constexpr PackedField packedLine{28, 22};
constexpr PackedField packedPreCode{50, 8};
constexpr PackedField packedPostCode{58, 6};
static_assert(packedPostCode.shift + packedPostCode.bits == 64);
constexpr vuint64 placementAside = ~vuint64(0);
} // namespace

ScriptExpression::Placement ScriptExpression::placement() const
{
    const vuint64 packed = packedPlacement();
    if (packed == placementAside) {
        // placementAside is stored only after setPlacement has filled the block's placement, so
        // both pointers can be followed here without a test.
        Placement p = *rareIfAny()->placement;
        p.localOffset.offset = m_offset;
        return p;
    }
    Placement p;
    p.localOffset = SourceLocation(m_offset, packedLength.of(packed), packedLine.of(packed),
                                   packedColumn.of(packed));
    p.preCodeSize = packedPreCode.of(packed);
    p.postCodeSize = packedPostCode.of(packed);
    return p;
}

void ScriptExpression::setPlacement(const Placement &p)
{
    m_offset = p.localOffset.offset;
    const bool packs = p.localOffset.length < packedLength.mask() &&
                       p.localOffset.startColumn <= packedColumn.mask() &&
                       p.localOffset.startLine <= packedLine.mask() &&
                       p.preCodeSize <= packedPreCode.mask() &&
                       p.postCodeSize <= packedPostCode.mask();
    vuint64 packed = placementAside;
    if (packs) {
        packed = packedLength.put(p.localOffset.length) |
                 packedColumn.put(p.localOffset.startColumn) |
                 packedLine.put(p.localOffset.startLine) | packedPreCode.put(p.preCodeSize) |
                 packedPostCode.put(p.postCodeSize);
    } else {
        Rare &r = rare();
        if (!r.placement)
            r.placement = std::make_unique<Placement>();
        *r.placement = p;
    }
    m_placementLow = vuint32(packed);
    m_placementHigh = vuint32(packed >> 32);
}

SourceLocation ScriptExpression::localOffset() const
{
    return placement().localOffset;
}

vuint32 ScriptExpression::preCodeSize() const
{
    const vuint64 packed = packedPlacement();
    return packed == placementAside ? rareIfAny()->placement->preCodeSize
                                    : packedPreCode.of(packed);
}

vuint32 ScriptExpression::postCodeSize() const
{
    const vuint64 packed = packedPlacement();
    return packed == placementAside ? rareIfAny()->placement->postCodeSize
                                    : packedPostCode.of(packed);
}

void ScriptExpression::setCodeSizes(vuint32 preCodeSize, vuint32 postCodeSize)
{
    // Reads the whole placement, changes its part and stores it again, because a new size can move
    // the placement from the packed form to the rare block or back. setLocalOffset does the same
    // and leaves the sizes as they were.
    Placement p = placement();
    p.preCodeSize = preCodeSize;
    p.postCodeSize = postCodeSize;
    setPlacement(p);
}

void ScriptExpression::setLocalOffset(const SourceLocation &localOffset)
{
    Placement p = placement();
    p.localOffset = localOffset;
    setPlacement(p);
}

VStringView ScriptExpression::preCodeView() const
{
    const vuint32 size = preCodeSize();
    // The view is found by stepping back from the code, so the stored size must always match the
    // text in front of codeData(). Whoever moves the code view to another text has to set the
    // sizes as well. A size of zero returns early, which also avoids arithmetic on a null pointer.
    return size == 0 ? VStringView() : VStringView(codeData() - size, size);
}

VStringView ScriptExpression::postCodeView() const
{
    const vuint32 size = postCodeSize();
    return size == 0 ? VStringView() : VStringView(codeData() + codeSize(), size);
}

// Value 7 in the low bits means a rare block, so a type with that value would make a source
// pointer look like one. An eighth type needs another encoding.
static_assert(int(ScriptExpressionType::ESMCode) < 7,
              "the types fit in a source's low bits, below the rare block's tag");

const char16_t *ScriptExpression::codeData() const
{
    if (const Rare *r = rareIfAny(); r && r->codeHere)
        return r->codeData;
    const Source *s = source();
    return s && s->text ? s->text + m_offset : nullptr;
}

vuint32 ScriptExpression::codeSize() const
{
    if (const Rare *r = rareIfAny(); r && r->codeHere)
        return r->codeSize;
    // Without a text the size is zero whatever length the placement has, so it agrees with the
    // null pointer from codeData().
    const Source *s = source();
    if (!s || !s->text)
        return 0;
    const vuint64 packed = packedPlacement();
    return packed == placementAside ? rareIfAny()->placement->localOffset.length
                                    : packedLength.of(packed);
}

void ScriptExpression::setCodeView(VStringView code)
{
    // Creates the rare block if there is none, and from then on the view wins over the source's
    // text at m_offset. It does not keep the text alive: that is up to ownedText, the source or
    // the creator.
    Rare &r = rare();
    r.codeData = code.utf16();
    r.codeSize = vuint32(code.size());
    r.codeHere = true;
}

ScriptExpression::ScriptExpression(int derivedFrom) : OwningItem(derivedFrom) {}

ScriptExpression::ScriptExpression(VStringView code, const std::shared_ptr<Engine> &engine,
                                   AST::Node *ast, const std::shared_ptr<AstComments> &comments,
                                   ExpressionType expressionType, const SourceLocation &localOffset,
                                   int derivedFrom, VStringView preCode, VStringView postCode)
    : OwningItem(derivedFrom),
      m_sourceAndType(sourceAndType(newSource(engine, comments), expressionType)), m_ast(ast)
{
    placeCode(code, localOffset, preCode, postCode);
}

ScriptExpression::ScriptExpression(Source *source, VStringView code, AST::Node *ast,
                                   ExpressionType expressionType, const SourceLocation &localOffset,
                                   VStringView preCode, VStringView postCode)
    : OwningItem(0), m_sourceAndType(sourceAndType(source, expressionType)), m_ast(ast)
{
    // The caller keeps its own reference, so this expression adds one for its destructor to give
    // back. The public constructor over text does not, as it takes the first reference of a new
    // source.
    retain(source);
    placeCode(code, localOffset, preCode, postCode);
}

void ScriptExpression::placeCode(VStringView code, const SourceLocation &localOffset,
                                 VStringView preCode, VStringView postCode)
{
    // The builder's pre-code and post-code stand right before and after the
    // code in the file's text; others are kept in a text of their own.
    const bool preAdjacent =
        preCode.isEmpty() || (!code.isNull() && preCode.utf16() + preCode.size() == code.utf16());
    const bool postAdjacent =
        postCode.isEmpty() || (!code.isNull() && postCode.utf16() == code.utf16() + code.size());
    if (preAdjacent && postAdjacent) {
        setPlacement({localOffset, vuint32(preCode.size()), vuint32(postCode.size())});
        // The code is found from the location when it stands there.
        const Source *s = source();
        // Pointer and length must both agree with the location, or codeView() would give another
        // piece of the text. When they do, no rare block is needed.
        const bool atLocation = !code.isNull() && s && s->text &&
                                code.utf16() == s->text + localOffset.offset &&
                                vuint32(code.size()) == localOffset.length;
        // A null code over a source with text still needs a recorded view, else reading it would
        // return the text at m_offset. With neither code nor text, codeData() is null anyway and
        // the block is spared.
        if (!atLocation && (!code.isNull() || (s && s->text)))
            setCodeView(code);
    } else {
        // The location stays in the coordinates of the text the tree was parsed from, while the
        // code is now read from the owned copy. The two are independent from here on.
        setLocalOffset(localOffset);
        ownText(preCode, code, postCode);
    }
    if (expressionType() == ExpressionType::BindingExpression) {
        if (auto *stmt = AST::cast<AST::ExpressionStatement>(m_ast))
            m_ast = stmt->expression;
    }
}

ScriptExpression::ScriptExpression(const VString &code, ExpressionType expressionType,
                                   int derivedFrom, const VString &preCode, const VString &postCode)
    : OwningItem(derivedFrom), m_sourceAndType(sourceAndType(nullptr, expressionType))
{
    setCode(code, preCode, postCode);
}

ScriptExpression::ScriptExpression(const ScriptExpression &o)
    : OwningItem(o), m_sourceAndType(sourceAndType(o.source(), o.expressionType())), m_ast(o.m_ast)
{
    // The new object is already tagged with the other's source, so this counts it. It must come
    // before anything that could release it.
    retain(source());
    // Without the pre-code and the post-code.
    setLocalOffset(o.localOffset());
    std::lock_guard<std::mutex> lock(o.mutex());
    // The shared text buffer keeps the view valid whatever the source does.
    if (const Rare *r = o.rareIfAny()) {
        rare().ownedText = r->ownedText;
        if (r->codeHere)
            setCodeView(VStringView(r->codeData, r->codeSize));
    }
}

ScriptExpression::~ScriptExpression()
{
    // The source is released first because, once a rare block exists, its pointer can only be read
    // from that block.
    release(source());
    delete rareIfAny();
}

std::shared_ptr<Engine> ScriptExpression::engine() const
{
    const Source *s = source();
    return s ? s->engine : std::shared_ptr<Engine>();
}

std::shared_ptr<AstComments> ScriptExpression::astComments() const
{
    const Source *s = source();
    return s ? s->comments : std::shared_ptr<AstComments>();
}

const ScriptElementVariant &ScriptExpression::scriptElement() const
{
    static const ScriptElementVariant none;
    const Rare *r = rareIfAny();
    return r ? r->scriptElement : none;
}

void ScriptExpression::setScriptElement(const ScriptElementVariant &element)
{
    rare().scriptElement = element;
}

void ScriptExpression::ownText(VStringView preCode, VStringView code, VStringView postCode)
{
    VString &owned = rare().ownedText;
    owned = preCode.toString() + code + postCode;
    // The view is taken after the assignment, since that may move the string's buffer. For
    // pre-code of 22 characters the code starts at owned + 22.
    setCodeView(VStringView(owned.utf16() + preCode.size(), code.size()));
    setCodeSizes(vuint32(preCode.size()), vuint32(postCode.size()));
}

ScriptExpression::ParseMode ScriptExpression::parseModeFor(ExpressionType t)
{
    switch (t) {
    case ExpressionType::BindingExpression:
        return ParseMode::Document;
    case ExpressionType::ESMCode:
        return ParseMode::Module;
    default:
        return ParseMode::Script;
    }
}

VStringView ScriptExpression::code() const
{
    // The lock covers finding the view, not using it: a later setCode on this object replaces the
    // text, so the view must not be kept across one. The mutex is not recursive, so code that
    // already holds it calls codeView() instead.
    std::lock_guard<std::mutex> lock(mutex());
    return codeView();
}

void ScriptExpression::setCode(const VString &code, const VString &preCodeIn,
                               const VString &postCodeIn)
{
    VString preCode = preCodeIn;
    VString postCode = postCodeIn;
    const ExpressionType type = expressionType();
    // A bare binding value is no document, so it is wrapped in an object with one binding. The
    // default replaces the post-code as well, even one that was given, because the two halves must
    // match.
    if (type == ExpressionType::BindingExpression && preCode.isEmpty()) {
        preCode = VStringView(u"VyrObject{\n  binding: ").toString();
        postCode = VStringView(u"\n}\n").toString();
    }
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (preCode.isEmpty() && postCode.isEmpty()) {
            VString &owned = rare().ownedText;
            owned = code;
            setCodeView(VStringView(owned));
            // Clears sizes left from an earlier code, which would otherwise make preCodeView() and
            // postCodeView() reach outside the new text.
            setCodeSizes(0, 0);
        } else {
            ownText(preCode, code, postCode);
        }
    }
    // A source of the expression's own from here on: the old one may be
    // shared with copies. Without code there is no engine (the comments
    // stay).
    Source *const old = source();
    m_ast = nullptr;
    setLocalOffset(SourceLocation());
    if (code.isEmpty()) {
        // The comments are copied out of the old source before it is released, as that may delete
        // it. The type is kept, so a later setCode parses in the same mode.
        setSource(old && old->comments ? newSource(nullptr, old->comments) : nullptr);
        release(old);
        return;
    }
    const auto [breaks, lastLine] = lineBreaks(preCode);
    setLocalOffset(SourceLocation(vuint32(preCode.size()), vuint32(code.size()), vuint32(breaks),
                                  vuint32(lastLine)));
    const auto engine = std::make_shared<Engine>();
    setSource(newSource(engine, std::make_shared<AstComments>(engine)));
    release(old);
    AST::Node *node = parse(parseModeFor(type));
    if (auto *program = AST::cast<AST::Program>(node))
        node = program->statements;
    // The wrapper's own nodes are passed over by looking for a node between the code's start and
    // end, offsets 22 and 27 for "a + b". Without a pre-code the tree is kept from its top.
    if (!preCode.isEmpty() && node)
        node = firstNodeInRange(node, preCode.size(), preCode.size() + code.size());
    if (auto *params = AST::cast<AST::FormalParameterList>(node))
        node = params->element;
    // A function body stays a statement list even with a single statement, so its users meet one
    // shape. For the other types a list of one is replaced by its statement.
    if (type != ExpressionType::FunctionBody) {
        if (auto *list = AST::cast<AST::StatementList>(node); list && !list->next)
            node = list->statement;
    }
    // The same narrowing as in placeCode, so that a binding's tree is the expression itself
    // whichever way it was made.
    if (type == ExpressionType::BindingExpression) {
        if (auto *stmt = AST::cast<AST::ExpressionStatement>(node))
            node = stmt->expression;
    }
    m_ast = node;
    CommentCollector().collectComments(source()->engine, m_ast, source()->comments);
}

AST::Node *ScriptExpression::parse(ParseMode mode)
{
    // Needs a source with an engine and the full text in ownedText, both of which setCode sets up
    // first.
    Engine *const engine = source()->engine.get();
    Lexer lexer(engine);
    lexer.setCode(rare().ownedText, 1, mode == ParseMode::Document);
    Parser parser(engine);
    bool ok = false;
    switch (mode) {
    case ParseMode::Document:
        ok = parser.parse();
        break;
    case ParseMode::Script:
        ok = parser.parseScript();
        break;
    case ParseMode::Module:
        ok = parser.parseModule();
        break;
    }
    if (!ok)
        addErrorLocal(
            domParsingErrors().error(vTranslate("ScriptExpression", "Parsing of code failed")));
    for (const DiagnosticMessage &d : parser.diagnosticMessages()) {
        ErrorMessage msg = domParsingErrors().errorMessage(d);
        SourceLocation loc = msg.location;
        const SourceLocation local = localOffset();
        loc.offset -= local.offset;
        loc.startLine -= local.startLine;
        if (loc.startLine == 1)
            loc.startColumn -= local.startColumn;
        msg.location = loc;
        addErrorLocal(std::move(msg));
    }
    return parser.rootNode();
}

std::shared_ptr<ScriptExpression> ScriptExpression::copyWithUpdatedCode(const DomItem &self,
                                                                        const VString &code) const
{
    // The copy loses the pre-code and post-code, so they are read from the container or from this
    // expression and passed on. If both are empty for a binding, setCode puts in its default
    // wrapper.
    auto copy = std::make_shared<ScriptExpression>(*this);
    const DomItem container = self.containingObject();
    const VCborValue pre = container.field(u"preCode").value();
    const VCborValue post = container.field(u"postCode").value();
    const VString preText = pre.isString() ? pre.toString() : preCodeView().toString();
    const VString postText = post.isString() ? post.toString() : postCodeView().toString();
    copy->setCode(code, preText, postText);
    return copy;
}

VStringView ScriptExpression::loc2Str(const SourceLocation &location) const
{
    // Unsigned on purpose for the test below: a location before the code wraps to a huge number
    // and is refused like one past the end. With the code at 22, offset 20 gives 4294967294. The
    // length is then cut to what is left of the code.
    const vuint32 start = location.offset - m_offset;
    const VStringView c = code();
    if (start > vuint32(c.size()))
        return VStringView();
    return c.mid(start, std::min<vsizetype>(location.length, c.size() - start));
}

SourceLocation ScriptExpression::globalLocation(const DomItem &self) const
{
    if (const auto node = FileLocations::treeOf(self))
        return FileLocations::region(node, MainRegion);
    return SourceLocation();
}

void ScriptExpression::astDumper(const Sink &sink, AstDumperOptions options) const
{
    astNodeDumper(sink, m_ast, options, 1, 0,
                  [this](SourceLocation location) { return loc2Str(location); });
}

VString ScriptExpression::astRelocatableDump() const
{
    return dumperToString([this](const Sink &sink) {
        astDumper(sink, AstDumperOption::NoLocations | AstDumperOption::SloppyCompare);
    });
}

Path ScriptExpression::canonicalPath(const DomItem &self) const
{
    return self.ownerPathField();
}

bool ScriptExpression::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    // A false from the visitor means stop, and each step passes it on at once. The optional
    // fields, preCode, postCode and scriptElement, are visited only when set.
    if (!OwningItem::iterateDirectSubpaths(self, visitor))
        return false;
    // The texts are copied only for a visitor that takes them: a look for
    // another field (every step down a script's items) passes them by.
    if (!self.dvValueLazy(visitor, PathEls::Field(u"code"), [this]() { return code().toString(); }))
        return false;
    if (preCodeSize() > 0 && !self.dvValueLazy(visitor, PathEls::Field(u"preCode"),
                                               [this]() { return preCodeView().toString(); }))
        return false;
    if (postCodeSize() > 0 && !self.dvValueLazy(visitor, PathEls::Field(u"postCode"),
                                                [this]() { return postCodeView().toString(); }))
        return false;
    if (!self.dvItemField(visitor, u"localOffset", [&]() {
            return self.wrapSourceLocation(PathEls::Field(u"localOffset"), localOffset());
        }))
        return false;
    if (!self.dvValueLazy(visitor, PathEls::Field(u"astRelocatableDump"),
                          [this]() { return astRelocatableDump(); }))
        return false;
    if (!self.dvValueField(visitor, u"expressionType", int(expressionType())))
        return false;
    if (scriptElement() && !self.dvItemField(visitor, u"scriptElement", [&]() {
            return self.subScriptElementWrapperItem(scriptElement());
        }))
        return false;
    return true;
}

bool ScriptExpression::iterateSubOwners(const DomItem &,
                                        FunctionRef<bool(const DomItem &owner)>) const
{
    return true;
}

std::shared_ptr<OwningItem> ScriptExpression::doCopy(const DomItem &) const
{
    return std::make_shared<ScriptExpression>(*this);
}

void ScriptExpression::writeOut(const DomItem &, OutWriter &ow) const
{
    writeOutCode(ow);
}

namespace {

// The text the reformatter writes for a tree that is a single name or
// literal without comments: the token as it stands in `code`, in one
// write. A null view for any other tree (and for a token the code does not
// hold whole, or a string over several lines).
VStringView singleTokenOf(const AST::Node *node, VStringView code,
                          const std::shared_ptr<AstComments> &comments)
{
    // Comments have to be written along with the tree, which a bare token cannot do, so any
    // commented element leaves the work to the reformatter.
    if (comments && !comments->commentedElements().isEmpty())
        return VStringView();
    SourceLocation token;
    switch (node->kind) {
    case AST::Node::Kind_IdentifierExpression:
        token = static_cast<const AST::IdentifierExpression *>(node)->identifierToken;
        break;
    case AST::Node::Kind_NumericLiteral:
        token = static_cast<const AST::NumericLiteral *>(node)->literalToken;
        break;
    case AST::Node::Kind_TrueLiteral:
        token = static_cast<const AST::TrueLiteral *>(node)->trueToken;
        break;
    case AST::Node::Kind_FalseLiteral:
        token = static_cast<const AST::FalseLiteral *>(node)->falseToken;
        break;
    case AST::Node::Kind_StringLiteral:
        token = static_cast<const AST::StringLiteral *>(node)->literalToken;
        break;
    default:
        return VStringView();
    }
    // The offset is relative to the engine's whole text, not to the expression's code. The sum is
    // made in vsizetype, since in 32 bits it could wrap and pass the test.
    if (token.length == 0 || vsizetype(token.offset) + vsizetype(token.length) > code.size())
        return VStringView();
    const VStringView text(code.utf16() + token.offset, vsizetype(token.length));
    for (vsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n' || text.at(i) == u'\r')
            return VStringView();
    }
    return text;
}

} // namespace

void ScriptExpression::writeOutCode(OutWriter &ow) const
{
    if (m_ast) {
        // Most values of bindings are a name or a literal: written as the
        // reformatter writes them, without setting it up.
        if (const Source *s = source(); s && s->engine) {
            const VStringView token = singleTokenOf(m_ast, s->engine->code(), s->comments);
            if (!token.isNull()) {
                ow.lineWriter.write(token, LineWriter::TextAddType::Normal);
                return;
            }
        }
        reformatAst(ow, this);
        return;
    }
    // Without a tree the code is written as it stands: lines after the first are written as they
    // stand in the code, so the text reads back as the same code.
    const VStringView c = code();
    vsizetype firstEnd = 0;
    while (firstEnd < c.size() && c.at(firstEnd) != u'\n' && c.at(firstEnd) != u'\r')
        ++firstEnd;
    ow.lineWriter.write(c.left(firstEnd), LineWriter::TextAddType::Normal);
    if (firstEnd < c.size()) {
        // Indentation is switched off because the remaining text begins with a line break, and
        // added spaces would change lines inside, say, a template string. The caller's setting is
        // put back afterwards.
        const bool autoIndent = ow.autoIndent;
        ow.autoIndent = false;
        ow.lineWriter.write(c.mid(firstEnd), LineWriter::TextAddType::Normal);
        ow.autoIndent = autoIndent;
    }
}

// A block of expressions, followed in its allocation by room for
// `capacity` of them, the first `used` of which are made.
struct ScriptExpressionPool::Block
{
    Block *next = nullptr;
    vsizetype used = 0;
    vsizetype capacity = 0;

    // The expressions start right behind the header. The assertion in allocate() that the header's
    // size is a multiple of their alignment makes this address valid for them.
    ScriptExpression *items() { return reinterpret_cast<ScriptExpression *>(this + 1); }
};

namespace {

static_assert(alignof(ScriptExpression) <= alignof(std::max_align_t));
// The first block is small (most documents have few expressions), the next
// ones double up to a size that wastes little at the end of a large one.
constexpr vsizetype firstBlockCapacity = 8;
// Capacities run 8, 16, 32 and so on up to 1024 and then stay there, so the last block leaves at
// most 1023 places unused.
constexpr vsizetype largestBlockCapacity = 1024;

} // namespace

ScriptExpressionPool::ScriptExpressionPool(const std::shared_ptr<Engine> &engine,
                                           const std::shared_ptr<AstComments> &comments)
    : m_source(ScriptExpression::newSource(engine, comments))
{}

ScriptExpressionPool::~ScriptExpressionPool()
{
    // Expressions were built in place, so their destructors are called by hand for the used places
    // only, and the block's memory is freed as raw memory. The pool's own reference to the source
    // goes last; copies made outside the pool may still keep the source alive.
    while (Block *block = m_blocks) {
        m_blocks = block->next;
        ScriptExpression *items = block->items();
        for (vsizetype i = 0; i < block->used; ++i)
            items[i].~ScriptExpression();
        block->~Block();
        ::operator delete(static_cast<void *>(block));
    }
    ScriptExpression::release(m_source);
}

ScriptExpression *ScriptExpressionPool::allocate()
{
    static_assert(sizeof(Block) % alignof(ScriptExpression) == 0);
    // Only the newest block, at the head of the list, can have room. Older blocks are full and are
    // never moved, so pointers to their expressions stay valid.
    if (!m_blocks || m_blocks->used == m_blocks->capacity) {
        const vsizetype capacity =
            m_blocks ? std::min(2 * m_blocks->capacity, largestBlockCapacity) : firstBlockCapacity;
        void *memory = ::operator new(sizeof(Block) + size_t(capacity) * sizeof(ScriptExpression));
        Block *block = new (memory) Block;
        block->capacity = capacity;
        block->next = m_blocks;
        m_blocks = block;
    }
    // Returns raw memory and does not mark it as used. Calling it twice without raising `used`
    // gives the same place.
    return m_blocks->items() + m_blocks->used;
}

std::shared_ptr<ScriptExpression>
ScriptExpressionPool::make(const std::shared_ptr<ScriptExpressionPool> &pool, VStringView code,
                           AST::Node *ast, ScriptExpression::ExpressionType expressionType,
                           const SourceLocation &localOffset, VStringView preCode,
                           VStringView postCode)
{
    ScriptExpressionPool &p = *pool;
    ScriptExpression *e = new (p.allocate())
        ScriptExpression(p.m_source, code, ast, expressionType, localOffset, preCode, postCode);
    // Counted only after the constructor has finished: if it throws, the pool's destructor will
    // not destroy an expression that was never made.
    ++p.m_blocks->used;
    ++p.m_size;
    // The expression shares the pool's count: it lives as long as the pool.
    return std::shared_ptr<ScriptExpression>(pool, e);
}

VList<VString> dotExpressionToList(const std::shared_ptr<ScriptExpression> &expression)
{
    VList<VString> res;
    if (!expression)
        return res;
    AST::Node *node = expression->ast();
    // The tree of a.b.c has c at the top and a at the bottom, so names are put in front as the
    // walk goes down. Any other node drops what was gathered: a().b has found b when it meets the
    // call, and the result is empty.
    while (node) {
        auto *field = AST::cast<AST::FieldMemberExpression>(node);
        // A private name ("#x") is no property: not a dotted name.
        if (field && !field->name.startsWith(VChar(u'#'))) {
            res.prepend(field->name.toString());
            node = field->base;
        } else if (auto *id = AST::cast<AST::IdentifierExpression>(node)) {
            res.prepend(id->name().toString());
            break;
        } else {
            vCDebug(writeOutLog) << "Could not convert dot expression to list for:\n"
                                 << expression->code();
            return VList<VString>();
        }
    }
    return res;
}

} // namespace Dom
} // namespace VZelJS
