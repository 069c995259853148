#include "vyr/zelcompiler/vzeljscompiler.h"

#include "vyr/core/vfileinfo.h"
#include "vyr/core/vregularfile.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsastvisitor.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"
#include "vyr/zel/vzelsignalnames.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

using namespace Vyr::StringLiterals;

VZelJSAotCompiler::~VZelJSAotCompiler() = default;

namespace VZelJS {

CodegenWarningInterface::~CodegenWarningInterface() = default;

CodegenWarningInterface *defaultCodegenWarningInterface()
{
    static CodegenWarningInterface instance;
    return &instance;
}

} // namespace VZelJS

namespace {

using VKiln::CompiledData::LEUInt32;

// One function of the unit, before layout.
struct UnitFunction
{
    int nameIndex;
    ZelIR::Location location;
    int objectIndex;
    int relativeIndex;
    vuint32 kind;
};

// Lays out the unit (see vkilncompileddata.h) as words, in one block sized
// before it is filled.
class UnitWriter
{
public:
    std::vector<vuint32> write(const ZelIR::Document &document,
                               const std::vector<UnitFunction> &functions, int fileIndex,
                               int urlIndex, bool storeSourceLocation)
    {
        using namespace VKiln::CompiledData;
        const vuint32 headerWords = sizeof(Unit) / 4;
        const vuint32 functionWords = sizeof(Function) / 4;
        const vuint32 functionCount = vuint32(functions.size());
        const vuint32 stringCount = vuint32(document.stringCount());

        const auto stringWords = [](VStringView text) {
            return 1 + (vuint32(text.size()) * 2 + 3) / 4;
        };
        vuint32 total = headerWords + functionCount + functionCount * functionWords + stringCount;
        for (vuint32 i = 0; i < stringCount; ++i)
            total += stringWords(document.stringView(int(i)));
        m_words.reserve(total);

        m_words.assign(headerWords, 0);
        const vuint32 functionTable = append(functionCount);
        const vuint32 functionRecords = append(functionCount * functionWords);
        const vuint32 stringTable = append(stringCount);
        for (vuint32 i = 0; i < functionCount; ++i) {
            const UnitFunction &f = functions[i];
            const vuint32 record = functionRecords + i * functionWords;
            set(functionTable + i, record * 4);
            set(record, vuint32(f.nameIndex));
            set(record + 1, storeSourceLocation ? f.location.line : 0);
            set(record + 2, storeSourceLocation ? f.location.column : 0);
            set(record + 3, vuint32(f.objectIndex));
            set(record + 4, vuint32(f.relativeIndex));
            set(record + 5, f.kind);
        }
        for (vuint32 i = 0; i < stringCount; ++i) {
            const VStringView text = document.stringView(int(i));
            const vuint32 length = vuint32(text.size());
            const vuint32 record = append(stringWords(text));
            set(stringTable + i, record * 4);
            set(record, length);
            auto *bytes = reinterpret_cast<unsigned char *>(m_words.data() + record + 1);
            // Code units little-endian: on such a host, as they are in memory.
            if constexpr (std::endian::native == std::endian::little) {
                if (length > 0)
                    std::memcpy(bytes, text.utf16(), size_t(length) * 2);
            } else {
                for (vuint32 c = 0; c < length; ++c) {
                    const char16_t unit = text.at(c).unicode();
                    bytes[2 * c] = static_cast<unsigned char>(unit & 0xff);
                    bytes[2 * c + 1] = static_cast<unsigned char>(unit >> 8);
                }
            }
        }
        set(0, Unit::Magic);
        set(1, Unit::CurrentVersion);
        set(2, vuint32(m_words.size() * 4));
        set(3, functionCount);
        set(4, functionTable * 4);
        set(5, stringCount);
        set(6, stringTable * 4);
        set(7, vuint32(fileIndex));
        set(8, vuint32(urlIndex));
        return std::move(m_words);
    }

private:
    vuint32 append(vuint32 count)
    {
        const vuint32 start = vuint32(m_words.size());
        m_words.resize(m_words.size() + count, 0);
        return start;
    }
    void set(vuint32 word, vuint32 value) { m_words[word] = LEUInt32::from(value).raw; }

    std::vector<vuint32> m_words;
};

// The texts of a compile by number: equal texts get one number, the empty
// text 0. The walk numbers each text where it meets it, hashing the text
// itself (a view into the syntax tree or into a text the walk or the caller
// keeps), so names are neither copied nor read a second time; comparing two
// names is comparing two numbers.
class TextNumbers
{
public:
    void reset()
    {
        m_texts.clear();
        m_hashes.clear();
        // A huge document's table is not swept by every later compile.
        if (m_slots.size() < 1024 || m_slots.size() > (size_t(1) << 16))
            m_slots.assign(1024, -1);
        else
            std::fill(m_slots.begin(), m_slots.end(), -1);
        number(VStringView());
    }

    int number(VStringView text)
    {
        const size_t hash = nameHash(text);
        size_t slot = hash & (m_slots.size() - 1);
        while (m_slots[slot] >= 0) {
            const int index = m_slots[slot];
            if (m_hashes[size_t(index)] == hash && m_texts[size_t(index)] == text)
                return index;
            slot = (slot + 1) & (m_slots.size() - 1);
        }
        const int index = int(m_texts.size());
        m_texts.push_back(text);
        m_hashes.push_back(hash);
        m_slots[slot] = index;
        // At most half full: probes stay short.
        if (m_texts.size() * 2 > m_slots.size())
            grow();
        return index;
    }

    VStringView text(int number) const { return m_texts[size_t(number)]; }
    size_t count() const { return m_texts.size(); }
    size_t bytes() const
    {
        return m_texts.capacity() * sizeof(VStringView) + m_hashes.capacity() * sizeof(size_t) +
               m_slots.capacity() * sizeof(int);
    }

private:
    // The texts are names and short literals, mostly under eight code
    // units: a multiply per four units, inline, spreads them well enough
    // for a table that compares the texts themselves anyway.
    static size_t nameHash(VStringView text)
    {
        const auto *bytes = reinterpret_cast<const unsigned char *>(text.utf16());
        size_t left = size_t(text.size()) * sizeof(char16_t);
        vuint64 hash = vuint64(left) * 0x9e3779b97f4a7c15ULL;
        for (; left >= 8; left -= 8, bytes += 8) {
            vuint64 word;
            std::memcpy(&word, bytes, 8);
            hash = (hash ^ word) * 0xff51afd7ed558ccdULL;
            hash ^= hash >> 32;
        }
        if (left > 0) {
            vuint64 word = 0;
            if (left >= 4) {
                vuint32 half;
                std::memcpy(&half, bytes, 4);
                word = half;
                bytes += 4;
                left -= 4;
            }
            if (left > 0) {
                vuint16 unit;
                std::memcpy(&unit, bytes, 2);
                word |= vuint64(unit) << 32;
            }
            hash = (hash ^ word) * 0xc4ceb9fe1a85ec53ULL;
        }
        hash ^= hash >> 29;
        return size_t(hash);
    }

    void grow()
    {
        m_slots.assign(m_slots.size() * 2, -1);
        for (size_t index = 0; index < m_hashes.size(); ++index) {
            size_t slot = m_hashes[index] & (m_slots.size() - 1);
            while (m_slots[slot] >= 0)
                slot = (slot + 1) & (m_slots.size() - 1);
            m_slots[slot] = int(index);
        }
    }

    std::vector<VStringView> m_texts;
    std::vector<size_t> m_hashes;
    std::vector<int> m_slots;
};

// The compiled form's string table: the numbered texts in the order the
// lowering first asks for them; index 0 is the empty text. The texts the
// form uses are copied one after the other into one block of code units.
class CompileStrings
{
public:
    CompileStrings(const TextNumbers &numbers, std::vector<int> &indexOf)
        : m_numbers(numbers), m_indexOf(indexOf)
    {
        m_indexOf.assign(numbers.count(), -1);
        m_ends.reserve(numbers.count());
        size_t units = 0;
        for (size_t number = 0; number < numbers.count(); ++number)
            units += size_t(numbers.text(int(number)).size());
        m_units.reserve(units);
        index(0);
    }

    int index(int number)
    {
        int &index = m_indexOf[size_t(number)];
        if (index < 0) {
            index = int(m_ends.size());
            const VStringView text = m_numbers.text(number);
            m_units.insert(m_units.end(), text.utf16(), text.utf16() + text.size());
            m_ends.push_back(vsizetype(m_units.size()));
        }
        return index;
    }

    void moveTo(ZelIR::Document &document)
    {
        ZelIR::DocumentWriter::setStrings(document, std::move(m_units), std::move(m_ends));
    }

private:
    const TextNumbers &m_numbers;
    std::vector<int> &m_indexOf;
    std::vector<char16_t> m_units;
    std::vector<vsizetype> m_ends;
};

ZelIR::Location startOf(const VZelJS::SourceLocation &location)
{
    return {location.startLine, location.startColumn};
}

ZelIR::Location startOf(VZelJS::AST::UiQualifiedId *id)
{
    return id ? startOf(id->identifierToken) : ZelIR::Location();
}

bool startsUpper(VStringView name)
{
    return !name.isEmpty() && name.at(0).isUpper();
}

// An object, a grouped or attached block, or an inline component.
struct WalkScope
{
    int firstChild = -1;
    int lastChild = -1;
    int nextSibling = -1;
    int firstMember = -1;
    int lastMember = -1;
    int functionCount = 0;
    int bindingCount = 0;
    int methodCount = 0;
    // The document type (the root or an inline component) this one is
    // based on.
    int base = -1;
    bool isObject = true;  // else a block
    bool attached = false; // a block named by a type ("Keys")
    bool hasId = false;
    // Text numbers: an object's written type, a block's name; the inline
    // component's name (0: none); the id.
    int typeText = 0;
    int inlineText = 0;
    int idText = 0;
    VStringView defaultProperty;
    ZelIR::Location location;
};

// A binding or a method, in the order met.
struct WalkMember
{
    int next = -1;
    bool isMethod = false;
    bool boolean = false;
    bool handler = false;
    ZelIR::Binding::Type type = ZelIR::Binding::Type_Invalid;
    // Script and method: the relative function index. Object kinds: the
    // scope bound.
    int value = 0;
    double number = 0;
    // Text numbers of the name and of a string's value.
    int nameText = 0;
    int valueText = 0;
    ZelIR::Location location;
};

// The tables of a structure walk and of the lowering after it. Each thread
// keeps one set from compile to compile, as the syntax tree's pool keeps its
// blocks: a compile then fills memory already mapped instead of faulting in
// fresh pages for tables it drops at its end.
struct WalkTables
{
    TextNumbers texts;
    std::vector<int> stringIndexOf;
    std::vector<WalkScope> scopes;
    std::vector<WalkMember> members;
    std::vector<std::pair<VZelJS::AST::Node *, int>> entered;
    std::vector<int> order;
    std::vector<int> indexOf;
    std::vector<int> stack;
    std::vector<char> bound;
    std::vector<int> boundNow;
    std::vector<UnitFunction> functions;

    void clear()
    {
        texts.reset();
        stringIndexOf.clear();
        scopes.clear();
        members.clear();
        entered.clear();
        order.clear();
        indexOf.clear();
        stack.clear();
        bound.clear();
        boundNow.clear();
        functions.clear();
    }

    size_t bytes() const
    {
        return scopes.capacity() * sizeof(WalkScope) + members.capacity() * sizeof(WalkMember) +
               functions.capacity() * sizeof(UnitFunction) + texts.bytes() +
               (order.capacity() + indexOf.capacity() + stack.capacity() +
                stringIndexOf.capacity()) *
                   sizeof(int);
    }
};

// The calling thread's tables for one compile, or tables of its own when the
// thread's are taken. Tables past a limit are given back at the end, so one
// huge document does not pin its memory.
class WalkTablesLease
{
public:
    WalkTablesLease()
    {
        if (busy()) {
            m_own = std::make_unique<WalkTables>();
            m_tables = m_own.get();
        } else {
            busy() = true;
            m_tables = &threadTables();
        }
        m_tables->clear();
    }
    ~WalkTablesLease()
    {
        if (m_own)
            return;
        constexpr size_t KeptBytes = size_t(32) << 20;
        if (m_tables->bytes() > KeptBytes)
            *m_tables = WalkTables();
        busy() = false;
    }
    WalkTablesLease(const WalkTablesLease &) = delete;
    WalkTablesLease &operator=(const WalkTablesLease &) = delete;

    WalkTables &tables() { return *m_tables; }

private:
    static WalkTables &threadTables()
    {
        thread_local WalkTables tables;
        return tables;
    }
    static bool &busy()
    {
        thread_local bool taken = false;
        return taken;
    }

    WalkTables *m_tables = nullptr;
    std::unique_ptr<WalkTables> m_own;
};

// The structure walk: the document's objects, grouped and attached blocks
// and inline components, with their bindings, methods and ids, numbered as
// the import visitor numbers the scopes it builds for them when it reads the
// document without imports. Only what the compiled form needs is kept, in
// flat tables: no scope is made. Texts are views into the syntax tree, which
// outlives the walk.
//
// What the import visitor knows without imports and what the numbering
// depends on: the document's own type (named after its file) and its inline
// components, as the bases of objects written with their names. Their
// default properties (declared before the object) take the object's
// children.
class StructureWalk : public VZelJS::AST::Visitor
{
public:
    StructureWalk(WalkTables &tables, const VString &filePath)
        : m_texts(tables.texts), m_scopes(tables.scopes), m_members(tables.members),
          m_entered(tables.entered)
    {
        m_scopes.reserve(256);
        m_members.reserve(1024);
        m_scopes.emplace_back();
        // The document's own type is named by its file, when that name is a
        // type name (an upper-case first letter).
        if (!filePath.isEmpty())
            m_documentName = VFileInfo(filePath).baseName();
        if (startsUpper(m_documentName))
            m_types.push_back({m_documentName, 0});
    }

    std::vector<WalkScope> &scopes() { return m_scopes; }
    const std::vector<WalkMember> &members() const { return m_members; }
    bool tooDeep() const { return m_tooDeep; }

    void throwRecursionDepthError() override { m_tooDeep = true; }

    bool visit(VZelJS::AST::UiProgram *node) override
    {
        enter(node, 0);
        return true;
    }

    bool visit(VZelJS::AST::UiInlineComponent *node) override
    {
        const int scope = newScope(true);
        m_scopes[size_t(scope)].inlineText = m_texts.number(node->name);
        m_scopes[size_t(scope)].location = startOf(node->identifierToken);
        if (node->component)
            m_inlineRoots.push_back(node->component);
        // Known by its name and, qualified, by the document's name.
        addType(VString(node->name), scope);
        if (!m_documentName.isEmpty())
            addType(m_documentName + u'.' + VString(node->name), scope);
        enter(node, scope);
        return true;
    }
    void endVisit(VZelJS::AST::UiInlineComponent *node) override { leave(node); }

    bool visit(VZelJS::AST::UiObjectDefinition *node) override
    {
        VZelJS::AST::UiQualifiedId *typeName = node->qualifiedTypeNameId;
        prefetchSubtree(typeName, node);
        const ZelIR::Location location = startOf(typeName);

        // The root object fills the document's scope, an inline component's
        // object the component's.
        const bool inlineRoot =
            std::find(m_inlineRoots.begin(), m_inlineRoots.end(), node) != m_inlineRoots.end();
        if (inlineRoot || (!m_rootSeen && m_current == 0)) {
            if (!inlineRoot) {
                m_rootSeen = true;
                m_scopes[size_t(m_current)].location = location;
            }
            if (typeName)
                setBaseType(m_current, typeName);
            return true;
        }

        // "font { ... }": the block of the grouped property "font".
        if (typeName && !typeName->next && !typeName->name().isEmpty() &&
            typeName->name().at(0).isLower()) {
            enter(node, blockFor(m_current, typeName->name(), location));
            return true;
        }

        const int owner = m_current;
        const int scope = newObjectScope(typeName);
        if (!m_arrays.empty() && m_arrays.back().owner == owner) {
            addObjectBinding(owner, m_texts.number(m_arrays.back().name), scope,
                             ZelIR::Binding::Type_Object, location);
        } else if (m_scopes[size_t(owner)].isObject) {
            // A child object is a value of its parent's default property.
            const VStringView defaultProperty = defaultPropertyOf(owner);
            if (!defaultProperty.isEmpty())
                addObjectBinding(owner, m_texts.number(defaultProperty), scope,
                                 ZelIR::Binding::Type_Object, location);
        }
        enter(node, scope);
        return true;
    }
    void endVisit(VZelJS::AST::UiObjectDefinition *node) override { leave(node); }

    bool visit(VZelJS::AST::UiObjectBinding *node) override
    {
        // "name: Type {" names the property first, "Type on name {" the type.
        prefetchSubtree(node->hasOnToken ? node->qualifiedTypeNameId : node->qualifiedId, node);
        VStringView name;
        const int owner = bindingOwner(node->qualifiedId, &name);
        const int scope = newObjectScope(node->qualifiedTypeNameId);
        // "Behavior on x": no document type is a value source.
        addObjectBinding(owner, m_texts.number(name), scope,
                         node->hasOnToken ? ZelIR::Binding::Type_Interceptor
                                          : ZelIR::Binding::Type_Object,
                         startOf(node->qualifiedId));
        enter(node, scope);
        return true;
    }
    void endVisit(VZelJS::AST::UiObjectBinding *node) override { leave(node); }

    bool visit(VZelJS::AST::UiArrayBinding *node) override
    {
        VStringView name;
        const int owner = bindingOwner(node->qualifiedId, &name);
        m_arrays.push_back({node, owner, name});
        return true;
    }
    void endVisit(VZelJS::AST::UiArrayBinding *node) override
    {
        if (!m_arrays.empty() && m_arrays.back().node == node)
            m_arrays.pop_back();
    }

    bool visit(VZelJS::AST::UiScriptBinding *node) override
    {
        using namespace VZelJS::AST;
        VStringView name;
        const int owner = bindingOwner(node->qualifiedId, &name);
        if (name == u"id" && m_scopes[size_t(owner)].isObject && !node->qualifiedId->next) {
            auto *statement = cast<ExpressionStatement>(node->statement);
            auto *identifier =
                statement ? cast<IdentifierExpression>(statement->expression) : nullptr;
            if (identifier) {
                m_scopes[size_t(owner)].hasId = true;
                m_scopes[size_t(owner)].idText = m_texts.number(identifier->name());
                return scriptNeedsWalk(node->colonToken(), node->statement);
            }
        }
        addScriptBinding(owner, name, node->statement, startOf(node->qualifiedId));
        return scriptNeedsWalk(node->colonToken(), node->statement);
    }

    bool visit(VZelJS::AST::UiPublicMember *node) override
    {
        if (node->type == VZelJS::AST::UiPublicMember::Signal)
            return true;
        WalkScope &owner = m_scopes[size_t(m_current)];
        if (node->isDefaultMember())
            owner.defaultProperty = node->name;
        const bool alias =
            node->memberType && !node->memberType->next && node->memberType->name() == u"alias";
        if (node->statement && !alias)
            addScriptBinding(m_current, node->name, node->statement,
                             startOf(node->identifierToken));
        if (node->statement && scriptNeedsWalk(node->colonToken, node->statement))
            return true;
        // The value object or array, as the node's own walk would reach it.
        if (node->binding)
            node->binding->accept(this);
        return false;
    }

    bool visit(VZelJS::AST::UiSourceElement *node) override
    {
        auto *function = VZelJS::AST::cast<VZelJS::AST::FunctionDeclaration>(node->sourceElement);
        if (!function)
            return true;
        WalkMember method;
        method.isMethod = true;
        method.nameText = m_texts.number(function->name);
        method.location =
            startOf(function->functionToken().isValid() ? function->functionToken()
                                                        : function->identifierToken());
        method.value = m_scopes[size_t(m_current)].functionCount++;
        ++m_scopes[size_t(m_current)].methodCount;
        addMember(m_current, method);
        return scriptNeedsWalk(function->firstSourceLocation(), function);
    }

    using VZelJS::AST::Visitor::endVisit;
    using VZelJS::AST::Visitor::visit;

private:
    struct ArrayBinding
    {
        VZelJS::AST::UiArrayBinding *node;
        int owner;
        VStringView name;
    };

    // Whether the walk has to go through a script (a binding's value after
    // `before`, a method). Nothing in a script belongs to the structure, but
    // a script deep enough to reach the walk's depth limit fails the compile
    // as the whole walk would. A syntax tree is at most eight levels deep per
    // code unit of its text (most levels take a token of their own; the few
    // kinds that wrap a child of the same text, as a statement its
    // expression, never nest long), so a script whose text is short against
    // the depth still left is passed over; a longer one, or one whose text
    // cannot be measured, is walked.
    bool scriptNeedsWalk(const VZelJS::SourceLocation &before, VZelJS::AST::Node *script) const
    {
        if (!script)
            return false;
        if (!before.isValid())
            return true;
        const VZelJS::SourceLocation last = script->lastSourceLocation();
        if (!last.isValid() || last.end() < before.begin())
            return true;
        constexpr vuint64 LevelsPerUnit = 8;
        constexpr vuint64 Margin = 16;
        const vuint64 levels = vuint64(recursionDepth()) + Margin +
                               LevelsPerUnit * vuint64(last.end() - before.begin());
        return levels >= vuint64(VZelJS::AST::BaseVisitor::RecursionDepthLimit);
    }

    // The parser takes nodes from a bump pool, an object's type name (or
    // its binding's name) first and the object's own node last, so the
    // object's subtree lies between the two. Asking for that memory before
    // the object's members are read lets the reads overlap instead of
    // waiting for one node after the other: a tree larger than the caches
    // is read back mostly from memory. Only a hint: nothing is read through
    // it, and a span that is not the expected one (or a large one, whose
    // objects ask for their own) is left alone.
    void prefetchSubtree(const void *first, const void *node)
    {
        constexpr uintptr_t LineBytes = 64;
        constexpr uintptr_t MaxSpan = 32 * 1024;
        const uintptr_t begin = reinterpret_cast<uintptr_t>(first);
        const uintptr_t end = reinterpret_cast<uintptr_t>(node);
        if (!begin || begin >= end || end - begin > MaxSpan)
            return;
        // An object inside the span asked for last is in it already.
        if (begin >= m_prefetchedBegin && end <= m_prefetchedEnd)
            return;
        for (uintptr_t line = begin & ~(LineBytes - 1); line < end; line += LineBytes)
            __builtin_prefetch(reinterpret_cast<const void *>(line));
        m_prefetchedBegin = begin;
        m_prefetchedEnd = end;
    }

    void enter(VZelJS::AST::Node *node, int scope)
    {
        m_entered.push_back({node, scope});
        m_current = scope;
    }

    void leave(VZelJS::AST::Node *node)
    {
        if (m_entered.empty() || m_entered.back().first != node)
            return;
        m_entered.pop_back();
        m_current = m_entered.empty() ? 0 : m_entered.back().second;
    }

    int newScope(bool isObject) { return newScope(isObject, m_current); }

    int newScope(bool isObject, int parent)
    {
        const int index = int(m_scopes.size());
        m_scopes.emplace_back();
        m_scopes.back().isObject = isObject;
        WalkScope &up = m_scopes[size_t(parent)];
        if (up.lastChild < 0)
            up.firstChild = index;
        else
            m_scopes[size_t(up.lastChild)].nextSibling = index;
        up.lastChild = index;
        return index;
    }

    int newObjectScope(VZelJS::AST::UiQualifiedId *typeName)
    {
        const int scope = newScope(true);
        m_scopes[size_t(scope)].location = startOf(typeName);
        if (typeName)
            setBaseType(scope, typeName);
        return scope;
    }

    void addType(const VString &name, int scope)
    {
        for (auto &type : m_types) {
            if (type.first == name) {
                type.second = scope;
                return;
            }
        }
        m_types.push_back({name, scope});
    }

    // The written type name; a base when it names a document type, unless
    // the bases would lead back to the scope.
    void setBaseType(int scope, VZelJS::AST::UiQualifiedId *typeName)
    {
        VStringView name = typeName->name();
        if (typeName->next) {
            m_ownedTexts.push_back(typeName->toString());
            name = m_ownedTexts.back();
        }
        m_scopes[size_t(scope)].typeText = m_texts.number(name);
        int base = -1;
        for (const auto &type : m_types) {
            if (VStringView(type.first) == name) {
                base = type.second;
                break;
            }
        }
        if (base < 0)
            return;
        for (int step = base, depth = 0; step >= 0 && depth < 100000;
             step = m_scopes[size_t(step)].base, ++depth) {
            if (step == scope)
                return;
        }
        m_scopes[size_t(scope)].base = base;
    }

    // The default property of an object: its own, else its bases'.
    VStringView defaultPropertyOf(int scope) const
    {
        // Bases never lead back (setBaseType), the count only bounds the walk.
        for (size_t depth = 0; scope >= 0 && depth <= m_scopes.size(); ++depth) {
            const WalkScope &type = m_scopes[size_t(scope)];
            if (!type.defaultProperty.isEmpty())
                return type.defaultProperty;
            scope = type.base;
        }
        return VStringView();
    }

    void addMember(int scope, const WalkMember &member)
    {
        const int index = int(m_members.size());
        m_members.push_back(member);
        WalkScope &owner = m_scopes[size_t(scope)];
        if (owner.lastMember < 0)
            owner.firstMember = index;
        else
            m_members[size_t(owner.lastMember)].next = index;
        owner.lastMember = index;
    }

    void addBinding(int scope, const WalkMember &binding)
    {
        ++m_scopes[size_t(scope)].bindingCount;
        addMember(scope, binding);
    }

    void addObjectBinding(int owner, int nameText, int object, ZelIR::Binding::Type type,
                          ZelIR::Location location)
    {
        WalkMember binding;
        binding.nameText = nameText;
        binding.type = type;
        binding.value = object;
        binding.location = location;
        addBinding(owner, binding);
    }

    // The block of `name` in `owner`: one per owner and name, made where the
    // name is first met.
    int blockFor(int owner, VStringView name, ZelIR::Location location)
    {
        const int nameText = m_texts.number(name);
        for (int m = m_scopes[size_t(owner)].firstMember; m >= 0; m = m_members[size_t(m)].next) {
            const WalkMember &member = m_members[size_t(m)];
            if ((member.type == ZelIR::Binding::Type_GroupProperty ||
                 member.type == ZelIR::Binding::Type_AttachedProperty) &&
                !member.isMethod && member.nameText == nameText)
                return member.value;
        }
        const int block = newScope(false, owner);
        // "Keys": a type name, so attached properties; "font": grouped.
        const bool attached = startsUpper(name);
        m_scopes[size_t(block)].typeText = nameText;
        m_scopes[size_t(block)].attached = attached;
        m_scopes[size_t(block)].location = location;
        addObjectBinding(owner, nameText, block,
                         attached ? ZelIR::Binding::Type_AttachedProperty
                                  : ZelIR::Binding::Type_GroupProperty,
                         location);
        return block;
    }

    // The scope a dotted binding name lands in ("anchors.left": the block
    // "anchors"); the last part is returned in `name`.
    int bindingOwner(VZelJS::AST::UiQualifiedId *id, VStringView *name)
    {
        int owner = m_current;
        if (!id) {
            *name = VStringView();
            return owner;
        }
        VZelJS::AST::UiQualifiedId *part = id;
        for (; part->next; part = part->next)
            owner = blockFor(owner, part->name(), startOf(part->identifierToken));
        *name = part->name();
        return owner;
    }

    void addScriptBinding(int owner, VStringView name, VZelJS::AST::Statement *statement,
                          ZelIR::Location location)
    {
        using namespace VZelJS::AST;
        WalkMember binding;
        binding.nameText = m_texts.number(name);
        binding.location = location;
        if (auto *expressionStatement = cast<ExpressionStatement>(statement)) {
            ExpressionNode *expression = expressionStatement->expression;
            if (auto *minus = cast<UnaryMinusExpression>(expression)) {
                if (auto *number = cast<NumericLiteral>(minus->expression)) {
                    binding.type = ZelIR::Binding::Type_Number;
                    binding.number = -number->value;
                    addBinding(owner, binding);
                    return;
                }
            }
            switch (expression ? expression->kind : Node::Kind_Undefined) {
            case Node::Kind_TrueLiteral:
            case Node::Kind_FalseLiteral:
                binding.type = ZelIR::Binding::Type_Boolean;
                binding.boolean = expression->kind == Node::Kind_TrueLiteral;
                addBinding(owner, binding);
                return;
            case Node::Kind_NumericLiteral:
                binding.type = ZelIR::Binding::Type_Number;
                binding.number = static_cast<NumericLiteral *>(expression)->value;
                addBinding(owner, binding);
                return;
            case Node::Kind_StringLiteral:
                binding.type = ZelIR::Binding::Type_String;
                binding.valueText =
                    m_texts.number(static_cast<StringLiteral *>(expression)->value());
                addBinding(owner, binding);
                return;
            case Node::Kind_NullExpression:
                binding.type = ZelIR::Binding::Type_Null;
                addBinding(owner, binding);
                return;
            default:
                break;
            }
        }
        binding.type = ZelIR::Binding::Type_Script;
        binding.handler = VZelSignalNames::isHandlerName(name);
        binding.value = m_scopes[size_t(owner)].functionCount++;
        addBinding(owner, binding);
    }

    TextNumbers &m_texts;
    std::vector<WalkScope> &m_scopes;
    std::vector<WalkMember> &m_members;
    std::vector<std::pair<VZelJS::AST::Node *, int>> &m_entered;
    std::vector<ArrayBinding> m_arrays;
    std::vector<VZelJS::AST::UiObjectDefinition *> m_inlineRoots;
    // The document types by name: the document's own and its inline
    // components (a later one of the same name replaces the earlier).
    std::vector<std::pair<VString, int>> m_types;
    // Dotted type names, which the syntax tree holds in parts.
    std::deque<VString> m_ownedTexts;
    VString m_documentName;
    uintptr_t m_prefetchedBegin = 0;
    uintptr_t m_prefetchedEnd = 0;
    int m_current = 0;
    bool m_rootSeen = false;
    bool m_tooDeep = false;
};

// Fills the document's objects from the walk (the scopes in pre-order) and
// the unit's functions in absolute order (tables.functions).
void lower(ZelIR::Document &document, WalkTables &tables, CompileStrings &strings)
{
    const std::vector<WalkScope> &scopes = tables.scopes;
    const std::vector<WalkMember> &members = tables.members;

    // Pre-order: a scope, its children, then its next sibling.
    std::vector<int> &order = tables.order;
    order.reserve(scopes.size());
    std::vector<int> &indexOf = tables.indexOf;
    indexOf.assign(scopes.size(), -1);
    size_t functionCount = 0;
    std::vector<int> &stack = tables.stack;
    stack.push_back(0);
    while (!stack.empty()) {
        const int scope = stack.back();
        stack.pop_back();
        indexOf[size_t(scope)] = int(order.size());
        order.push_back(scope);
        functionCount += size_t(scopes[size_t(scope)].functionCount);
        if (scopes[size_t(scope)].nextSibling >= 0)
            stack.push_back(scopes[size_t(scope)].nextSibling);
        if (scopes[size_t(scope)].firstChild >= 0)
            stack.push_back(scopes[size_t(scope)].firstChild);
    }

    // The objects the bindings of the object being lowered name.
    std::vector<char> &bound = tables.bound;
    bound.assign(scopes.size(), 0);
    std::vector<int> &boundNow = tables.boundNow;

    std::vector<UnitFunction> &functions = tables.functions;
    functions.reserve(functionCount);
    // The document's tables, filled whole and handed over at the end: each
    // is one block, however many objects there are.
    std::vector<ZelIR::Object> objects(order.size());
    std::vector<ZelIR::Function> methods;
    std::vector<ZelIR::Binding> bindings;
    std::vector<int> runtimeFunctionIndices(functionCount);
    {
        size_t methodCount = 0;
        size_t bindingCount = 0;
        for (const WalkScope &scope : scopes) {
            methodCount += size_t(scope.methodCount);
            bindingCount += size_t(scope.bindingCount);
        }
        methods.reserve(methodCount);
        // Children bound to the default property come on top of the
        // counted bindings: each scope at most once, by its parent.
        bindings.reserve(bindingCount + scopes.size());
    }
    int nextAbsolute = 0;
    for (size_t index = 0; index < order.size(); ++index) {
        const WalkScope &scope = scopes[size_t(order[index])];
        const int self = int(index);
        ZelIR::Object &object = objects[index];
        object.location = scope.location;
        object.typeNameIndex = strings.index(scope.typeText);
        if (scope.isObject) {
            object.kind = ZelIR::Object::ZelObject;
            if (scope.inlineText != 0)
                object.inlineComponentNameIndex = strings.index(scope.inlineText);
        } else {
            object.kind =
                scope.attached ? ZelIR::Object::AttachedProperty : ZelIR::Object::GroupedProperty;
        }

        // The object's functions take the next places of the absolute order.
        const int count = scope.functionCount;
        const size_t first = functions.size();
        if (count > 0) {
            object.runtimeFunctionIndices = {nextAbsolute, count};
            for (int i = 0; i < count; ++i) {
                runtimeFunctionIndices[size_t(nextAbsolute)] = nextAbsolute;
                ++nextAbsolute;
            }
            functions.resize(first + size_t(count), UnitFunction{0, {}, self, -1, 0});
        }

        if (scope.methodCount > 0) {
            object.functions = {int(methods.size()), scope.methodCount};
            for (int m = scope.firstMember; m >= 0; m = members[size_t(m)].next) {
                const WalkMember &member = members[size_t(m)];
                if (!member.isMethod)
                    continue;
                ZelIR::Function function;
                function.nameIndex = strings.index(member.nameText);
                function.index = member.value;
                function.location = member.location;
                methods.push_back(function);
                functions[first + size_t(member.value)] = {function.nameIndex, function.location,
                                                           self, function.index,
                                                           VKiln::CompiledData::Function::Method};
            }
        }

        const size_t firstBinding = bindings.size();
        for (int m = scope.firstMember; m >= 0; m = members[size_t(m)].next) {
            const WalkMember &member = members[size_t(m)];
            if (member.isMethod)
                continue;
            ZelIR::Binding binding;
            binding.propertyNameIndex = strings.index(member.nameText);
            binding.type = member.type;
            binding.location = member.location;
            switch (member.type) {
            case ZelIR::Binding::Type_Boolean:
                binding.boolean = member.boolean;
                break;
            case ZelIR::Binding::Type_Number:
                binding.number = member.number;
                break;
            case ZelIR::Binding::Type_String:
                binding.value = strings.index(member.valueText);
                break;
            case ZelIR::Binding::Type_Script:
                binding.value = member.value;
                functions[first + size_t(member.value)] = {
                    binding.propertyNameIndex, binding.location, self, binding.value,
                    member.handler ? VKiln::CompiledData::Function::SignalHandler
                                   : VKiln::CompiledData::Function::Binding};
                break;
            case ZelIR::Binding::Type_GroupProperty:
            case ZelIR::Binding::Type_AttachedProperty:
            case ZelIR::Binding::Type_Object:
            case ZelIR::Binding::Type_Interceptor:
            case ZelIR::Binding::Type_ValueSource:
                binding.value = indexOf[size_t(member.value)];
                bound[size_t(member.value)] = 1;
                boundNow.push_back(member.value);
                break;
            default:
                break;
            }
            bindings.push_back(binding);
        }
        // A child object that no binding names is a value of the default
        // property, whose name only the types know: it is bound to "".
        if (scope.isObject) {
            for (int child = scope.firstChild; child >= 0;
                 child = scopes[size_t(child)].nextSibling) {
                const WalkScope &childScope = scopes[size_t(child)];
                if (!childScope.isObject || childScope.inlineText != 0 || bound[size_t(child)])
                    continue;
                ZelIR::Binding binding;
                binding.type = ZelIR::Binding::Type_Object;
                binding.value = indexOf[size_t(child)];
                binding.location = childScope.location;
                bindings.push_back(binding);
            }
        }
        if (bindings.size() > firstBinding)
            object.bindings = {int(firstBinding), int(bindings.size() - firstBinding)};
        for (const int target : boundNow)
            bound[size_t(target)] = 0;
        boundNow.clear();
        if (scope.hasId)
            object.idIndex = strings.index(scope.idText);
    }
    document.objects = VList<ZelIR::Object>(std::move(objects));
    document.functions = VList<ZelIR::Function>(std::move(methods));
    document.bindings = VList<ZelIR::Binding>(std::move(bindings));
    document.runtimeFunctionIndices = VList<int>(std::move(runtimeFunctionIndices));
}

bool fail(VZelJSCompileError *error, const VString &message)
{
    if (error)
        error->message = message;
    return false;
}

} // namespace

bool vCompileZelFile(ZelIR::Document &document, const VString &inputFileName,
                     const VZelJSSaveFunction &saveFunction, VZelJSAotCompiler *aotCompiler,
                     VZelJSCompileError *error, bool storeSourceLocation,
                     VZelJS::CodegenWarningInterface *warningInterface, const VString *fileContents)
{
    (void)warningInterface;
    document.clear();
    if (error)
        error->message.clear();
    if (aotCompiler)
        return fail(error, u"Ahead-of-time compilation is not available"_s);

    VString code;
    if (fileContents) {
        code = *fileContents;
    } else {
        VRegularFile::Failure failure;
        if (!VRegularFile::readText(inputFileName, &code, &failure))
            return fail(error,
                        u"Cannot read the file "_s + VRegularFile::message(inputFileName, failure));
    }

    auto engine = std::make_unique<VZelJS::Engine>();
    VZelJS::Lexer lexer(engine.get());
    lexer.setCode(code, 1, true);
    VZelJS::Parser parser(engine.get());
    if (!parser.parse() || !parser.ast()) {
        VStringList lines;
        for (const VZelJS::DiagnosticMessage &message : parser.diagnosticMessages()) {
            if (!message.isError())
                continue;
            lines << inputFileName + u':' + VString::number(message.loc.startLine) + u':' +
                         VString::number(message.loc.startColumn) + u": "_s + message.message;
        }
        if (lines.isEmpty())
            lines << inputFileName + u": The document could not be parsed"_s;
        return fail(error, lines.join(u'\n'));
    }

    WalkTablesLease lease;
    WalkTables &tables = lease.tables();
    const int fileText = tables.texts.number(inputFileName);
    const int urlText = tables.texts.number(document.finalUrl);
    StructureWalk walk(tables, inputFileName);
    parser.ast()->accept(&walk);
    // A subtree cut at the walk's depth limit would leave objects out.
    if (walk.tooDeep())
        return fail(error, inputFileName + u": Maximum statement or expression depth exceeded"_s);

    CompileStrings strings(tables.texts, tables.stringIndexOf);
    const int fileIndex = strings.index(fileText);
    const int urlIndex = strings.index(urlText);
    lower(document, tables, strings);
    strings.moveTo(document);
    document.program = parser.ast();
    document.setEngine(std::move(engine));
    document.javaScriptCompilationUnit = VKiln::CompiledData::CompilationUnit(
        UnitWriter().write(document, tables.functions, fileIndex, urlIndex, storeSourceLocation));

    if (saveFunction) {
        VString saveError;
        const VHash<int, VZelJSAotCompiledFunction> aotFunctions;
        if (!saveFunction(
                VKiln::CompiledData::SaveableUnitPointer(&document.javaScriptCompilationUnit),
                aotFunctions, &saveError)) {
            return fail(error, saveError.isEmpty()
                                   ? inputFileName + u": The compiled unit could not be saved"_s
                                   : saveError);
        }
    }
    return true;
}
