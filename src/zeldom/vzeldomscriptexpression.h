#pragma once

// ScriptExpression: one piece of JavaScript of a document (a binding value, a
// method body, a parameter's default value or whole declaration, a return
// type, a whole JavaScript file). It is an owning item shared by the elements
// that hold it. It keeps the code together with the text placed before and
// after it so that it parses alone (pre-code and post-code), where the code
// starts in that text (localOffset), the engine that owns the syntax tree, the
// node of the code itself and the comments attached to the tree.
//
//   auto e = std::make_shared<ScriptExpression>(u"a + b"_s,
//                                               ScriptExpression::ExpressionType::BindingExpression);
//   // parsed as "VyrObject{\n  binding: a + b\n}\n"; e->ast() is the addition
//
// Parse problems are kept in the expression's own error list, their
// locations moved into the coordinates of the code.
//
// The builder makes an expression for every binding and method of a
// document, so one is kept small: the engine, the comments and the file's
// text are held once for all the expressions made over them (a Source), and
// those expressions live side by side in blocks of a ScriptExpressionPool
// (see below) rather than one allocation each.

#include "zeldom/vzeldomastdumper.h"
#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomowningitem.h"
#include "zeldom/vzeldomvalueelements.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringview.h"
#include "vyr/zel/vzeljssourcelocation.h"

#include <cstdint>
#include <memory>

namespace VZelJS {
class Engine;
namespace AST {
class Node;
}

namespace Dom {

// clang-format off
#define VZELDOM_EXPRESSIONTYPE_LIST(X)                                                             \
    X(BindingExpression, 0) X(FunctionBody, 1) X(ArgInitializer, 2) X(ArgumentStructure, 3)       \
    X(ReturnType, 4) X(JSCode, 5) X(ESMCode, 6)
// clang-format on

V_ENUM_CLASS(ScriptExpressionType, VZELDOM_EXPRESSIONTYPE_LIST)

class ScriptExpression : public OwningItem
{
public:
    static constexpr DomType kindValue = DomType::ScriptExpression;
    using ExpressionType = ScriptExpressionType;
    enum class ParseMode { Document = 0, Script = 1, Module = 2 };

    // An empty expression (no code, no tree).
    explicit ScriptExpression(int derivedFrom = 0);
    // Over text that the creator keeps alive: every argument is stored as it
    // is (a binding's expression statement is narrowed to its expression).
    // A pre-code that ends where the code starts and a post-code that starts
    // where it ends (the builder's, cut from the file's text) are kept as
    // their sizes; others are copied, with the code, into a text of the
    // expression's own.
    ScriptExpression(VStringView code, const std::shared_ptr<Engine> &engine, AST::Node *ast,
                     const std::shared_ptr<AstComments> &comments, ExpressionType expressionType,
                     const SourceLocation &localOffset = SourceLocation(), int derivedFrom = 0,
                     VStringView preCode = VStringView(), VStringView postCode = VStringView());
    // From text: setCode(code, preCode, postCode).
    ScriptExpression(const VString &code, ExpressionType expressionType, int derivedFrom = 0,
                     const VString &preCode = VString(), const VString &postCode = VString());
    // A new revision with the same code, engine, tree and comments; the copy
    // keeps its own share of the text, but not the pre-code and post-code.
    ScriptExpression(const ScriptExpression &o);
    ~ScriptExpression() override;

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    // None: everything below an expression (its errors, code, location, dump
    // and script elements) belongs to the expression itself. Saying so
    // directly spares making each of those sub-items (the dump among them).
    bool iterateSubOwners(const DomItem &self,
                          FunctionRef<bool(const DomItem &owner)> visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
    // The tree reformatted with its comments (the code as written when it has
    // no tree).
    void writeOut(const DomItem &self, OutWriter &ow) const override;
    // What writeOut writes, which does not depend on the item.
    void writeOutCode(OutWriter &ow) const;

    // Replaces the code and parses it again (see the class comment).
    void setCode(const VString &code, const VString &preCode = VString(),
                 const VString &postCode = VString());
    // A copy whose code is `code`, with the pre-code and post-code of the
    // element that holds self (this expression's own as the fallback).
    std::shared_ptr<ScriptExpression> copyWithUpdatedCode(const DomItem &self,
                                                          const VString &code) const;
    // The code covered by a location given in the coordinates of the parsed
    // text; empty outside the code.
    VStringView loc2Str(const SourceLocation &location) const;
    // The expression's location in its file (its MainRegion), or all zero.
    SourceLocation globalLocation(const DomItem &self) const;
    // The dump of the tree (indent 1), its locations shown as code text.
    void astDumper(const Sink &sink, AstDumperOptions options) const;
    // The dump without locations and with sloppy comparison, so that it does
    // not depend on where the expression stands in its file.
    VString astRelocatableDump() const;
    void setScriptElement(const ScriptElementVariant &element);

    ExpressionType expressionType() const;
    VStringView code() const;
    VStringView preCode() const { return preCodeView(); }
    VStringView postCode() const { return postCodeView(); }
    std::shared_ptr<Engine> engine() const;
    AST::Node *ast() const { return m_ast; }
    std::shared_ptr<AstComments> astComments() const;
    SourceLocation localOffset() const;
    const ScriptElementVariant &scriptElement() const;
    static ParseMode parseModeFor(ExpressionType t);

private:
    friend class ScriptExpressionPool;
    // The engine and the comments the tree belongs to, and the text the code
    // stands in (the engine's code when the source was made). Shared by the
    // expressions made over them and by their copies, counted by hand: one
    // pointer in each expression.
    struct Source;
    static Source *newSource(const std::shared_ptr<Engine> &engine,
                             const std::shared_ptr<AstComments> &comments);
    static void retain(Source *source);
    static void release(Source *source);
    // Over a source the caller holds: as the constructor over text above.
    ScriptExpression(Source *source, VStringView code, AST::Node *ast,
                     ExpressionType expressionType, const SourceLocation &localOffset,
                     VStringView preCode, VStringView postCode);
    // Keeps the code at localOffset, the pre-code and the post-code (see the
    // constructor over text) and narrows a binding's expression statement.
    void placeCode(VStringView code, const SourceLocation &localOffset, VStringView preCode,
                   VStringView postCode);

    AST::Node *parse(ParseMode mode);
    // The pre-code and the post-code are the text just before and just after
    // the code: kept as their sizes.
    VStringView preCodeView() const;
    VStringView postCodeView() const;
    vuint32 preCodeSize() const;
    vuint32 postCodeSize() const;
    void setCodeSizes(vuint32 preCodeSize, vuint32 postCodeSize);
    void setLocalOffset(const SourceLocation &localOffset);

    // Where the code stands (localOffset) and the sizes of its pre-code and
    // post-code: the offset as it is, the rest packed into 64 bits (see
    // the .cpp file) split over m_placementLow and m_placementHigh, or, when
    // one of them does not fit, the whole placement in the rare block (its
    // offset read from m_offset).
    struct Placement
    {
        SourceLocation localOffset;
        vuint32 preCodeSize = 0;
        vuint32 postCodeSize = 0;
    };
    Placement placement() const;
    vuint64 packedPlacement() const
    {
        return vuint64(m_placementLow) | (vuint64(m_placementHigh) << 32);
    }
    void setPlacement(const Placement &placement);
    // Keeps pre-code, code and post-code as one owned text (views into it).
    void ownText(VStringView preCode, VStringView code, VStringView postCode);

    // The code: the rare block's view when it holds one, else the source's
    // text at localOffset (none without a text).
    const char16_t *codeData() const;
    vuint32 codeSize() const;
    VStringView codeView() const { return VStringView(codeData(), codeSize()); }
    void setCodeView(VStringView code);

    // What most expressions lack: a text of their own (when the code and its
    // surroundings do not stand in the file's text), the view of a code that
    // stands elsewhere, a script element (when scripts are built) and a
    // placement too large to pack. Expressions are made by the
    // hundred thousand for a large document: this is made only when one of
    // them is set. Once made it holds the source and the type, and the
    // expression points to it instead (see m_sourceAndType).
    struct Rare;
    Rare &rare();
    Rare *rareIfAny() const
    {
        return (m_sourceAndType & tagMask) == rareTag
                   ? reinterpret_cast<Rare *>(m_sourceAndType & ~tagMask)
                   : nullptr;
    }

    // The source with the expression's type in the low bits of its address
    // (a source is aligned to eight bytes, the types are below seven), or
    // the rare block with rareTag there.
    static constexpr std::uintptr_t tagMask = 7;
    static constexpr std::uintptr_t rareTag = 7;
    Source *source() const;
    void setSource(Source *source);
    static std::uintptr_t sourceAndType(Source *source, ExpressionType type)
    {
        return reinterpret_cast<std::uintptr_t>(source) | std::uintptr_t(type);
    }

    // The packed placement's low half first, so that it takes the owning
    // item's spare bytes at its end.
    vuint32 m_placementLow = 0;
    std::uintptr_t m_sourceAndType = 0;
    AST::Node *m_ast = nullptr;
    vuint32 m_offset = 0;
    vuint32 m_placementHigh = 0;
};

// The expressions the builder makes for one document, over the document's
// engine, comments and text: each lives in a block of the pool, and the
// shared pointers to them share the pool's count, so an expression costs
// its own size and nothing more. The pool (with every expression in it)
// goes when the last pointer to any of them goes. Copies of a pooled
// expression (doCopy, copyWithUpdatedCode) are ordinary ones.
//
// Expressions are made by one thread at a time (the builder's); once made
// they are used as any other.
//
//   auto pool = std::make_shared<ScriptExpressionPool>(file->engine(), file->astComments());
//   auto e = ScriptExpressionPool::make(pool, code, node, type, location);
class ScriptExpressionPool
{
public:
    ScriptExpressionPool(const std::shared_ptr<Engine> &engine,
                         const std::shared_ptr<AstComments> &comments);
    ~ScriptExpressionPool();
    ScriptExpressionPool(const ScriptExpressionPool &) = delete;
    ScriptExpressionPool &operator=(const ScriptExpressionPool &) = delete;

    // An expression as the constructor over text makes it with the pool's
    // engine and comments (derived from nothing).
    static std::shared_ptr<ScriptExpression>
    make(const std::shared_ptr<ScriptExpressionPool> &pool, VStringView code, AST::Node *ast,
         ScriptExpression::ExpressionType expressionType,
         const SourceLocation &localOffset = SourceLocation(), VStringView preCode = VStringView(),
         VStringView postCode = VStringView());

    // The number of expressions made.
    vsizetype size() const { return m_size; }

private:
    struct Block;
    ScriptExpression *allocate();

    ScriptExpression::Source *m_source = nullptr;
    Block *m_blocks = nullptr;
    vsizetype m_size = 0;
};

// The names of a dotted name expression (a.b.c gives a, b, c); empty for a
// null expression or one of another shape.
VList<VString> dotExpressionToList(const std::shared_ptr<ScriptExpression> &expression);

} // namespace Dom
} // namespace VZelJS
