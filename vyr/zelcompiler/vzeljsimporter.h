#pragma once

// VZelJSImporter: finds and reads the types a document can name.
//
// Modules are searched below the import paths, in order: the URI A.B.C is the
// folder "A/B/C.<major>" or "A/B/C" holding a "zeldir". With a requested major
// the versioned folders of all paths come before the unversioned ones; without
// one the highest versioned major across all paths wins, and an unversioned
// folder counts only when no versioned one exists. Folder names match exactly
// ("C" or "C.<digits>"), so a "C.orig" folder is never a module. A module's
// types are its zeldir's document exports plus every type of its type
// descriptions; its "import" lines are imported along.
//
// Documents are read on first use: importFile() hands out one deferred scope
// per cleaned path (while any is held), filled by the fill operation (by default: parse the
// document and describe its root object).
//
// Failures are kept as warnings (see takeWarnings()); a module that cannot be
// found gives, in order, "Warnings occurred while importing module "<uri>":"
// and "Failed to import <uri>. Are your import paths set up properly?".
// Cycles of module imports and documents importing their own folder end; a
// chain of document bases leading back to a document is cut and reported.

#include "vyr/core/vhash.h"
#include "vyr/core/vstringlist.h"
#include "vyr/zelcompiler/vzeljsexportedscope.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include <memory>
#include <mutex>

class VZelJSResourceFileMapper;
class VZelJSLogger;

namespace VZelJS {

// A type as a document sees it: its scope and the version it was exported at.
struct ImportedScope
{
    VZelJSScopeConstHandle scope;
    TypeVersion revision;
};

// The names a module, a folder or the builtins bring, with their origin.
class ContextualTypes
{
public:
    enum Context { INTERNAL = 0, ZEL = 1 };

    ContextualTypes(Context context = ZEL) : m_context(context) {}

    Context context() const { return m_context; }
    const VHash<VString, ImportedScope> &types() const { return m_types; }
    bool hasType(const VString &name) const { return m_types.contains(name); }
    ImportedScope type(const VString &name) const { return m_types.value(name); }
    void setType(const VString &name, const ImportedScope &type) { m_types.insert(name, type); }
    // Adds every entry of `other` whose name is not taken yet.
    void addTypes(const ContextualTypes &other);
    bool isEmpty() const { return m_types.isEmpty(); }

private:
    VHash<VString, ImportedScope> m_types;
    Context m_context;
};

} // namespace VZelJS

class VZelJSImporter : public std::enable_shared_from_this<VZelJSImporter>
{
public:
    // Flags: which implicit imports a document gets (free for callers).
    // Flags are kept for callers; every document sees the builtins and its own folder.
    enum Flag { UseBuiltins = 1, ImplicitFolder = 2, ResolveBases = 4 };

    VZelJSImporter(const VStringList &importPaths, VZelJSResourceFileMapper *mapper, int flags = 0);
    ~VZelJSImporter();
    VZelJSImporter(const VZelJSImporter &) = delete;
    VZelJSImporter &operator=(const VZelJSImporter &) = delete;

    VStringList importPaths() const;
    // New paths forget the modules found so far (documents stay cached).
    void setImportPaths(const VStringList &paths);
    VZelJSResourceFileMapper *resourceFileMapper() const { return m_mapper; }
    int flags() const { return m_flags; }

    // The scope of the document at `path`: one per cleaned path, filled on
    // first use.
    VZelJSScopeHandle importFile(const VString &path);
    // A new, empty scope for a new version of the document at `path`: later
    // importFile calls hand it out, while the holders of the earlier scope
    // keep that one as it stands.
    VZelJSScopeHandle importFileAfresh(const VString &path);
    // The fill operation of documents read later (not those handed out).
    void setFillOperation(VDeferredFactory<VZelJSScope>::Fill fill);
    // The default fill operation over a text instead of the file: builds the
    // scopes of the document at `filePath` whose text is `code` into `scope`;
    // the problems met are kept with the importer's warnings too.
    static VList<VZelJS::DiagnosticMessage> fillFromText(VZelJSImporter *importer,
                                                         const VString &filePath,
                                                         const VString &code,
                                                         const std::shared_ptr<VZelJSScope> &scope);
    // "Doc.Inner" among `types`: the inline component Inner of the document
    // type Doc, which a folder's types name only as Doc (Doc is read to find
    // it); null when there is none.
    static VZelJSScope::ConstPtr
    qualifiedInlineComponent(const VHash<VString, VZelJS::ImportedScope> &types,
                             const VString &name);
    // Marks `scope` as the root of the document at `filePath`.
    static void describeDocument(const std::shared_ptr<VZelJSScope> &scope,
                                 const VString &filePath);

    // The types of module `uri`: each exported name (prefixed by "<prefix>."
    // when a prefix is given) and "$internal$.<internal name>" for every type.
    // An absent major asks for the highest one found.
    VZelJS::ContextualTypes importModule(const VString &uri, const VString &prefix = VString(),
                                         VZelJS::TypeVersion version = {});
    // The same, handing the problems of this import to `problems` instead of
    // keeping them with the importer's warnings.
    VZelJS::ContextualTypes importModule(const VString &uri, const VString &prefix,
                                         VZelJS::TypeVersion version,
                                         VList<VZelJS::DiagnosticMessage> *problems);
    // The folder of module `uri` (empty when none); `major` < 0: any.
    VString moduleDirectory(const VString &uri, int major = -1) const;
    // The documents of a folder: every ".zel" file named with an upper-case
    // first letter, the zeldir's document exports when it has one, and the
    // native types of the type descriptions its zeldir names.
    VZelJS::ContextualTypes importDirectory(const VString &directory,
                                            const VString &prefix = VString());
    // A script imported under a qualifier ("import "x.js" as X"): the
    // qualifier names a scope holding the script's top-level functions (as
    // methods) and variables. One scope per cleaned path.
    VZelJS::ContextualTypes importScript(const VString &path, const VString &qualifier,
                                         VList<VZelJS::DiagnosticMessage> *problems = nullptr);
    // The builtins: "ZEL/plugins.zeltypes" of the first import path holding it.
    VZelJS::ContextualTypes importBuiltins();

    // The problems met so far, in order; taking them clears the list.
    VList<VZelJS::DiagnosticMessage> takeWarnings();
    // Fill operations report the problems of the documents they read here.
    void addWarnings(const VList<VZelJS::DiagnosticMessage> &problems);
    // The two messages of a module that was not found.
    static VStringList moduleFailureMessages(const VString &uri);

private:
    struct Module;
    std::shared_ptr<Module> readModule(const VString &uri, int major);
    void readDescription(const VString &file, Module *module);
    void resolveNativeTypes(const VList<VZelJS::ExportedScope> &scopes);
    std::shared_ptr<VZelJSImporter> sharedSelf();
    // A new deferred scope of the document, entered in the cache (the lock
    // is held).
    VZelJSScopeHandle newFileScope(const VString &cleanedPath);
    void warn(const VString &text);

    VStringList m_importPaths;
    VZelJSResourceFileMapper *m_mapper = nullptr;
    int m_flags = 0;
    VDeferredFactory<VZelJSScope>::Fill m_fill;
    // Weak: a pending handle's factory owns the importer, so the cache must
    // not own the handles.
    VHash<VString, VDeferredWeakPointer<VZelJSScope>> m_files;
    VHash<VString, std::shared_ptr<Module>> m_modules;    // by "<uri>@<major>"
    VHash<VString, VZelJSScopeConstHandle> m_nativeTypes; // by internal name
    VHash<VString, VZelJSScope::Ptr> m_scripts;           // by cleaned path
    VStringList m_modulesInProgress;
    std::optional<VZelJS::ContextualTypes> m_builtins;
    VList<VZelJS::DiagnosticMessage> m_warnings;
    // Documents may be filled on several threads; each call holds the lock,
    // and fills (which call back into the importer) run outside it.
    mutable std::recursive_mutex m_mutex;
};
