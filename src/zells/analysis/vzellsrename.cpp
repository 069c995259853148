// Renaming: whether an item may take a new name, and the edits (and file
// renames of component types with a document of their own) that give it
// that name. Nothing is changed here; the client applies the result.

#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomelements.h"

#include "vyr/core/vchar.h"
#include "vyr/core/vdir.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/zel/vzelsignalnames.h"

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace VZelLSUtils {

namespace {

// A name longer than this cannot be a file name (and no one types it), so a
// rename to it is refused before a path is built.
constexpr vsizetype maxNewNameLength = 255;

// An escape would be written into the edits (and file names) as it is
// typed, not as the name it stands for.
bool holdsEscape(const VString &name)
{
    return name.contains(u'\\');
}

bool isAcceptableNewName(const VString &name)
{
    return name.size() <= maxNewNameLength && !holdsEscape(name) &&
           isValidEcmaScriptIdentifier(name);
}

// A component's name, which is also its file's name: an upper-case letter,
// then letters, digits and underscores.
bool isTypeName(const VString &name)
{
    if (name.isEmpty() || !name.at(0).isUpper())
        return false;
    for (const VChar c : name) {
        if (!c.isLetterOrNumber() && c != u'_')
            return false;
    }
    return true;
}

RequestError refusal(const VString &message)
{
    return RequestError{0, message};
}

bool startsWithUpperCaseLetter(const VString &name)
{
    if (name.isEmpty())
        return false;
    const char16_t c = name.at(0).unicode();
    if (c >= u'A' && c <= u'Z')
        return true;
    if (c < 128)
        return false;
    const VChar ch(c);
    return ch.isLetter() && !ch.isLower();
}

ScopePtr definingScope(const ExpressionType &type)
{
    const ScopePtr &scope = type.semanticScope;
    const VString name = type.name.value_or(VString());
    switch (type.type) {
    case PropertyIdentifier:
        return propertyOwnerFrom(scope, name);
    case PropertyChangedSignalIdentifier:
        return propertyOwnerFrom(
            scope, VZelSignalNames::changedSignalNameToPropertyName(name).value_or(VString()));
    case PropertyChangedHandlerIdentifier:
        return propertyOwnerFrom(
            scope, VZelSignalNames::changedHandlerNameToPropertyName(name).value_or(VString()));
    case SignalIdentifier:
    case MethodIdentifier:
        return methodOwnerFrom(scope, name);
    case SignalHandlerIdentifier:
        return methodOwnerFrom(scope,
                               VZelSignalNames::handlerNameToSignalName(name).value_or(VString()));
    default:
        return type.type <= ModuleQualifierIdentifier ? scope : nullptr;
    }
}

// Whether names of `scope` are declared in a Zel document: the scopes of
// functions, blocks and child objects carry no flag of their own, the
// document's scope that encloses them does.
bool declaredInDocument(ScopePtr scope)
{
    for (; scope; scope = scope->parentScope()) {
        if (scope->isComposite())
            return true;
    }
    return false;
}

// The four forms of a base name: itself, its handler, its changed signal,
// its changed handler.
VStringList nameForms(const VString &base)
{
    return {base, VZelSignalNames::signalNameToHandlerName(base).value_or(VString()),
            VZelSignalNames::propertyNameToChangedSignalName(base).value_or(VString()),
            VZelSignalNames::propertyNameToChangedHandlerName(base).value_or(VString())};
}

} // namespace

std::optional<RequestError> checkNameForRename(const DomItem &item, const VString &newName,
                                               const std::optional<ExpressionType> &expressionType)
{
    if (!expressionType) {
        if (const auto resolved = resolveExpressionType(item, ResolveOwnerType))
            return checkNameForRename(item, newName, resolved);
    }
    if (holdsEscape(newName))
        return refusal(u"A new name cannot hold escape sequences."_s);
    if (!isAcceptableNewName(newName))
        return refusal(u"Invalid EcmaScript identifier!"_s);
    const ScopePtr usedIn = item.nearestSemanticScope().toStrongRef();
    if (!expressionType || !usedIn)
        return refusal(u"Requested item cannot be renamed"_s);

    switch (expressionType->type) {
    case SignalHandlerIdentifier:
        if (!VZelSignalNames::isHandlerName(newName))
            return refusal(u"Invalid name for a signal handler identifier."_s);
        break;
    case PropertyChangedSignalIdentifier:
        if (!VZelSignalNames::isChangedSignalName(newName))
            return refusal(u"Invalid name for a property changed signal."_s);
        break;
    case PropertyChangedHandlerIdentifier:
        if (!VZelSignalNames::isChangedHandlerName(newName))
            return refusal(u"Invalid name for a property changed handler identifier."_s);
        break;
    case ObjectIdIdentifier:
        if (startsWithUpperCaseLetter(newName))
            return refusal(u"Object id names cannot start with an upper case letter."_s);
        break;
    case ComponentIdentifier:
        if (!isTypeName(newName)) {
            return refusal(u"Component names start with an upper case letter and hold only "
                           u"letters, digits and underscores."_s);
        }
        break;
    default:
        break;
    }

    const ScopePtr defining = definingScope(*expressionType);
    if (!defining)
        return refusal(u"Renaming has not been implemented for the requested item."_s);
    if (!declaredInDocument(defining))
        return refusal(u"Cannot rename items defined in non-ZEL files."_s);
    const VString definedIn =
        expressionType->semanticScope ? expressionType->semanticScope->moduleName() : VString();
    if (definedIn != usedIn->moduleName()) {
        return refusal(u"Cannot rename items defined in the \"%1\" module from a usage in the "
                       u"\"%2\" module."_s.arg(definedIn, usedIn->moduleName()));
    }
    return std::nullopt;
}

RenameUsages renameUsagesOf(const DomItem &item, const VString &newName,
                            const std::optional<ExpressionType> &expressionType)
{
    // The new name ends up in file names: anything but an identifier (a path,
    // a blank, a keyword, an endless text) is refused before a path is built.
    if (!isAcceptableNewName(newName)) {
        vCDebug(utilsLog) << "Refusing to rename to an invalid identifier";
        return RenameUsages();
    }
    VString oldName;
    switch (item.internalKind()) {
    case DomType::PropertyDefinition:
    case DomType::Binding:
    case DomType::MethodInfo:
        oldName = item.field(u"name").value().toString();
        break;
    case DomType::ScriptIdentifierExpression:
    case DomType::ScriptVariableDeclarationEntry:
        oldName = item.field(u"identifier").value().toString();
        break;
    default:
        if (utilsLog().isDebugEnabled())
            vCDebug(utilsLog) << domTypeToString(item.internalKind())
                              << "was not implemented for VZelLSUtils::renameUsagesOf";
        return RenameUsages();
    }

    const std::optional<ExpressionType> type =
        expressionType ? expressionType : resolveExpressionType(item, ResolveOwnerType);
    if (!type)
        return RenameUsages();

    VString newBase = newName;
    if (const auto r = resolveNameInZelScope(oldName, type->semanticScope)) {
        // The new name comes in the form of the old one: a handler, a changed
        // signal or a changed handler names its base in that form.
        const VStringList forms = nameForms(r->name);
        std::optional<VString> converted;
        if (oldName != r->name && oldName == forms.at(1))
            converted = VZelSignalNames::handlerNameToSignalName(newName);
        else if (oldName != r->name && oldName == forms.at(2))
            converted = VZelSignalNames::changedSignalNameToPropertyName(newName);
        else if (oldName != r->name && oldName == forms.at(3))
            converted = VZelSignalNames::changedHandlerNameToPropertyName(newName);
        newBase = converted.value_or(newName);
        oldName = r->name;
    }

    // The same name: nothing to change (and no file to move onto itself).
    if (newBase == oldName)
        return RenameUsages();
    const Usages usages = findUsagesOf(item);
    if (usages.isEmpty())
        return RenameUsages();
    // A file takes only a component's name.
    if (!usages.usagesInFilename().isEmpty() && !isTypeName(newBase)) {
        vCDebug(utilsLog) << "Refusing to rename a component to a name that is no type name";
        return RenameUsages();
    }

    const VStringList replacements = nameForms(newBase);
    const VStringList oldForms = nameForms(oldName);
    VList<Edit> edits;
    for (const Location &location : usages.usagesInFile()) {
        const vsizetype length = location.sourceLocation().length;
        bool matched = false;
        for (vsizetype i = 0; i < oldForms.size(); ++i) {
            if (!oldForms.at(i).isEmpty() && oldForms.at(i).size() == length) {
                edits.append(Edit{location, replacements.at(i)});
                matched = true;
                break;
            }
        }
        if (!matched)
            vCDebug(utilsLog) << "Found usage with wrong identifier length, ignoring...";
    }

    VList<FileRename> renames;
    for (const VString &path : usages.usagesInFilename()) {
        const VString suffix = path.endsWith(u".ui.zel"_s) ? u".ui.zel"_s
                               : path.endsWith(u".zel"_s)  ? u".zel"_s
                                                           : VString();
        if (suffix.isEmpty())
            continue;
        const VFileInfo info(path);
        if (!info.isFile() || info.baseName() != oldName)
            continue;
        const VString folder = VDir::cleanPath(path + u"/.."_s);
        renames.append(FileRename{path, folder + u'/' + newBase + suffix});
    }
    return RenameUsages(edits, renames);
}

} // namespace VZelLSUtils
