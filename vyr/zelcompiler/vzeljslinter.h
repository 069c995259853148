#pragma once

// VZelJSLinter: checks one Zel document and reports what it finds through a
// logger, each finding with its category, place and, where one is clear, a
// fix suggestion.
//
// A run parses the text it is given (never the file on disk, so the text
// being edited defines the document's own type), builds the document's
// scopes over the import paths and the resource files, and then checks:
//  - syntax: the parser's messages ("syntax");
//  - imports and type names: modules and types that cannot be found
//    ("import"), a misspelt type name with the nearest visible one;
//  - bindings of properties the object's type lacks, and child objects of a
//    type without default property ("missing-property");
//  - names in scripts: a name found only as a property of an enclosing
//    object ("unqualified", with "<id>." as fix when that object has an id
//    the script can see), a name found nowhere (with the nearest visible
//    name), a member of a type that the type does not have
//    ("missing-property");
//  - signal handlers using a parameter of their signal they do not declare
//    ("signal-handler-parameters", fix: a function head declaring them);
//  - bindings whose script reads a name unqualified, which the compiler
//    could not compile ("compiler", disabled by default).
// An object whose type is not found is reported once; nothing inside it is
// checked against that type. The categories of a run are the ones given
// (disabled ones log nothing).
//
// The linter owns the logger of its last run; logger() stays valid until the
// next run or the linter's end. One linter is used on one thread at a time.
//
//   VZelJSLinter linter(importPaths);
//   linter.lintFile(path, &text, true, nullptr, importPaths, {}, resourceFiles,
//                   VZelJSLogger::defaultCategories());
//   for (const auto &message : linter.logger()->messages()) ...

#include "vyr/core/vlist.h"
#include "vyr/core/vstringlist.h"
#include "vyr/zelcompiler/vzeljsloggingutils.h"

#include <memory>

class VJsonArray;
class VZelJSLogger;

class VZelJSLinter
{
public:
    enum LintResult { FailedToOpen, FailedToParse, HasWarnings, HasErrors, LintSuccess };

    // A set of extra checks with categories of its own. This linter brings
    // none: plugins() is empty.
    class Plugin
    {
    public:
        VString name() const { return m_name; }
        const VList<VZelJS::LoggerCategory> &categories() const { return m_categories; }

    private:
        VString m_name;
        VList<VZelJS::LoggerCategory> m_categories;
    };

    explicit VZelJSLinter(const VStringList &importPaths,
                          const VStringList &extraPluginPaths = VStringList(),
                          bool useAbsolutePath = false);
    ~VZelJSLinter();
    VZelJSLinter(const VZelJSLinter &) = delete;
    VZelJSLinter &operator=(const VZelJSLinter &) = delete;

    const VList<Plugin> &plugins() const { return m_plugins; }

    // Lints `content` as the document `fileName` (read from disk only when
    // `content` is null). `json`, when given, receives one object per
    // message. `categories` empty means the default ones. Names in
    // `contextProperties` count as known everywhere in scripts.
    LintResult lintFile(const VString &fileName, const VString *content, bool silent,
                        VJsonArray *json, const VStringList &importPaths,
                        const VStringList &zeldirFiles, const VStringList &resourceFiles,
                        const VList<VZelJS::LoggerCategory> &categories,
                        const VStringList &contextProperties = VStringList());

    // The logger of the last run; null before the first.
    VZelJSLogger *logger() const { return m_logger.get(); }

private:
    VStringList m_importPaths;
    bool m_useAbsolutePath = false;
    VList<Plugin> m_plugins;
    std::unique_ptr<VZelJSLogger> m_logger;
};
