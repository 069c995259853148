/*
 * Feeds a type description through the compiler library's reader and rebuilds each scope it
 * delivers as a component of the file item. parse drives the work: insertComponent sorts
 * properties and methods into one object per revision, links those objects into a prototype chain,
 * and then points the exports at them. Errors go through addError, which uses the path of the
 * component being built, so m_currentPath has to be put back after each component.
 */
#include "zeldom/vzeldomzeltypesreader.h"

#include "zeldom/vzeldomexternalitems.h"

#include "vyr/core/vset.h"
#include "vyr/core/vtranslate.h"
#include "vyr/zelcompiler/vzeljstypedescriptionreader.h"

using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

namespace {

// @lookup.cppType[name]
Path nativeTypePath(const VString &name)
{
    return Path::fromCurrent(PathCurrent::Lookup).withField(u"cppType").withKey(name);
}

VString translated(const char *text)
{
    return vTranslate("TypeDescriptionReader", text);
}

} // namespace

// ownerAs leaves the pointer null if the item does not belong to a type description file; parse
// checks for that, while the insert methods and addError expect it to be set.
ZeltypesReader::ZeltypesReader(const DomItem &zeltypesFile)
    : m_zeltypesFile(zeltypesFile.ownerAs<ZeltypesFile>()), m_zeltypesFileItem(zeltypesFile)
{}

bool ZeltypesReader::parse()
{
    if (!m_zeltypesFile)
        return false;
    VZelJSTypeDescriptionReader reader(m_zeltypesFile->canonicalFilePath(), m_zeltypesFile->code());
    VList<VZelJS::ExportedScope> scopes;
    VStringList dependencies;
    const bool ok = reader(&scopes, &dependencies);
    // Scopes delivered before a failure are stored too, so an invalid file can still hold
    // components.
    for (const VZelJS::ExportedScope &s : scopes)
        insertComponent(s.scope, s.exports);
    m_zeltypesFile->setIsValid(ok);
    return ok;
}

// Fills in just what the message lacks, so a file or path set by the caller is kept.
void ZeltypesReader::addError(ErrorMessage &&message)
{
    if (message.file.isEmpty())
        message.file = m_zeltypesFile->canonicalFilePath();
    if (!message.path)
        message.path = m_currentPath;
    message.handle();
    m_zeltypesFile->addErrorLocal(std::move(message));
}

// Builds the component in a fixed order: objects for the exported revisions, members sorted into
// them, names and flags, the prototype chain, and last the exports, which need the final object
// positions.
void ZeltypesReader::insertComponent(const VZelJSScopeConstHandle &scopeHandle,
                                     const VList<VZelJS::Export> &exports)
{
    const VZelJSScope::ConstPtr scope = scopeHandle.toStrongRef();
    ZeltypesComponent comp;
    comp.setSemanticScope(scopeHandle);
    VMap<int, ZelObject> objects;
    // Several exports may carry the same version, for example under two URIs; they share one
    // object.
    auto addRevision = [&](int revision) {
        if (objects.contains(revision))
            return;
        ZelObject obj;
        obj.setSemanticScope(scopeHandle);
        objects.insert(revision, obj);
    };
    for (const VZelJS::Export &e : exports)
        addRevision(e.version.encoded());
    // A type without exports still needs one object to hold its members.
    if (exports.isEmpty())
        addRevision(0);
    if (scope) {
        for (auto it = scope->ownProperties().constBegin(); it != scope->ownProperties().constEnd();
             ++it)
            insertProperty(scope, it.value(), objects);
        // One name at a time, its methods in declaration order.
        VSet<VString> methodNames;
        for (auto it = scope->ownMethods().constBegin(); it != scope->ownMethods().constEnd();
             ++it) {
            // The iteration meets an overloaded name once per overload, and the inner loop already
            // takes all of them.
            if (methodNames.contains(it.key()))
                continue;
            methodNames.insert(it.key());
            for (const VZelJSMetaMethod &m : scope->ownMethods(it.key()))
                insertSignalOrMethod(m, objects);
        }
        for (auto it = scope->ownEnumerations().constBegin();
             it != scope->ownEnumerations().constEnd(); ++it)
            comp.addEnumeration(enumFromMetaEnum(it.value()), AddOption::Overwrite);
    }
    const VString name = scope ? scope->internalName() : VString();
    comp.setFileName(scope ? scope->filePath() : VString());
    comp.setName(name);

    // Counts the components already stored under this name, which gives the index used for the new
    // one: 0 for the first, 1 for a second.
    const vsizetype n = m_zeltypesFile->components().count(name);
    const Path savedPath = m_currentPath;
    m_currentPath = m_currentPath.withKey(name).withIndex(n);

    const VString prototype = scope ? scope->baseTypeName() : VString();
    if (scope) {
        comp.setInterfaceNames(scope->interfaceNames());
        comp.setAttachedTypeName(scope->ownAttachedTypeName());
        if (!comp.attachedTypeName().isEmpty())
            comp.setAttachedTypePath(nativeTypePath(comp.attachedTypeName()));
        comp.setIsSingleton(scope->isSingleton());
        comp.setIsCreatable(scope->isCreatable());
        comp.setIsComposite(scope->isComposite());
        comp.setHasCustomParser(scope->hasCustomParser());
        comp.setValueTypeName(scope->valueTypeName());
        comp.setAccessSemantics(int(scope->accessSemantics()));
        comp.setExtensionTypeName(scope->extensionTypeName());
        comp.setExtensionIsJavaScript(scope->extensionIsJavaScript());
        comp.setExtensionIsNamespace(scope->extensionIsNamespace());
    }

    const Path exportSourcePath = m_zeltypesFileItem.canonicalPath();
    const Path componentPath = exportSourcePath.withField(u"components").withKey(name).withIndex(n);
    VMap<int, Path> revisionPath;
    VList<int> metaRevisions;
    vint64 objectIndex = 0;
    // Walks the sorted map backwards to get the highest revision first. For exports 2.0 and 2.15
    // of Foo the keys are 512 and 527: 527 becomes object 0, named "Foo-527", with object 1 as its
    // prototype, and 512 becomes object 1, which takes the native base type as prototype and name.
    auto it = objects.end();
    while (it != objects.begin()) {
        --it;
        const int revision = it.key();
        ZelObject &obj = it.value();
        // The error is recorded, but the object is kept so that the chain and the indexes stay
        // unbroken.
        if (revision < 0) {
            addError(readerParseErrors().error(
                translated("negative meta revision %1 not supported").arg(revision)));
        }
        revisionPath.insert(revision, componentPath.withField(u"objects").withIndex(objectIndex));
        // Raised before the prototype is set, so that it already names the next lower revision's
        // object.
        ++objectIndex;
        if (it != objects.begin()) {
            obj.addPrototypePath(componentPath.withField(u"objects").withIndex(objectIndex));
            obj.setName(name + u"-"_s + VString::number(revision));
        } else {
            if (!prototype.isEmpty())
                obj.addPrototypePath(nativeTypePath(prototype));
            obj.setName(prototype);
        }
        comp.addObject(obj);
        // Appended in step with the objects, so the revision at an index belongs to the object at
        // that index.
        metaRevisions.append(revision);
    }
    comp.setMetaRevisions(metaRevisions);

    for (const VZelJS::Export &e : exports) {
        Export exp;
        exp.uri = e.package;
        exp.typeName = e.type;
        exp.version = Version(e.version.hasMajor() ? e.version.major : Version::Latest,
                              e.version.hasMinor() ? e.version.minor : Version::Latest);
        // The lookup finds an entry because an object was added above for each export's version.
        exp.typePath = revisionPath.value(e.version.encoded());
        exp.exportSourcePath = exportSourcePath;
        exp.isSingleton = scope && scope->isSingleton();
        exp.isInternal = false;
        comp.addExport(exp);
    }

    // Also reached when the scope handle could no longer be resolved, as the name is then empty.
    // Nothing is stored, since components are kept by name.
    if (name.isEmpty()) {
        ErrorMessage m = readerParseErrors().error(
            translated("Component definition is missing a name binding."));
        m.handle();
        addError(std::move(m));
        m_currentPath = savedPath;
        return;
    }
    m_zeltypesFile->addComponent(comp, AddOption::KeepExisting);
    // Removes the key and the index added above, which brings the path back to its state on entry.
    m_currentPath = m_currentPath.dropTail(2);
}

void ZeltypesReader::insertProperty(const VZelJSScope::ConstPtr &scope,
                                    const VZelJSMetaProperty &property,
                                    VMap<int, ZelObject> &objects)
{
    PropertyDefinition def;
    def.name = property.propertyName();
    def.typeName = property.typeName();
    def.isReadonly = !property.isWritable();
    def.isList = property.isList();
    def.isPointer = property.isPointer();
    def.isFinal = property.isFinal();
    def.isRequired = scope && scope->isPropertyLocallyRequired(def.name);
    def.read = property.read();
    def.write = property.write();
    def.bindable = property.bindable();
    def.notify = property.notify();
    // Without a name there is no key to store the property under, and without a type it cannot be
    // resolved; it is left out and the rest of the component goes on.
    if (def.name.isEmpty() || def.typeName.isEmpty()) {
        ErrorMessage m = readerParseErrors().warning(
            translated("Property object is missing a name or type script binding."));
        m.handle();
        addError(std::move(m));
        return;
    }
    // Indexing creates the object if no export has this revision. A property of revision 513 in a
    // type exported as 2.0 thus adds a link to the prototype chain.
    objects[property.revision()].addPropertyDef(def, AddOption::KeepExisting);
}

void ZeltypesReader::insertSignalOrMethod(const VZelJSMetaMethod &method,
                                          VMap<int, ZelObject> &objects)
{
    MethodInfo info;
    info.methodType = method.methodType() == VZelJSMetaMethodType::Signal ? MethodInfo::Signal
                                                                          : MethodInfo::Method;
    for (const VZelJSMetaParameter &p : method.parameters()) {
        MethodParameter param;
        param.name = p.name();
        param.typeName = p.typeName();
        info.parameters.append(param);
    }
    info.name = method.methodName();
    info.typeName = method.returnTypeName();
    info.isConstructor = method.isConstructor();
    // A nameless method is dropped with an error, and the other methods are still read.
    if (info.name.isEmpty()) {
        ErrorMessage m =
            readerParseErrors().error(translated("Method or signal is missing a name."));
        m.handle();
        addError(std::move(m));
        return;
    }
    // As with properties, a revision without an export gets its object here. Existing entries are
    // kept so that overloads of one name can stand side by side.
    objects[method.revision()].addMethod(info, AddOption::KeepExisting);
}

EnumDecl ZeltypesReader::enumFromMetaEnum(const VZelJSMetaEnum &metaEnum)
{
    EnumDecl decl(metaEnum.name());
    decl.setAlias(metaEnum.alias());
    decl.setIsFlag(metaEnum.isFlag());
    const VStringList keys = metaEnum.keys();
    const VList<int> values = metaEnum.values();
    VList<EnumItem> items;
    // Starts one below zero because it is raised before use: with no values given, the keys A, B,
    // C become 0, 1, 2.
    int value = -1;
    for (const VString &key : keys) {
        if (!values.isEmpty()) {
            // Values are matched to keys by position, and a key beyond the end of the list gets 0:
            // keys A, B, C with values 1, 4 give 1, 4, 0. A repeated key takes the value of its
            // first occurrence.
            const vsizetype pos = keys.indexOf(key);
            value = pos < values.size() ? values.at(pos) : 0;
        } else {
            ++value;
        }
        items.append(EnumItem(key, double(value), EnumItem::ValueKind::ImplicitValue));
    }
    decl.setValues(items);
    return decl;
}

} // namespace Dom
} // namespace VZelJS
