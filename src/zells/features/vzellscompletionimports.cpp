// Completion inside import statements, pragmas and the heads of property
// definitions, and the completion plug-ins: their discovery through the
// code model's plug-in loader and the calls into them.

#include "zells/features/vzellscompletion.h"
#include "zells/features/vzellscompletion_p.h"
#include "zells/features/vzellscompletionplugin.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfactoryloader.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vstringliteral.h"

#include <algorithm>
#include <map>
#include <utility>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;
using VLspSpecification::CompletionItemKind;
using Position = VZelLSCompletion::VZelLSCompletionPosition;

namespace ZelLsp {
// Shared by the completion sources: the constructor below logs skipped plug-ins to it, and
// idsCompletions writes its debug line to it. With VtWarningMsg as the threshold, those debug
// lines stay silent until the category is switched on.
V_LOGGING_CATEGORY(completionsLog, "vyr.languageserver.completions", VtWarningMsg)
} // namespace ZelLsp

namespace {

// Pragma names with their allowed values, in ascending name order.
const std::map<VString, VStringList> &pragmaTable()
{
    static const std::map<VString, VStringList> table = {
        {u"ComponentBehavior"_s, {u"Unbound"_s, u"Bound"_s}},
        {u"ListPropertyAssignBehavior"_s, {u"Append"_s, u"Replace"_s, u"ReplaceIfNotDefault"_s}},
        {u"NativeMethodBehavior"_s, {u"AcceptThisObject"_s, u"RejectThisObject"_s}},
        {u"Singleton"_s, {}},
        {u"ValueTypeBehavior"_s, {u"Addressable"_s, u"Inaddressable"_s}},
    };
    return table;
}

// Whether the folder holds a module directory file, itself or in a folder
// below it (at most `depth` levels down).
bool holdsModule(const VString &folder, int depth)
{
    const VDir dir(folder);
    // A hit here ends the search before any folder is listed, which keeps the common case cheap.
    if (dir.exists(u"zeldir"_s))
        return true;
    // The depth counts down to zero, so it must not start negative. With 3, the folder itself and
    // three levels below it are looked at.
    if (depth == 0)
        return false;
    // Without NoDotAndDotDot the recursion would enter the same folder and its parent again.
    for (const VString &name : dir.entryList(VDir::Dirs | VDir::NoDotAndDotDot)) {
        if (holdsModule(dir.filePath(name), depth - 1))
            return true;
    }
    return false;
}

} // namespace

// ---- Plug-ins

VZelLSCompletion::VZelLSCompletion() = default;

// Instantiates the plug-ins in the loader's index order. m_plugins keeps that order, and with it
// the order in which collectFromPlugins lets them append their snippets.
VZelLSCompletion::VZelLSCompletion(const VFactoryLoader &pluginLoader)
{
    const vsizetype count = pluginLoader.metaDataKeys().size();
    for (vsizetype i = 0; i < count; ++i) {
        // The engine owns the instance; only the completion plug-in it makes
        // is kept.
        std::unique_ptr<VObject> instance(pluginLoader.instance(int(i)));
        if (!instance)
            continue;
        // The factory interface does not derive from VObject, so the cast has to be resolved at
        // run time. The pointer is borrowed from `instance` and is valid just for this round of
        // the loop.
        auto *factory = dynamic_cast<VZelLSPluginFactory *>(instance.get());
        if (!factory) {
            vCDebug(ZelLsp::completionsLog)
                << "Skipping a completion plug-in that has no factory interface";
            continue;
        }
        // A null result is dropped, so m_plugins holds no null entry and the callbacks can
        // dereference the plug-in unchecked. The factory dies at the end of this round, so a
        // plug-in must not keep a pointer to it.
        if (std::unique_ptr<VZelLSCompletionPlugin> plugin = factory->makeCompletionPlugin())
            m_plugins.push_back(std::move(plugin));
    }
}

// Resetting each entry by hand fixes the order, which a container's own destructor need not
// guarantee.
VZelLSCompletion::~VZelLSCompletion()
{
    // In creation order.
    for (std::unique_ptr<VZelLSCompletionPlugin> &plugin : m_plugins)
        plugin.reset();
}

// Each callback runs to its end before the next one starts, so the lambdas below may capture the
// item by reference. The iterator is passed by value; its copies append to the same container.
void VZelLSCompletion::collectFromPlugins(PluginCallback callback, BackInsertIterator result) const
{
    for (const std::unique_ptr<VZelLSCompletionPlugin> &plugin : m_plugins)
        callback(plugin.get(), result);
}

void VZelLSCompletion::suggestSnippetsForLeftHandSideOfBinding(const DomItem &itemAtCursor,
                                                               BackInsertIterator result) const
{
    collectFromPlugins(
        [&itemAtCursor](VZelLSCompletionPlugin *plugin, BackInsertIterator sink) {
            plugin->suggestSnippetsForLeftHandSideOfBinding(itemAtCursor, sink);
        },
        result);
}

void VZelLSCompletion::suggestSnippetsForRightHandSideOfBinding(const DomItem &itemAtCursor,
                                                                BackInsertIterator result) const
{
    collectFromPlugins(
        [&itemAtCursor](VZelLSCompletionPlugin *plugin, BackInsertIterator sink) {
            plugin->suggestSnippetsForRightHandSideOfBinding(itemAtCursor, sink);
        },
        result);
}

// ---- Imports

void VZelLSCompletion::insideImportCompletion(const DomItem &importItem, const Position &position,
                                              BackInsertIterator result) const
{
    // The helper needs the file, not the import, to reach the environment. That lets
    // insideImportOrPragmaLine use it for a line that has no import item yet.
    const DomItem file = importItem.containingFile();
    insideImportCompletionHelper(file, position, result);
    // In front of an import a root object may be started as well.
    if (cursorInFrontOfItem(importItem, position))
        suggestReachableTypes(file, ObjectType, CompletionItemKind::Constructor, result);
}

// Works on the text in front of the cursor instead of the parsed import, and tells from the number
// of words what comes next: the keyword, a module name, or a version or `as`.
void VZelLSCompletion::insideImportCompletionHelper(const DomItem &file, const Position &position,
                                                    BackInsertIterator result) const
{
    const CompletionContextStrings &ctx = position.cursorContext;
    const VString line = ctx.textBeforeCursorOnLine().toString();
    static const VRegularExpression spaces(u"\\s+"_s);
    const VStringList pieces = line.split(spaces, Vyr::SkipEmptyParts);
    // A trailing blank counts as the start of the next word. "import Foo" gives 2, so the module
    // name is still being typed; "import Foo " gives 3, and a version or `as` may follow.
    const vsizetype effectiveCount =
        pieces.size() +
        (!line.isEmpty() && VChar::isSpace(char32_t(line.back().unicode())) ? 1 : 0);

    if (effectiveCount < 2)
        *result = VZelLSCompletionPrivate::completionItem(u"import"_s, CompletionItemKind::Keyword);
    // The emptiness test has to come first, as first() needs an element. A line that starts with
    // another word gets nothing beyond the keyword above.
    if (pieces.isEmpty() || pieces.first() != u"import")
        return;

    bool moduleNames = false;
    bool versions = false;
    if (effectiveCount == 2) {
        moduleNames = true;
    } else if (effectiveCount == 3) {
        // After `as` comes a name the user makes up, so there is nothing to suggest.
        if (pieces.last() == u"as")
            return;
        *result = VZelLSCompletionPrivate::completionItem(u"as"_s, CompletionItemKind::Keyword);
        versions = true;
    } else {
        // Reached by a bare "import" without a blank, which counts 1, and by four or more words,
        // such as "import Foo 2 ".
        return;
    }

    const DomItem envItem = file.environment();
    const std::shared_ptr<DomEnvironment> env = envItem.ownerAs<DomEnvironment>();
    if (!env)
        return;
    const VString base = ctx.base().toString();

    if (moduleNames) {
        VDuplicateTracker<VString> labels;
        // Shared by both loops below, so a module known to the environment and also found on disk
        // is offered once. hasSeen records the name it is asked about.
        for (const VString &uri : env->moduleIndexUris(envItem)) {
            if (!uri.startsWith(base))
                continue;
            // One segment is offered at a time. With the base "A.", the modules "A.B.C" and
            // "A.B.D" leave "B.C" and "B.D", which give the single label "B".
            const VStringList parts = uri.mid(base.size()).split(u'.');
            if (parts.isEmpty() || labels.hasSeen(parts.first()))
                continue;
            *result =
                VZelLSCompletionPrivate::completionItem(parts.first(), CompletionItemKind::Module);
        }
        // The modules installed in the import paths, loaded or not: the
        // folders below the one of `base` that hold a module.
        const VString relative = VString(base).replace(u'.', u'/');
        for (const VString &loadPath : env->loadPaths()) {
            // The base "A.B." has become "A/B/", so the listing starts in that folder of the
            // import path; an empty base lists the import path itself.
            const VDir dir(loadPath + u'/' + relative);
            for (const VString &name : dir.entryList(VDir::Dirs | VDir::NoDotAndDotDot)) {
                // The module test comes before the tracker, which would otherwise record a folder
                // without a module and hide one of the same name in a later import path.
                if (holdsModule(dir.filePath(name), 3) && !labels.hasSeen(name))
                    *result =
                        VZelLSCompletionPrivate::completionItem(name, CompletionItemKind::Module);
            }
        }
        return;
    }
    if (!versions)
        return;
    if (pieces.size() < 2)
        return;
    const VString &module = pieces.at(1);
    // Nothing in front of the current word means the major version is being typed. A base such as
    // "2." asks for the minor versions of major 2 further down.
    if (base.isEmpty()) {
        // Sorted by number, so that 10 comes after 9.
        VList<int> majors = env->moduleIndexMajorVersions(envItem, module).values();
        std::sort(majors.begin(), majors.end());
        // Negative numbers mark "the latest" inside the environment; they
        // are no versions one can write.
        for (int major : majors) {
            if (major >= 0)
                *result = VZelLSCompletionPrivate::completionItem(VString::number(major),
                                                                  CompletionItemKind::Constant);
        }
        return;
    }
    if (!base.endsWith(u'.'))
        return;
    bool ok = false;
    // The final dot is cut off before the conversion: "2." gives 2, while "x." and "2.1." fail and
    // offer nothing.
    const int major = base.left(base.size() - 1).toInt(&ok);
    if (!ok)
        return;
    // The const view selects the const overload of the lookup. Its result may be null, in which
    // case there are no minor versions to list.
    const std::shared_ptr<ModuleIndex> index =
        std::as_const(*env).moduleIndexWithUri(envItem, module, major);
    if (!index)
        return;
    for (int minor : index->minorVersions()) {
        if (minor >= 0)
            *result = VZelLSCompletionPrivate::completionItem(VString::number(minor),
                                                              CompletionItemKind::Constant);
    }
}

// ---- Pragmas

namespace {

// The allowed values of the pragma `name`, or every pragma name when `name`
// is null.
void suggestPragmas(const VString *name, VZelLSCompletion::BackInsertIterator result)
{
    const std::map<VString, VStringList> &table = pragmaTable();
    if (name) {
        const auto it = table.find(*name);
        if (it == table.end())
            return;
        for (const VString &value : it->second)
            *result = VZelLSCompletionPrivate::completionItem(value, CompletionItemKind::Value);
        return;
    }
    for (const auto &[pragma, values] : table) {
        VLspSpecification::CompletionItem item =
            VZelLSCompletionPrivate::completionItem(pragma, CompletionItemKind::Value);
        // Choosing ComponentBehavior inserts "ComponentBehavior: ", ready for the value. Singleton
        // has no values and keeps insertText unset, so the client inserts the plain label.
        if (!values.isEmpty())
            item.insertText = (pragma + u": "_s).toUtf8();
        *result = item;
    }
}

} // namespace

void VZelLSCompletion::insidePragmaCompletion(DomItem pragmaItem, const Position &position,
                                              BackInsertIterator result) const
{
    if (cursorAfterColon(pragmaItem, position)) {
        const VString name = pragmaItem.field(u"name").value().toString();
        suggestPragmas(&name, result);
        return;
    }
    suggestPragmas(nullptr, result);
}

bool VZelLSCompletion::insideImportOrPragmaLine(const DomItem &file, const Position &position,
                                                BackInsertIterator result) const
{
    // A statement being written does not parse yet, or ends before the
    // blank that was just typed: its line tells what it is.
    const VString line = position.cursorContext.textBeforeCursorOnLine().toString();
    vsizetype keywordStart = 0;
    while (keywordStart < line.size() && VChar::isSpace(char32_t(line.at(keywordStart).unicode())))
        ++keywordStart;
    const VString statement = line.mid(keywordStart);
    // The blank after the keyword is required, so "imports" does not match. The size test makes
    // index 6 valid before it is read.
    if (statement.startsWith(u"import"_s) && statement.size() > 6 &&
        VChar::isSpace(char32_t(statement.at(6).unicode()))) {
        // The helper reads the line again with its leading blanks; it drops empty pieces when
        // splitting, so they do not change its count.
        insideImportCompletionHelper(file, position, result);
        return true;
    }
    // Group 1 is the name, which may still be empty or half typed, and group 2 the colon. The
    // pattern is open at the end, so text after the colon does not prevent a match.
    static const VRegularExpression pragma(u"^pragma\\s+(\\w*)\\s*(:)?"_s);
    const VRegularExpressionMatch match = pragma.match(statement);
    if (!match.hasMatch())
        return false;
    if (match.hasCaptured(2)) {
        const VString name = match.captured(1);
        suggestPragmas(&name, result);
    } else {
        suggestPragmas(nullptr, result);
    }
    return true;
}

// ---- Property definitions

void VZelLSCompletion::insidePropertyDefinitionCompletion(const DomItem &propertyDefinition,
                                                          const Position &position,
                                                          BackInsertIterator result) const
{
    using Region = FileLocationRegion;
    const SourceLocation propertyKeyword =
        regionOf(propertyDefinition, Region::PropertyKeywordRegion);
    const SourceLocation name = regionOf(propertyDefinition, Region::IdentifierRegion);
    const vint64 cursor = position.offset();

    // With the cursor right at the end of `property` this is false, and the type branch below is
    // considered instead.
    if (cursor < locationEnd(propertyKeyword)) {
        // The modifiers are being edited; one already written before the
        // cursor is not offered again.
        const bool readonlyOrRequired =
            beforeLocation(position, regionOf(propertyDefinition, Region::ReadonlyKeywordRegion)) &&
            beforeLocation(position, regionOf(propertyDefinition, Region::RequiredKeywordRegion));
        // These two are offered or withheld together: either one in front of the cursor rules out
        // both. `default` and `final` are each tested on their own.
        if (readonlyOrRequired) {
            *result =
                VZelLSCompletionPrivate::completionItem(u"readonly"_s, CompletionItemKind::Keyword);
            *result =
                VZelLSCompletionPrivate::completionItem(u"required"_s, CompletionItemKind::Keyword);
        }
        if (beforeLocation(position, regionOf(propertyDefinition, Region::DefaultKeywordRegion)))
            *result =
                VZelLSCompletionPrivate::completionItem(u"default"_s, CompletionItemKind::Keyword);
        if (beforeLocation(position, regionOf(propertyDefinition, Region::FinalKeywordRegion)))
            *result =
                VZelLSCompletionPrivate::completionItem(u"final"_s, CompletionItemKind::Keyword);
        *result =
            VZelLSCompletionPrivate::completionItem(u"property"_s, CompletionItemKind::Keyword);
        return;
    }
    // Between the keyword and the name the type is being typed; from the
    // name's first character on, the name is edited and nothing fits.
    if (afterLocation(propertyKeyword, position) &&
        (!isValidLocation(name) || cursor < locationBegin(name))) {
        // With Class as the kind, suggestReachableTypes does not ask whether a type is creatable,
        // so types that cannot be instantiated are offered for properties too.
        suggestReachableTypes(propertyDefinition, ObjectType | ValueType, CompletionItemKind::Class,
                              result);
    }
}
