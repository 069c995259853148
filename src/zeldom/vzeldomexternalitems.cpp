/*
 * Implements DOM items that stand for a whole file or a named global scope, each reachable under a
 * canonical path from the top of the DOM. A document is parsed in its constructor, which keeps the
 * syntax tree, the validity and the parse errors. Its components, imports, comments and similar
 * parts live in a separate block made on first access, and that access may also trigger the
 * semantic load that fills them. Accessors therefore go through lazy(), while the copy constructor
 * takes over whatever exists at that moment.
 */
#include "zeldom/vzeldomexternalitems.h"

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomkeyedmaps.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomoutwriter.h"

#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

#include <algorithm>

#include <mutex>

namespace VZelJS {
namespace Dom {

// Validity is left to the derived class: GlobalScope sets it at once, ZelFile from the result of
// its parse.
ExternalOwningItem::ExternalOwningItem(const VString &filePath, const VDateTime &lastDataUpdateAt,
                                       const Path &pathFromTop, int derivedFrom,
                                       const VString &code)
    : OwningItem(derivedFrom, lastDataUpdateAt), m_canonicalFilePath(filePath), m_code(code),
      m_path(pathFromTop)
{}

// The flag is read through isValid(), which locks the mutex of the source, because another thread
// may be setting it.
ExternalOwningItem::ExternalOwningItem(const ExternalOwningItem &o)
    : OwningItem(o), m_canonicalFilePath(o.m_canonicalFilePath), m_code(o.m_code), m_path(o.m_path),
      m_firstInvalidUtf8Byte(o.m_firstInvalidUtf8Byte), m_isValid(o.isValid())
{}

Path ExternalOwningItem::canonicalPathFor(DomType kind, const VString &canonicalFilePath)
{
    VStringView table;
    switch (kind) {
    case DomType::ZelDirectory:
        table = VStringView(u"zelDirectoryWithPath");
        break;
    case DomType::ZeldirFile:
        table = VStringView(u"zeldirFileWithPath");
        break;
    case DomType::JsFile:
        table = VStringView(u"jsFileWithPath");
        break;
    case DomType::ZelFile:
        table = VStringView(u"zelFileWithPath");
        break;
    case DomType::ZeltypesFile:
        table = VStringView(u"zeltypesFileWithPath");
        break;
    case DomType::GlobalScope:
        table = VStringView(u"globalScopeWithName");
        break;
    default:
        return Path();
    }
    // For a ZelFile at "/a/Main.zel" the result is the top root, the field zelFileWithPath, the
    // key "/a/Main.zel" and the field currentItem: four components. Kinds without a table return
    // an empty path above.
    return Path::fromRoot(PathRoot::Top)
        .withField(table)
        .withKey(canonicalFilePath)
        .withField(VStringView(u"currentItem"));
}

bool ExternalOwningItem::isValid() const
{
    // The mutex is not recursive, so a caller must not already hold mutex() here or in
    // setIsValid().
    std::lock_guard<std::mutex> lock(mutex());
    return m_isValid;
}

void ExternalOwningItem::setIsValid(bool valid)
{
    std::lock_guard<std::mutex> lock(mutex());
    m_isValid = valid;
}

bool ExternalOwningItem::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    // A false result means the visitor asked to stop and is passed up at once. The visitor
    // receives a function instead of an item, so an item is created only if the visitor calls it.
    if (!OwningItem::iterateDirectSubpaths(self, visitor))
        return false;
    const PathEls::PathComponent filePathC = PathEls::Field(VStringView(u"canonicalFilePath"));
    if (!visitor(filePathC, [&]() { return self.subDataItem(filePathC, m_canonicalFilePath); }))
        return false;
    const PathEls::PathComponent validC = PathEls::Field(VStringView(u"isValid"));
    if (!visitor(validC, [&]() { return self.subDataItem(validC, isValid()); }))
        return false;
    // A null text adds no "code" field; the result is still true because the walk was not stopped.
    if (m_code.isNull())
        return true;
    const PathEls::PathComponent codeC = PathEls::Field(VStringView(u"code"));
    return visitor(codeC, [&]() { return self.subDataItem(codeC, m_code); });
}

bool ExternalOwningItem::iterateSubOwners(const DomItem &self,
                                          FunctionRef<bool(const DomItem &owner)> visitor) const
{
    if (!OwningItem::iterateSubOwners(self, visitor))
        return false;
    // Owners can also sit inside the objects of components, so the walk goes down by sorted key,
    // component and object. Entries that are not a ZelObject are skipped.
    const DomItem components = self.field(u"components");
    for (const VString &k : components.sortedKeys()) {
        for (const DomItem &component : components.key(k).values()) {
            for (const DomItem &obj : component.field(u"objects").values()) {
                if (const ZelObject *o = obj.as<ZelObject>()) {
                    if (!o->iterateSubOwners(obj, visitor))
                        return false;
                }
            }
        }
    }
    return true;
}

GlobalScope::GlobalScope(const VString &name, int derivedFrom, const VDateTime &lastDataUpdateAt)
    : ExternalOwningItem(name, lastDataUpdateAt, canonicalPathFor(kindValue, name), derivedFrom)
{
    setIsValid(true);
}

std::shared_ptr<OwningItem> GlobalScope::doCopy(const DomItem &) const
{
    // The name travels as the file path, and this item's revision becomes the derivedFrom of the
    // copy.
    return std::make_shared<GlobalScope>(canonicalFilePath(), revision(), lastDataUpdateAt());
}

DomItem GlobalScope::field(const DomItem &self, VStringView name) const
{
    if (name == VStringView(u"rootComponent"))
        return self.wrap(PathEls::Field(u"rootComponent"), m_globalComponent);
    return ExternalOwningItem::field(self, name);
}

// ---- ZelFile

ErrorGroups ZelFile::myParsingErrors()
{
    // The same identifiers in the same order as astParseErrors(), so the two lists compare equal.
    static const ErrorGroups groups{ErrorGroup("Dom"), ErrorGroup("ZelFile"),
                                    ErrorGroup("Parsing")};
    return groups;
}

ZelFile::ZelFile(const VString &filePath, const VString &code, const VDateTime &lastDataUpdate,
                 int derivedFrom, RecoveryOption option)
    : ExternalOwningItem(filePath, lastDataUpdate, canonicalPathFor(kindValue, filePath),
                         derivedFrom, code),
      m_engine(std::make_shared<Engine>())
{
    Lexer lexer(m_engine.get());
    // Lexer and parser are linked only through the engine, so the lexer must have its text before
    // parse() runs.
    lexer.setCode(code, 1, true);
    Parser parser(m_engine.get());
    if (option == WithParserRecovery) {
        parser.setRecovery(Parser::RecoveryMode::MissingMemberName, true);
        parser.setRecovery(Parser::RecoveryMode::MissingOperand, true);
    }
    // A failed parse only clears the validity. The diagnostics and the root node are still taken
    // over below.
    setIsValid(parser.parse());
    const Path path = canonicalPath();
    for (const DiagnosticMessage &d : parser.diagnosticMessages())
        addErrorLocal(myParsingErrors().errorMessage(d, path, filePath));
    m_ast = AST::cast<AST::UiProgram>(parser.rootNode());
}

// The copy shares the syntax tree and the engine it was parsed with. If the source already has its
// lazy part, the copy starts with a copy of it; otherwise the copy makes its own on first use. The
// mutex and the atomic flag belong to each object separately.
ZelFile::ZelFile(const ZelFile &o)
    : ExternalOwningItem(o), m_ast(o.m_ast), m_engine(o.m_engine),
      m_semanticScopeHandle(o.m_semanticScopeHandle), m_lazy(o.m_lazy),
      m_lazyMade(o.m_lazy.has_value())
{}

void ZelFile::ensurePopulated() const
{
    // The acquire load pairs with the release store below: a thread that sees true also sees
    // m_lazy completely built, and skips the lock.
    if (!m_lazyMade.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> lock(m_lazyMutex);
        // Checked again under the lock, since another thread may have built the part while this
        // one waited.
        if (!m_lazy) {
            ZelFileLazy l;
            l.fileLocationsTree = FileLocations::createTree(canonicalPath());
            l.astComments = std::make_shared<AstComments>(m_engine);
            m_lazy = std::move(l);
            m_lazyMade.store(true, std::memory_order_release);
        }
    }
    // A document added under semantic analysis is filled when it is first
    // used: resolving its scope runs the environment's type reader, which
    // builds the document into the lazy part made above. A reader on another
    // thread waits here until that fill ends (the thread that runs it reads
    // on: the fill itself reads the part it builds).
    if (m_semanticScopeHandle.mayLoad())
        m_semanticScopeHandle.toStrongRef();
}

ZelFileLazy &ZelFile::lazy() const
{
    ensurePopulated();
    return *m_lazy;
}

const VMultiMap<VString, ZelComponent> &ZelFile::components() const
{
    return lazy().components;
}

VMultiMap<VString, ZelComponent> &ZelFile::components()
{
    return lazy().components;
}

const VList<Pragma> &ZelFile::pragmas() const
{
    return lazy().pragmas;
}

VList<Pragma> &ZelFile::pragmas()
{
    return lazy().pragmas;
}

const VList<Import> &ZelFile::imports() const
{
    return lazy().imports;
}

const ImportScope &ZelFile::importScope() const
{
    return lazy().importScope;
}

const RegionComments &ZelFile::comments() const
{
    return lazy().comments;
}

RegionComments &ZelFile::comments()
{
    return lazy().comments;
}

FileLocations::Tree ZelFile::fileLocationsTree() const
{
    return lazy().fileLocationsTree;
}

std::shared_ptr<AstComments> ZelFile::astComments() const
{
    return lazy().astComments;
}

std::shared_ptr<VZelJSTypeResolver> ZelFile::typeResolver() const
{
    return lazy().typeResolver;
}

void ZelFile::setTypeResolver(const std::shared_ptr<VZelJSTypeResolver> &typeResolver,
                              const std::shared_ptr<VZelJSImporter> &importer,
                              const std::shared_ptr<VZelJSResourceFileMapper> &mapper,
                              const std::shared_ptr<VZelJSLogger> &logger)
{
    ZelFileLazy &l = lazy();
    l.typeResolver = typeResolver;
    l.importer = importer;
    l.resourceFileMapper = mapper;
    l.logger = logger;
}

Path ZelFile::addImport(const Import &i)
{
    ZelFileLazy &l = lazy();
    // Taken before the append, so the returned path points at the new entry: the first import
    // gives index 0.
    const vsizetype idx = l.imports.size();
    l.imports.append(i);
    VList<VString> qualifiers;
    // An id "A.B" gives the qualifiers "A" and "B"; an empty id leaves the list empty.
    if (!i.importId.isEmpty())
        qualifiers = i.importId.split(VChar(u'.'));
    if (i.uri.isModule()) {
        l.importScope.addImport(qualifiers, i.importedPath());
    } else {
        const VString dir = i.uri.absoluteLocalPath(canonicalFilePath());
        // An import whose directory cannot be determined stays in the import list but adds nothing
        // to the scope.
        if (!dir.isEmpty()) {
            l.importScope.addImport(qualifiers, Path::fromRoot(PathRoot::Top)
                                                    .withField(u"zeldirWithPath")
                                                    .withKey(dir)
                                                    .withField(u"currentItem"));
        }
    }
    return Path::fromField(u"imports").withIndex(idx);
}

Path ZelFile::addComponent(const ZelComponent &component, AddOption option, ZelComponent **cPtr)
{
    const VString name = component.name();
    const vsizetype dot = name.indexOf(VChar(u'.'));
    // The key is what follows the first dot: "Main.Inner" is stored under "Inner", while "Main"
    // gets the empty key. writeOut() looks up the main component by that empty key.
    const VString key = dot < 0 ? VString() : VStringView(name).mid(dot + 1).toString();
    return insertUpdatableElementInMultiMap(Path::fromField(u"components"), lazy().components, key,
                                            component, option, cPtr);
}

bool ZelFile::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!ExternalOwningItem::iterateDirectSubpaths(self, visitor))
        return false;
    const ZelFileLazy &l = lazy();
    // The && chain stops at the first part for which the visitor returns false, so the order here
    // is the order of visiting.
    return self.dvWrapField(visitor, u"components", l.components) &&
           self.dvWrapField(visitor, u"pragmas", l.pragmas) &&
           self.dvWrapField(visitor, u"imports", l.imports) &&
           self.dvWrapField(visitor, u"importScope", l.importScope) &&
           self.dvItemField(visitor, u"fileLocationsTree",
                            [&]() {
                                return self.subOwnerItem(PathEls::Field(u"fileLocationsTree"),
                                                         l.fileLocationsTree);
                            }) &&
           self.dvWrapField(visitor, u"comments", l.comments) &&
           self.dvWrapField(visitor, u"astComments", l.astComments);
}

DomItem ZelFile::field(const DomItem &self, VStringView name) const
{
    if (name == VStringView(u"components"))
        return self.wrap(PathEls::Field(u"components"), lazy().components);
    return DomBase::field(self, name);
}

std::shared_ptr<OwningItem> ZelFile::doCopy(const DomItem &) const
{
    return std::make_shared<ZelFile>(*this);
}

void ZelFile::writeOut(const DomItem &self, OutWriter &ow) const
{
    ensurePopulated();
    // A document indents its own lines, whatever line writer it goes to.
    ow.autoIndent = true;
    for (const DomItem &p : self.field(u"pragmas").values())
        p.writeOut(ow);
    VList<DomItem> imports = self.field(u"imports").values();
    // Only the local list is sorted, so the document keeps its own order. The stable sort leaves
    // imports with equal uri in their source order.
    if (ow.lineWriter.options().sortImports) {
        std::stable_sort(imports.begin(), imports.end(), [](const DomItem &a, const DomItem &b) {
            return a.field(u"uri").value().toString() < b.field(u"uri").value().toString();
        });
    }
    for (const DomItem &i : imports)
        i.writeOut(ow);
    ow.lineWriter.ensureNewline(2, LineWriter::TextAddType::Spacing);
    // Only the first component under the empty key is written from here, not those stored under a
    // name.
    self.field(u"components").key(VString()).index(0).writeOut(ow);
}

void ZelFile::addError(const DomItem &self, ErrorMessage &&msg)
{
    // A document no environment holds has nothing to hand the message to:
    // it keeps it itself rather than lose it.
    const DomItem container = self.containingObject();
    // A container that belongs to this same document is no outside holder, so the message is kept
    // locally in that case too.
    if (container && container.owningItemPtr().get() != this)
        container.addError(std::move(msg));
    else
        addErrorLocal(std::move(msg));
}

} // namespace Dom
} // namespace VZelJS
