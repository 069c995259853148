/*
 * Turns import requests into name-to-scope tables, for modules, directories, scripts and the
 * builtin types. A module request goes from URI to folder, then to its zeldir, which leads to
 * native types read from type descriptions and to documents. Documents get deferred handles whose
 * fill operation parses the file later, while native types are read at once and linked to each
 * other by internal name. The caches for files, modules, scripts, builtins and native types share
 * one mutex, as does the list of pending warnings. Public methods call each other while holding
 * that mutex, so the same thread must be able to lock it again.
 */
#include "vyr/zelcompiler/vzeljsimporter.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vregularfile.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"
#include "vyr/zelcompiler/vzeldirparser.h"
#include "vyr/zelcompiler/vzeljsimportvisitor.h"
#include "vyr/zelcompiler/vzeljslogger.h"
#include "vyr/zelcompiler/vzeljsresourcefilemapper.h"
#include "vyr/zelcompiler/vzeljstypedescriptionreader.h"
#include "vyr/zelcompiler/vzeljsutils.h"

#include <algorithm>
#include <filesystem>

using namespace Vyr::StringLiterals;

namespace {

// Goes in front of internal names in the result tables, so a type whose internal name is "Item" is
// stored as "$internal$.Item" and does not take the place of an export called "Item".
const VString internalPrefix = u"$internal$."_s;

// A file of a document's folder, a script or a module's files: anything a
// checked-out folder holds, so read by the bounded rule. `why` tells what
// failed, after the path: ": Not a regular file".
bool readText(const VString &path, VString *text, VString *why = nullptr)
{
    VRegularFile::Failure failure;
    if (VRegularFile::readText(path, text, &failure))
        return true;
    if (why)
        *why = u": "_s + failure.text;
    return false;
}

// Uses the non-throwing overload, so a path that cannot be examined counts as no file. Links are
// followed: a link to a regular file passes.
bool isFile(const VString &path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path.toStdString(), error);
}

// Whether anything, even a dangling link, has that name.
bool isPresent(const VString &path)
{
    // symlink_status() looks at the link itself, not its target, which is why a dangling link
    // counts as present. An error other than "not found", such as denied access, also counts as
    // present.
    std::error_code error;
    return std::filesystem::symlink_status(path.toStdString(), error).type() !=
           std::filesystem::file_type::not_found;
}

// The names of the entries of `directory` (files or folders), sorted.
VStringList entries(const VString &directory, bool folders)
{
    VStringList names;
    std::error_code error;
    std::filesystem::directory_iterator it(directory.toStdString(), error);
    // A folder that is missing or cannot be opened gives an empty list, not an error; callers go
    // through import paths that need not contain the folder asked for.
    if (error)
        return names;
    for (const auto &entry : it) {
        std::error_code kindError;
        // Links are followed here, so a link to a folder is listed with the folders. An entry
        // whose kind cannot be found out gives false and is listed with the files.
        const bool isFolder = entry.is_directory(kindError);
        if (isFolder == folders)
            names << VString::fromUtf8(entry.path().filename().string());
    }
    // The file system returns entries in no fixed order. Sorting makes the order in which type
    // descriptions are read, and so which of two equal internal names wins, the same on each run.
    std::sort(names.begin(), names.end());
    return names;
}

// The major of a module folder's name: -1 for "<last>", N for "<last>.N",
// -2 when the name is neither.
int folderMajor(const VString &folderName, const VString &lastPart)
{
    // With "Controls" as the last part, "Controls" gives -1, "Controls.2" gives 2, and
    // "Controls.2.1" and "ControlsExtra" give -2. The order -2 < -1 < 0 matters: moduleDirectory()
    // compares these values to prefer versioned folders over the unversioned one.
    if (folderName == lastPart)
        return -1;
    if (!folderName.startsWith(lastPart + u'.'))
        return -2;
    const VString digits = folderName.mid(lastPart.size() + 1);
    // At most three digits are accepted, which keeps the number far from integer overflow.
    if (digits.isEmpty() || digits.size() > 3)
        return -2;
    for (VChar c : digits) {
        if (!c.isDigit())
            return -2;
    }
    return digits.toInt();
}

VString joinPath(const VString &folder, const VString &name)
{
    // Cleaning folds "." and ".." parts, so two zeldir lines that spell one file differently give
    // the same string; readModule() groups documents by that string.
    return VDir::cleanPath(folder + u'/' + name);
}

VString prefixed(const VString &prefix, const VString &name)
{
    // Prefix "Q" and name "Item" give "Q.Item"; without a prefix the name stays as it is, with no
    // leading dot.
    return prefix.isEmpty() ? name : prefix + u'.' + name;
}

} // namespace

namespace VZelJS {

// Names already present win over those of `other`. importModule() depends on this: it enters a
// module's own types first, so modules imported along can only add names.
void ContextualTypes::addTypes(const ContextualTypes &other)
{
    for (auto it = other.m_types.cbegin(); it != other.m_types.cend(); ++it) {
        if (!m_types.contains(it.key()))
            m_types.insert(it.key(), it.value());
    }
}

} // namespace VZelJS

// One module as read from its folder.
struct VZelJSImporter::Module
{
    VString uri;
    VString directory;
    // Every native type with all its exports.
    VList<VZelJS::ExportedScope> scopes;
    // Every document with all its exports; its handle comes from importFile()
    // on each import, so the module does not own the document's loader.
    struct Document
    {
        // The path after any mapping to a source file, as handed to importFile().
        VString file;
        bool singleton = false;
        // Stays empty for a document that the zeldir lists only as internal. Such a document is
        // still kept, so that importModule() can enter it under its internal name.
        VList<VZelJS::Export> exports;
    };
    VList<Document> documents;
    // The zeldir's "import" lines.
    VList<VZelDirParser::Import> imports;
};

namespace {

// The default fill operation: reads the document and builds its scopes with
// an import visitor whose logger stays silent; the parser's and the visitor's
// findings are the fill's problems.
VList<VZelJS::DiagnosticMessage> fillFromDocument(VZelJSImporter *importer, const VString &filePath,
                                                  const std::shared_ptr<VZelJSScope> &scope)
{
    VString code;
    VString why;
    if (!readText(filePath, &code, &why)) {
        // The scope gets its name, path and composite flag even when the file cannot be read, so
        // users of the handle still find a document scope, just one without content.
        VZelJSImporter::describeDocument(scope, filePath);
        VList<VZelJS::DiagnosticMessage> problems{VZelJS::DiagnosticMessage(
            VtWarningMsg, {}, u"Could not read file \"" + filePath + u'"' + why)};
        if (importer)
            importer->addWarnings(problems);
        return problems;
    }
    return VZelJSImporter::fillFromText(importer, filePath, code, scope);
}

} // namespace

// Resolves a dotted name to an inline component of an imported document. The split is at the last
// dot, so "Q.Button.Label" looks up "Q.Button" in `types`, prefix included, and then searches that
// type's children for "Label". Null means no such component.
VZelJSScope::ConstPtr
VZelJSImporter::qualifiedInlineComponent(const VHash<VString, VZelJS::ImportedScope> &types,
                                         const VString &name)
{
    const vsizetype dot = name.lastIndexOf(u'.');
    // Covers both a name without a dot (-1) and one that starts with a dot (0), which has no outer
    // type to look up.
    if (dot <= 0)
        return nullptr;
    const auto outer = types.constFind(name.left(dot));
    if (outer == types.cend())
        return nullptr;
    const VZelJSScope::ConstPtr type = outer.value().scope;
    if (!type || !type->isComposite())
        return nullptr;
    const VString inner = name.mid(dot + 1);
    for (const VZelJSScope::Ptr &child : type->childScopes()) {
        if (child->isInlineComponent() && child->inlineComponentName() == inner)
            return child;
    }
    return nullptr;
}

// Sets what is known of a document from its path alone. The composite flag also keeps
// resolveNativeTypes() away from the scope, since that handles native types only.
void VZelJSImporter::describeDocument(const std::shared_ptr<VZelJSScope> &scope,
                                      const VString &filePath)
{
    scope->setScopeType(VZelJSScope::ZELScope);
    scope->setInternalName(VFileInfo(filePath).baseName());
    scope->setFilePath(filePath);
    scope->setIsComposite(true);
    scope->setIsFileRootComponent(true);
}

// Fills the given scope in place, so handles that already point to it see the content. `importer`
// may be null: then there is no resource mapper and the problems are only returned. With an
// importer they are returned and also added to its pending warnings.
VList<VZelJS::DiagnosticMessage>
VZelJSImporter::fillFromText(VZelJSImporter *importer, const VString &filePath, const VString &code,
                             const std::shared_ptr<VZelJSScope> &scope)
{
    VList<VZelJS::DiagnosticMessage> problems;
    describeDocument(scope, filePath);
    VZelJS::Engine engine;
    VZelJS::Lexer lexer(&engine);
    // Documents pass true as the last argument and importScript() passes false, because the two
    // are lexed by different rules. Line numbers start at 1.
    lexer.setCode(code, 1, true);
    VZelJS::Parser parser(&engine);
    parser.parse();
    problems << parser.diagnosticMessages();
    // Without a tree only the parser's messages are returned, and the scope keeps just what
    // describeDocument() set.
    if (VZelJS::AST::UiProgram *program = parser.ast()) {
        VZelJSLogger logger;
        logger.setFilePath(filePath);
        logger.setCode(code);
        // A silent logger still collects messages; they are copied into `problems` below, so the
        // caller decides what is shown.
        logger.setSilent(true);
        VZelJSImportVisitor visitor(
            scope, importer, &logger,
            VZelJSImportVisitor::implicitImportDirectory(
                filePath, importer ? importer->resourceFileMapper() : nullptr));
        program->accept(&visitor);
        for (const VZelJS::LoggerMessage &message : logger.messages())
            problems << VZelJS::DiagnosticMessage(message.type, message.loc, message.message);
    }
    if (importer)
        importer->addWarnings(problems);
    return problems;
}

namespace {

// The top-level functions of a script become methods of its scope; its
// top-level functions and variables are its JavaScript names.
void declareScriptNames(const VZelJSScope::Ptr &scope, VZelJS::AST::StatementList *statements)
{
    using namespace VZelJS::AST;
    for (StatementList *it = statements; it; it = it->next) {
        Node *statement = it->statement;
        // An exported declaration is unwrapped first, so "export function f() {}" is declared just
        // like "function f() {}".
        if (auto *exported = cast<ExportDeclaration>(statement))
            statement = exported->declaration;
        VZelJSScope::JavaScriptIdentifier identifier;
        if (auto *function = cast<FunctionDeclaration>(statement)) {
            VZelJSMetaMethod method(VString(function->name));
            for (FormalParameterList *formal = function->formals; formal; formal = formal->next) {
                if (formal->element)
                    method.addParameter(
                        VZelJSMetaParameter(VString(formal->element->bindingIdentifier), {}));
            }
            method.setSourceLocation(function->firstSourceLocation());
            scope->addOwnMethod(method);
            identifier.location = function->identifierToken();
            scope->insertJSIdentifier(VString(function->name), identifier);
        } else if (auto *variables = cast<VariableStatement>(statement)) {
            for (VariableDeclarationList *d = variables->declarations; d; d = d->next) {
                // A destructuring pattern such as "const {a} = x" has no single name to enter, so
                // it is passed over.
                if (!d->declaration || d->declaration->bindingIdentifier.isEmpty())
                    continue;
                // "var" is function scoped, "let" and "const" are lexically scoped. The same
                // `identifier` serves each name of the statement, so kind, constness and location
                // are all set anew: "const a = 1, b = 2" gives two constant lexical names with
                // their own locations.
                identifier.kind = d->declaration->scope == VariableScope::Var
                                      ? VZelJSScope::JavaScriptIdentifier::FunctionScoped
                                      : VZelJSScope::JavaScriptIdentifier::LexicalScoped;
                identifier.isConst = d->declaration->scope == VariableScope::Const;
                identifier.location = d->declaration->identifierToken;
                scope->insertJSIdentifier(VString(d->declaration->bindingIdentifier), identifier);
            }
        }
    }
}

} // namespace

VZelJSImporter::VZelJSImporter(const VStringList &importPaths, VZelJSResourceFileMapper *mapper,
                               int flags)
    : m_importPaths(importPaths), m_mapper(mapper), m_flags(flags), m_fill(fillFromDocument)
{}

VZelJSImporter::~VZelJSImporter() = default;

VStringList VZelJSImporter::importPaths() const
{
    std::lock_guard lock(m_mutex);
    return m_importPaths;
}

void VZelJSImporter::setImportPaths(const VStringList &paths)
{
    std::lock_guard lock(m_mutex);
    // Modules and builtins were found through the old paths, so a change drops them, including
    // remembered failures. Files and scripts are keyed by their own path and stay cached. Setting
    // the same paths again costs nothing.
    if (paths == m_importPaths)
        return;
    m_importPaths = paths;
    m_modules.clear();
    m_builtins.reset();
}

// Takes effect for scopes that newFileScope() makes from now on, as each factory is given the
// operation when its handle is created.
void VZelJSImporter::setFillOperation(VDeferredFactory<VZelJSScope>::Fill fill)
{
    std::lock_guard lock(m_mutex);
    m_fill = std::move(fill);
}

std::shared_ptr<VZelJSImporter> VZelJSImporter::sharedSelf()
{
    if (auto self = weak_from_this().lock())
        return self;
    // Not owned by a shared pointer: the handles must not outlive the importer.
    return std::shared_ptr<VZelJSImporter>(std::shared_ptr<void>(), this);
}

// Gives the shared scope of a document. `m_files` holds weak pointers only, so two imports share
// one scope as long as somebody keeps a handle; after that the next import makes a new one. The
// cleaned path is the key, so "a/../b.zel" and "b.zel" are one file.
VZelJSScopeHandle VZelJSImporter::importFile(const VString &path)
{
    std::lock_guard lock(m_mutex);
    const VString cleaned = VDir::cleanPath(path);
    if (const auto it = m_files.constFind(cleaned); it != m_files.cend()) {
        if (VZelJSScopeHandle held = it.value().toStrongRef(); held.data())
            return held;
    }
    return newFileScope(cleaned);
}

// Skips the lookup and replaces the cache entry. Later importFile() calls get the new scope, while
// handles given out earlier keep the old one.
VZelJSScopeHandle VZelJSImporter::importFileAfresh(const VString &path)
{
    std::lock_guard lock(m_mutex);
    return newFileScope(VDir::cleanPath(path));
}

// The caller must hold the mutex, since `m_files` is changed here. Name, path and composite flag
// are set before the handle exists, so they do not depend on the file having been read.
VZelJSScopeHandle VZelJSImporter::newFileScope(const VString &cleaned)
{
    auto scope = VZelJSScope::create();
    scope->setInternalName(VFileInfo(cleaned).baseName());
    scope->setFilePath(cleaned);
    scope->setIsComposite(true);
    VZelJSScopeHandle handle(scope, VDeferredFactory<VZelJSScope>(sharedSelf(), cleaned, m_fill));
    m_files.insert(cleaned, VDeferredWeakPointer<VZelJSScope>(handle));
    return handle;
}

// Takes no lock itself; its callers already hold the mutex.
void VZelJSImporter::warn(const VString &text)
{
    m_warnings << VZelJS::DiagnosticMessage(VtWarningMsg, {}, text);
}

// Locks for itself because a deferred fill can report its problems outside an import call.
void VZelJSImporter::addWarnings(const VList<VZelJS::DiagnosticMessage> &problems)
{
    std::lock_guard lock(m_mutex);
    m_warnings << problems;
}

VList<VZelJS::DiagnosticMessage> VZelJSImporter::takeWarnings()
{
    std::lock_guard lock(m_mutex);
    // Hands over the list and leaves an empty one behind, so each warning is delivered once.
    return std::exchange(m_warnings, {});
}

VStringList VZelJSImporter::moduleFailureMessages(const VString &uri)
{
    return {u"Warnings occurred while importing module \"" + uri + u"\":",
            u"Failed to import " + uri + u". Are your import paths set up properly?"};
}

// Finds the folder of a module that holds a zeldir file. For "A.B" with major 2 it tries "A/B.2"
// under each import path in order, then "A/B". Without a major it takes the highest version found,
// so of "B", "B.1" and "B.2" the last is chosen. An empty result means not found.
VString VZelJSImporter::moduleDirectory(const VString &uri, int major) const
{
    const VStringList parts = uri.split(u'.');
    for (const VString &part : parts) {
        // Parts are names: nothing that climbs out of the import paths.
        if (part.isEmpty() || part.contains(u'/') || part.contains(u'\\'))
            return {};
    }
    const VString last = parts.last();
    VString parent;
    for (vsizetype i = 0; i + 1 < parts.size(); ++i)
        parent += (i ? u"/"_s : VString()) + parts.at(i);
    VString best;
    int bestMajor = -2;
    for (const VString &importPath : m_importPaths) {
        const VString folder = parent.isEmpty() ? importPath : importPath + u'/' + parent;
        if (major >= 0) {
            const VString candidate = folder + u'/' + last + u'.' + VString::number(major);
            if (isFile(candidate + u"/zeldir"_s))
                return VDir::cleanPath(candidate);
            continue;
        }
        for (const VString &name : entries(folder, true)) {
            const int found = folderMajor(name, last);
            // The comparison is strict, so for equal majors the earlier import path wins. The file
            // check comes second and touches the disk only for a folder that would win; a folder
            // without a zeldir never does.
            if (found > bestMajor && isFile(folder + u'/' + name + u"/zeldir"_s)) {
                bestMajor = found;
                best = VDir::cleanPath(folder + u'/' + name);
            }
        }
    }
    if (major < 0)
        return best;
    // No folder of that major: the first unversioned one.
    for (const VString &importPath : m_importPaths) {
        const VString candidate =
            (parent.isEmpty() ? importPath : importPath + u'/' + parent) + u'/' + last;
        if (isFile(candidate + u"/zeldir"_s))
            return VDir::cleanPath(candidate);
    }
    return best;
}

// Adds the native types of one description to `module` and registers them by internal name. The
// caller resolves only after reading all its descriptions, so types may refer to each other in
// whatever order and file they appear.
void VZelJSImporter::readDescription(const VString &file, Module *module)
{
    VString text;
    VString why;
    if (!readText(file, &text, &why)) {
        warn(u"Could not read type description \"" + file + u'"' + why);
        return;
    }
    VZelJSTypeDescriptionReader reader(file, text);
    VList<VZelJS::ExportedScope> scopes;
    VStringList dependencies;
    // An error is only a warning: whatever scopes the reader has delivered by then are still
    // registered and exported.
    if (!reader(&scopes, &dependencies))
        warn(reader.errorMessage());
    for (const auto &exported : scopes) {
        if (!exported.scope.data()->internalName().isEmpty())
            m_nativeTypes.insert(exported.scope.data()->internalName(), exported.scope);
    }
    module->scopes << scopes;
}

// Links the base, attached and extension types and the property types of
// native types to the types known by internal name.
void VZelJSImporter::resolveNativeTypes(const VList<VZelJS::ExportedScope> &scopes)
{
    // An unknown name gives an empty handle, not an error. The link stays unset and a later call
    // can fill it, once another module has registered the type.
    auto lookup = [this](const VString &name) -> VZelJSScopeConstHandle {
        return name.isEmpty() ? VZelJSScopeConstHandle() : m_nativeTypes.value(name);
    };
    for (const auto &exported : scopes) {
        auto scope = std::const_pointer_cast<VZelJSScope>(exported.scope.data());
        if (!scope || scope->isComposite())
            continue;
        // Here and below only missing links are filled. This makes it possible to run the function
        // again on the same scopes, as importModule() does after the modules imported along have
        // been read.
        if (!scope->baseTypeHandle().data())
            scope->setBaseType(lookup(scope->baseTypeName()));
        if (!scope->ownAttachedType())
            scope->setOwnAttachedType(lookup(scope->ownAttachedTypeName()));
        if (!scope->ownExtensionType().scope)
            scope->setExtensionType(lookup(scope->extensionTypeName()));
        // Works on a copy of the table, because insertPropertyIdentifier() changes the scope's own
        // table during the loop.
        auto properties = scope->ownProperties();
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            VZelJSMetaProperty property = it.value();
            if (!property.type().data() && !property.typeName().isEmpty()) {
                property.setType(lookup(property.typeName()));
                scope->insertPropertyIdentifier(property);
            }
        }
        // Signals and methods: their result and parameter types, set in the
        // method table of this scope, which the importer owns (made mutable
        // above).
        auto &methods = const_cast<VMultiMap<VString, VZelJSMetaMethod> &>(scope->ownMethods());
        for (auto it = methods.begin(); it != methods.end(); ++it) {
            VZelJSMetaMethod &method = it.value();
            if (!method.returnType().data() && !method.returnTypeName().isEmpty()) {
                method.setReturnType(lookup(method.returnTypeName()));
            }
            VList<VZelJSMetaParameter> parameters = method.parameters();
            for (VZelJSMetaParameter &parameter : parameters) {
                if (!parameter.type().data() && !parameter.typeName().isEmpty()) {
                    parameter.setType(lookup(parameter.typeName()));
                }
            }
            method.setParameters(parameters);
        }
    }
}

// Reads a module folder once per URI and major; "A.B" without a major has the key "A.B@-1". The
// caller must hold the mutex. Null means that no folder was found.
std::shared_ptr<VZelJSImporter::Module> VZelJSImporter::readModule(const VString &uri, int major)
{
    const VString key = uri + u'@' + VString::number(major);
    if (const auto it = m_modules.constFind(key); it != m_modules.cend())
        return it.value();
    const VString directory = moduleDirectory(uri, major);
    if (directory.isEmpty()) {
        // Failure is cached as a null entry, which constFind() tells apart from no entry. The
        // folders are not searched again until the import paths change, though importModule()
        // warns on each request.
        m_modules.insert(key, nullptr);
        return nullptr;
    }
    auto module = std::make_shared<Module>();
    module->uri = uri;
    module->directory = directory;
    m_modules.insert(key, module);

    VString text;
    VString why;
    if (!readText(directory + u"/zeldir"_s, &text, &why))
        warn(u"Could not read file \"" + directory + u"/zeldir\""_s + why);
    VZelDirParser zeldir;
    if (!zeldir.parse(text)) {
        for (const auto &error : zeldir.errors(directory + u"/zeldir"_s))
            m_warnings << VZelJS::DiagnosticMessage(VtWarningMsg, error.loc, error.message);
    }
    module->imports = zeldir.imports();
    VStringList descriptions;
    for (const VString &typeInfo : zeldir.typeInfos())
        descriptions << joinPath(directory, typeInfo);
    // Description files named in the zeldir are used exclusively; only when it names none are the
    // folder's own ".zeltypes" files taken, in sorted order.
    if (zeldir.typeInfos().isEmpty()) {
        for (const VString &name : entries(directory, false)) {
            if (name.endsWith(u".zeltypes"_s))
                descriptions << directory + u'/' + name;
        }
    }
    for (const VString &file : descriptions)
        readDescription(file, module.get());
    resolveNativeTypes(module->scopes);

    // Document exports: one scope per file, every export of it listed.
    VHash<VString, vsizetype> byFile;
    // A preferred resource folder the mapper knows gives the documents' sources.
    const VString preferred = zeldir.preferredPath();
    // The preferred path counts only as a resource path with a filled mapper. mid(1) then drops
    // the colon, so ":/a/b" and "C.zel" are looked up as "/a/b/C.zel". If the mapper has no such
    // file, the path in the module folder is used.
    const bool usePreferred = preferred.startsWith(u":/"_s) && m_mapper && !m_mapper->isEmpty();
    for (const auto &component : zeldir.components()) {
        VString file;
        if (usePreferred) {
            file = m_mapper->fileForResource(
                VDir::cleanPath(preferred.mid(1) + u'/' + component.fileName));
        }
        if (file.isEmpty()) {
            file = VZelJSUtils::zelSourcePathFromBuildPath(m_mapper,
                                                           joinPath(directory, component.fileName));
        }
        VZelJS::Export exported;
        exported.package = uri;
        exported.type = component.typeName;
        // Versions are cut to 254, because 255 marks an absent part: a major of 300 becomes 254. A
        // missing major stays absent, while a missing minor counts as 0.
        if (component.version.hasMajor())
            exported.version.major = std::uint8_t(std::min(component.version.major, 254));
        exported.version.minor =
            std::uint8_t(component.version.hasMinor() ? std::min(component.version.minor, 254) : 0);
        if (component.internal)
            exported.type.clear();
        // Several zeldir lines may name one file, for example one per version. They become one
        // document with several exports, and a singleton mark on one line holds for the whole
        // file.
        vsizetype index = byFile.value(file, -1);
        if (index < 0) {
            index = module->documents.size();
            byFile.insert(file, index);
            module->documents << Module::Document{file, false, {}};
        }
        module->documents[index].singleton |= component.singleton;
        if (!exported.type.isEmpty())
            module->documents[index].exports << exported;
    }
    return module;
}

// Builds the table of names one module request makes visible. Own exports are chosen by version,
// then the modules named in the zeldir are imported with the same prefix and fill only the names
// still free.
VZelJS::ContextualTypes VZelJSImporter::importModule(const VString &uri, const VString &prefix,
                                                     VZelJS::TypeVersion version)
{
    std::lock_guard lock(m_mutex);
    VZelJS::ContextualTypes result(VZelJS::ContextualTypes::ZEL);
    // The version is part of the key, so only the same module at the same version counts as a
    // cycle. For version 2.5 the key ends in "@517", from 2 * 256 + 5.
    const VString progressKey = uri + u'@' + VString::number(version.encoded());
    if (m_modulesInProgress.contains(progressKey))
        return result; // an import cycle: the outer import brings the types
    const auto module = readModule(uri, version.hasMajor() ? version.major : -1);
    if (!module) {
        for (const VString &text : moduleFailureMessages(uri))
            warn(text);
        return result;
    }
    m_modulesInProgress << progressKey;

    // Per exported name, the highest version visible for the request.
    VList<VZelJS::ExportedScope> scopes = module->scopes;
    for (const auto &document : module->documents) {
        VZelJSScopeHandle handle = importFile(document.file);
        if (document.singleton)
            handle.data()->setIsSingleton(true);
        scopes << VZelJS::ExportedScope{handle, document.exports};
    }
    VHash<VString, VZelJS::ImportedScope> chosen;
    for (const auto &exported : scopes) {
        for (const auto &e : exported.exports) {
            if (e.package != uri && !e.package.isEmpty())
                continue;
            // An absent part, in the request or in the export, matches everything. For a request
            // of 2.3, exports 2.0 and 2.3 pass, 2.5 fails on the minor and 3.0 on the major.
            if (version.hasMajor() && e.version.hasMajor() && e.version.major != version.major)
                continue;
            if (version.hasMinor() && e.version.hasMinor() && e.version.minor > version.minor)
                continue;
            const auto it = chosen.constFind(e.type);
            // Between 2.0 (512) and 2.3 (515) the latter wins. On a tie the later entry replaces
            // the earlier, and documents come after native types. An export without a major
            // encodes to at least 65280 and so beats any with one, whose highest value is 65279.
            if (it != chosen.cend() && it.value().revision.encoded() > e.version.encoded())
                continue;
            chosen.insert(e.type, {exported.scope, e.version});
        }
        // Entered whatever the requested version, even for a type without a matching export, so
        // that types can still be reached by internal name.
        const VString internal = exported.scope.data()->internalName();
        if (!internal.isEmpty())
            result.setType(prefixed(prefix, internalPrefix + internal), {exported.scope, {}});
    }
    for (auto it = chosen.cbegin(); it != chosen.cend(); ++it)
        result.setType(prefixed(prefix, it.key()), it.value());

    for (const auto &import : module->imports) {
        VZelJS::TypeVersion along;
        // An "auto" import follows the major of this request and leaves the minor open, which
        // selects the highest minor. Other imports use the version on their zeldir line, or none.
        if (import.isAuto) {
            along.major = version.major;
        } else if (import.version.hasMajor()) {
            along.major = std::uint8_t(std::min(import.version.major, 254));
            if (import.version.hasMinor())
                along.minor = std::uint8_t(std::min(import.version.minor, 254));
        }
        result.addTypes(importModule(import.module, prefix, along));
    }
    // Bases and attached types may live in the modules imported along.
    resolveNativeTypes(module->scopes);
    // Removed only after the nested imports, since they are what the entry guards against; from
    // here on the module can be imported again.
    m_modulesInProgress.removeAll(progressKey);
    return result;
}

VZelJS::ContextualTypes VZelJSImporter::importModule(const VString &uri, const VString &prefix,
                                                     VZelJS::TypeVersion version,
                                                     VList<VZelJS::DiagnosticMessage> *problems)
{
    std::lock_guard lock(m_mutex);
    // Warnings from this position on belong to this call, because the mutex is held throughout.
    // They are moved to `problems` and cut from the pending list, so they are not reported twice.
    // With null `problems` they stay pending.
    const vsizetype before = m_warnings.size();
    VZelJS::ContextualTypes result = importModule(uri, prefix, version);
    if (problems) {
        for (vsizetype i = before; i < m_warnings.size(); ++i)
            problems->append(m_warnings.at(i));
        m_warnings.resize(before);
    }
    return result;
}

// Reads a script once and keeps its scope for the importer's lifetime. The scope is cached before
// reading, so an unreadable script stays an empty scope and its problems are reported only to the
// first import. Without a qualifier the script is still read, but the result has no names.
VZelJS::ContextualTypes VZelJSImporter::importScript(const VString &path, const VString &qualifier,
                                                     VList<VZelJS::DiagnosticMessage> *problems)
{
    std::lock_guard lock(m_mutex);
    VZelJS::ContextualTypes result(VZelJS::ContextualTypes::ZEL);
    const VString cleaned = VDir::cleanPath(path);
    VZelJSScope::Ptr scope = m_scripts.value(cleaned);
    if (!scope) {
        scope = VZelJSScope::create(VZelJSScope::JSFunctionScope);
        scope->setInternalName(VFileInfo(cleaned).baseName());
        scope->setFilePath(cleaned);
        scope->setBaseTypeName(u"script"_s);
        m_scripts.insert(cleaned, scope);
        VString code;
        VList<VZelJS::DiagnosticMessage> found;
        VString why;
        if (!readText(cleaned, &code, &why)) {
            found << VZelJS::DiagnosticMessage(VtWarningMsg, {},
                                               u"Could not read file \"" + cleaned + u'"' + why);
        } else {
            VZelJS::Engine engine;
            VZelJS::Lexer lexer(&engine);
            lexer.setCode(code, 1, false);
            VZelJS::Parser parser(&engine);
            // Only ".mjs" files are parsed as modules. The two ways give different root nodes,
            // Program and ESModule, hence the two casts below; with neither, `statements` stays
            // null and nothing is declared.
            const bool module = cleaned.endsWith(u".mjs"_s);
            module ? parser.parseModule() : parser.parseScript();
            found << parser.diagnosticMessages();
            VZelJS::AST::StatementList *statements = nullptr;
            if (auto *program = VZelJS::AST::cast<VZelJS::AST::Program>(parser.rootNode()))
                statements = program->statements;
            else if (auto *esModule = VZelJS::AST::cast<VZelJS::AST::ESModule>(parser.rootNode()))
                statements = esModule->body;
            declareScriptNames(scope, statements);
        }
        if (problems)
            *problems << found;
        else
            m_warnings << found;
    }
    if (!qualifier.isEmpty())
        result.setType(qualifier, {VZelJSScopeConstHandle(scope), {}});
    return result;
}

VZelJS::ContextualTypes VZelJSImporter::importDirectory(const VString &directory,
                                                        const VString &prefix)
{
    std::lock_guard lock(m_mutex);
    VZelJS::ContextualTypes result(VZelJS::ContextualTypes::ZEL);
    const VString folder = VDir::cleanPath(directory);
    for (const VString &name : entries(folder, false)) {
        // A document is a type only if its file name starts with a capital: "Button.zel" gives
        // "Button", "helper.zel" is passed over unless the zeldir names it.
        if (!name.endsWith(u".zel"_s) || name.isEmpty() || !name.at(0).isUpper())
            continue;
        const VString file =
            VZelJSUtils::zelSourcePathFromBuildPath(m_mapper, folder + u'/' + name);
        result.setType(prefixed(prefix, VFileInfo(name).baseName()), {importFile(file), {}});
    }
    VString text;
    VString why;
    const bool hasZeldir = readText(folder + u"/zeldir"_s, &text, &why);
    // A folder without one is usual; one that is there but is no readable
    // regular file is told.
    if (!hasZeldir && isPresent(folder + u"/zeldir"_s))
        warn(u"Could not read file \"" + folder + u"/zeldir\""_s + why);
    if (hasZeldir) {
        VZelDirParser zeldir;
        zeldir.parse(text);
        for (const auto &component : zeldir.components()) {
            if (component.internal)
                continue;
            const VString file = VZelJSUtils::zelSourcePathFromBuildPath(
                m_mapper, joinPath(folder, component.fileName));
            VZelJSScopeHandle handle = importFile(file);
            if (component.singleton)
                handle.data()->setIsSingleton(true);
            result.setType(prefixed(prefix, component.typeName), {handle, {}});
        }
        // The native types the folder's type descriptions name belong to it
        // as well; each description is read once.
        if (!zeldir.typeInfos().isEmpty()) {
            // Shares the module cache, but the "@folder" ending cannot match a readModule() key,
            // which ends in a number.
            const VString key = folder + u"@folder"_s;
            std::shared_ptr<Module> module = m_modules.value(key);
            if (!module) {
                module = std::make_shared<Module>();
                module->directory = folder;
                m_modules.insert(key, module);
                for (const VString &typeInfo : zeldir.typeInfos())
                    readDescription(joinPath(folder, typeInfo), module.get());
                resolveNativeTypes(module->scopes);
            }
            for (const auto &exported : module->scopes) {
                for (const auto &e : exported.exports) {
                    // Native types only fill free names: a document of the same name wins, and of
                    // several exports of one name the first is taken. No version is compared, as a
                    // directory import has none.
                    if (!e.type.isEmpty() && !result.hasType(prefixed(prefix, e.type)))
                        result.setType(prefixed(prefix, e.type), {exported.scope, e.version});
                }
            }
        }
    }
    return result;
}

// Uses the first import path that has the builtin description and ignores the rest. The result is
// cached even when no path has one, until the import paths change. Reading also registers the
// types by internal name, so modules resolved later can link to them.
VZelJS::ContextualTypes VZelJSImporter::importBuiltins()
{
    std::lock_guard lock(m_mutex);
    if (m_builtins)
        return *m_builtins;
    VZelJS::ContextualTypes result(VZelJS::ContextualTypes::INTERNAL);
    for (const VString &importPath : m_importPaths) {
        const VString file = importPath + u"/ZEL/plugins.zeltypes"_s;
        if (!isFile(file))
            continue;
        Module module;
        readDescription(file, &module);
        resolveNativeTypes(module.scopes);
        for (const auto &exported : module.scopes) {
            for (const auto &e : exported.exports)
                result.setType(e.type, {exported.scope, e.version});
            const VString internal = exported.scope.data()->internalName();
            if (!internal.isEmpty())
                result.setType(internalPrefix + internal, {exported.scope, {}});
        }
        break;
    }
    m_builtins = result;
    return result;
}
