/*
 * Builds the text of a module description from reflection data and writes it to disk. addType()
 * only stores the meta object pointers; text() reads through them later, so they must stay valid
 * until the last call of text() or writeTo(). text() goes through the types in the order they were
 * added and writes one Component block for each type with its own ZEL.Element entry, using the
 * helpers above it to quote strings and to take apart C++ type names and property attributes.
 * writeTo() calls text() itself, so nothing has to be built beforehand.
 */
#include "vyr/zelengine/vzeltypedescriptionwriter.h"

#include "vyr/core/vhash.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vmetaobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/zelengine/vzelregistertype.h"

#include <filesystem>
#include <fstream>
#include <string_view>

using namespace Vyr::StringLiterals;

namespace {

VString quoted(const VString &text)
{
    VString result = u"\""_s;
    for (VChar c : text) {
        // The backslash goes in ahead of the character it protects, so a"b is written as "a\"b".
        if (c == u'"' || c == u'\\')
            result += u'\\';
        result += c;
    }
    return result + u'"';
}

VString quotedList(const VStringList &items)
{
    VStringList parts;
    for (const VString &item : items)
        parts << quoted(item);
    return u"["_s + parts.join(u", "_s) + u']';
}

// A C++ type as the description names it: "const VFont*" is the type
// "VFont", a pointer to a constant.
struct DescribedType
{
    VString name;
    bool pointer = false;
    bool constant = false;
};

// Peels the type name from the outside in: a leading const, then the pointer star with a const
// before it, then a reference sign. Each step trims again, because the next one tests the very end
// of the text. "const VFont &" gives the name VFont with constant set and pointer clear.
DescribedType describedType(const char *cppType)
{
    DescribedType type;
    VString text = VString::fromUtf8(cppType).trimmed();
    if (text.startsWith(u"const "_s)) {
        type.constant = true;
        text = text.mid(6).trimmed();
    }
    if (text.endsWith(u'*')) {
        type.pointer = true;
        text.chop(1);
        text = text.trimmed();
        if (text.endsWith(u" const"_s)) {
            text.chop(6);
            text = text.trimmed();
        }
    }
    if (text.endsWith(u'&')) {
        text.chop(1);
        text = text.trimmed();
    }
    type.name = text;
    return type;
}

VString unqualified(const char *className)
{
    const std::string_view name(className);
    const size_t colons = name.rfind("::");
    return VString::fromUtf8(colons == std::string_view::npos ? name : name.substr(colons + 2));
}

// "REVISION 6.0" or "REVISION 1536" as major × 256 + minor; -1 when absent.
int revisionOf(const VStringList &attributes)
{
    const vsizetype at = attributes.indexOf(u"REVISION"_s);
    // The attributes are a flat list of words in which a value follows its key, so a key in the
    // last place has no value to read.
    if (at < 0 || at + 1 >= attributes.size())
        return -1;
    const VString value = attributes.at(at + 1);
    bool ok = false;
    const vsizetype dot = value.indexOf(u'.');
    // Without a dot the number is taken as already encoded. With one it is put together here: 6.2
    // becomes 6 * 256 + 2 = 1538.
    if (dot < 0) {
        const int number = value.toInt(&ok);
        return ok ? number : -1;
    }
    // Each half has its own flag, so that a valid minor part cannot hide a major part that failed
    // to convert.
    bool minorOk = false;
    const int major = value.left(dot).toInt(&ok);
    const int minor = value.mid(dot + 1).toInt(&minorOk);
    return ok && minorOk ? major * 256 + minor : -1;
}

// Gives the word after the first `key`: for "READ count WRITE setCount" and WRITE that is
// setCount. The result is empty when the key is absent or comes last.
VString attributeAfter(const VStringList &attributes, const VString &key)
{
    const vsizetype at = attributes.indexOf(key);
    return at >= 0 && at + 1 < attributes.size() ? attributes.at(at + 1) : VString();
}

// Every parameter starts with its own "; ", so the result can be appended straight after a
// method's name or result type, and a method without parameters adds nothing.
VString parameters(const VMetaMethod &method)
{
    VString text;
    for (int i = 0; i < method.parameterCount(); ++i) {
        const DescribedType type = describedType(method.parameterTypeName(i));
        text += u"; Parameter { type: "_s + quoted(type.name);
        if (type.pointer)
            text += u"; isPointer: true"_s;
        if (type.constant)
            text += u"; isConstant: true"_s;
        text += u" }"_s;
    }
    return text;
}

} // namespace

VZelTypeDescriptionWriter::VZelTypeDescriptionWriter(const VString &uri, int major, int minor)
    : m_uri(uri), m_major(major), m_minor(minor)
{}

void VZelTypeDescriptionWriter::addType(const VMetaObject *metaObject, const VString &header,
                                        bool defaultConstructible)
{
    // A null meta object is dropped here, which lets text() use the pointer unchecked. Types
    // without a ZEL.Element entry are stored all the same and passed over in text().
    if (metaObject)
        m_types.append({metaObject, header, defaultConstructible});
}

VString VZelTypeDescriptionWriter::text() const
{
    using VZelPrivate::ownClassInfo;
    VString out = u"// The native types of module "_s + m_uri +
                  u", written from their reflection data.\nModule {\n"_s;
    if (!m_dependencies.isEmpty())
        out += u"    dependencies: "_s + quotedList(m_dependencies) + u'\n';
    for (const Type &type : m_types) {
        const VMetaObject *mo = type.metaObject;
        // Kept as a pointer, because only the absence of the entry leaves the type out; an empty
        // entry still counts as present.
        const char *element = ownClassInfo(mo, "ZEL.Element");
        if (!element)
            continue;
        const VMetaObject *super = mo->superClass();
        // VObject has no superclass, so it is recognised by its class name. Any other type without
        // a superclass is described as a value type.
        const bool isObject = super || std::string_view(mo->className()) == "VObject";
        // An absent entry and an empty one both come back as an empty string, so the isEmpty()
        // tests below leave out the line in either case.
        const auto info = [mo](const char *key) {
            const char *value = ownClassInfo(mo, key);
            return value ? VString::fromUtf8(value) : VString();
        };
        out += u"    Component {\n"_s;
        if (!type.header.isEmpty())
            out += u"        file: "_s + quoted(type.header) + u'\n';
        out += u"        name: "_s + quoted(VString::fromUtf8(mo->className())) + u'\n';
        out += isObject ? u"        accessSemantics: \"reference\"\n"_s
                        : u"        accessSemantics: \"value\"\n"_s;
        if (super)
            out += u"        prototype: "_s + quoted(VString::fromUtf8(super->className())) + u'\n';

        const std::string_view elementName(element);
        if (elementName != "anonymous") {
            const VString name =
                elementName == "auto" ? unqualified(mo->className()) : VString::fromUtf8(element);
            // The module version applies unless the type names its own, and a module minor of 254
            // is written as 0. An absent ZEL.AddedInVersion is an empty string, which does not
            // convert, so `ok` stays false. An entry of 1538 gives 6.2, as 1538 / 256 is 6 with 2
            // left over.
            int major = m_major;
            int minor = m_minor == 254 ? 0 : m_minor;
            bool ok = false;
            const int added = info("ZEL.AddedInVersion").toInt(&ok);
            if (ok) {
                major = added / 256;
                minor = added % 256;
            }
            out += u"        exports: ["_s +
                   quoted(m_uri + u'/' + name + u' ' + VString::number(major) + u'.' +
                          VString::number(minor)) +
                   u"]\n"_s;
        }
        const bool singleton = info("ZEL.Singleton") == u"true"_s;
        // Keeps to the conditions registration applies: no singleton, no ZEL.Creatable of "false",
        // a default constructor and a type based on VObject. Whether there is a default
        // constructor is known only from the caller of addType(). A change to the rule in
        // describeType() or vZelRegisterType() has to be repeated here, or the description will
        // disagree with what is registered.
        const bool creatable = !singleton && info("ZEL.Creatable") != u"false"_s &&
                               type.defaultConstructible && isObject;
        if (singleton)
            out += u"        isSingleton: true\n"_s;
        if (!creatable)
            out += u"        isCreatable: false\n"_s;
        if (const VString attached = info("ZEL.Attached"); !attached.isEmpty())
            out += u"        attachedType: "_s + quoted(attached) + u'\n';
        if (const VString extension = info("ZEL.Extended"); !extension.isEmpty()) {
            out += u"        extension: "_s + quoted(extension) + u'\n';
            if (info("ZEL.ExtensionIsNamespace") == u"true"_s)
                out += u"        extensionIsNamespace: true\n"_s;
        }
        if (const VString interfaces = info("ZEL.Interfaces"); !interfaces.isEmpty()) {
            VStringList names;
            // Spaces around the commas are allowed: "A, B" gives the two names A and B, and an
            // empty part between commas is skipped.
            for (const VString &name : interfaces.split(u',', Vyr::SkipEmptyParts))
                names << name.trimmed();
            out += u"        interfaces: "_s + quotedList(names) + u'\n';
        }
        // Flag types over an enumeration of the type ("Flags:Flag").
        VHash<VString, VString> flagTypes;
        // ZEL.FlagType may occur once per flag type, while ownClassInfo() returns a single entry,
        // so the type's own entries are walked here. Starting at the superclass's count passes
        // over the inherited ones.
        for (int i = mo->superClass() ? mo->superClass()->classInfoCount() : 0;
             i < mo->classInfoCount(); ++i) {
            if (std::string_view(mo->classInfoName(i)) != "ZEL.FlagType")
                continue;
            const VStringList parts = VString::fromUtf8(mo->classInfoValue(i)).split(u':');
            // Stored the other way round, enumeration to flag type, because the enumerations below
            // are looked up by their own name. "Flags:Flag" is kept under Flag; an entry without
            // exactly two parts is ignored.
            if (parts.size() == 2)
                flagTypes.insert(parts.at(1), parts.at(0));
        }
        if (const VString property = info("DefaultProperty"); !property.isEmpty())
            out += u"        defaultProperty: "_s + quoted(property) + u'\n';
        if (const VString property = info("ParentProperty"); !property.isEmpty())
            out += u"        parentProperty: "_s + quoted(property) + u'\n';

        // Starting at the offset leaves out inherited properties, which a reader finds through the
        // prototype. The method and enumeration loops below do the same.
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
            const DescribedType propertyType = describedType(mo->propertyTypeName(i));
            const VStringList attributes =
                VString::fromUtf8(mo->propertyAttributes(i)).split(u' ', Vyr::SkipEmptyParts);
            out += u"        Property { name: "_s + quoted(VString::fromUtf8(mo->propertyName(i))) +
                   u"; type: "_s + quoted(propertyType.name);
            if (propertyType.pointer)
                out += u"; isPointer: true"_s;
            if (!attributes.contains(u"WRITE"_s))
                out += u"; isReadonly: true"_s;
            if (attributes.contains(u"REQUIRED"_s))
                out += u"; isRequired: true"_s;
            if (attributes.contains(u"FINAL"_s))
                out += u"; isFinal: true"_s;
            // Goes through a fixed list of keys, so the members come out in the same order however
            // the property declares its attributes.
            for (const auto &[key, member] :
                 {std::pair{u"READ"_s, u"read"_s}, std::pair{u"WRITE"_s, u"write"_s},
                  std::pair{u"NOTIFY"_s, u"notify"_s}, std::pair{u"BINDABLE"_s, u"bindable"_s}}) {
                const VString value = attributeAfter(attributes, key);
                if (!value.isEmpty())
                    out += u"; "_s + member + u": "_s + quoted(value);
            }
            // Zero is a revision like any other and is written; only the -1 for none is left out.
            if (const int revision = revisionOf(attributes); revision >= 0)
                out += u"; revision: "_s + VString::number(revision);
            out += u" }\n"_s;
        }
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const VMetaMethod method = mo->method(i);
            // Every kind other than a signal is written as a Method.
            const bool signal = method.methodType() == VMetaMethod::Signal;
            out += (signal ? u"        Signal { name: "_s : u"        Method { name: "_s) +
                   quoted(VString::fromUtf8(method.name()));
            const DescribedType result = describedType(method.returnTypeName());
            // A result type is written only when there is something to return, so a method without
            // a type entry is one that returns nothing.
            if (!signal && !result.name.isEmpty() && result.name != u"void"_s)
                out += u"; type: "_s + quoted(result.name);
            out += parameters(method) + u" }\n"_s;
        }
        for (int i = mo->enumeratorOffset(); i < mo->enumeratorCount(); ++i) {
            const VMetaEnum *enumeration = mo->enumerator(i);
            if (!enumeration)
                continue;
            VStringList keys;
            VStringList values;
            // Keys and values are filled in step, so a key and its value share the same position
            // in the two lists. The values are numbers and are joined without quotes.
            for (int k = 0; k < enumeration->keyCount(); ++k) {
                keys << VString::fromUtf8(enumeration->key(k));
                values << VString::number(enumeration->value(k));
            }
            const VString enumName = VString::fromUtf8(enumeration->name());
            // An enumeration with a flag type is described under the flag type's name and keeps
            // its own as alias: for "Flags:Flag" the name is Flags and the alias Flag.
            if (flagTypes.contains(enumName))
                out += u"        Enum { name: "_s + quoted(flagTypes.value(enumName)) +
                       u"; alias: "_s + quoted(enumName) + u"; isFlag: true"_s;
            else
                out += u"        Enum { name: "_s + quoted(enumName);
            out += u"; keys: "_s + quotedList(keys) + u"; values: ["_s + values.join(u", "_s) +
                   u"] }\n"_s;
        }
        out += u"    }\n"_s;
    }
    return out + u"}\n"_s;
}

bool VZelTypeDescriptionWriter::writeTo(const VString &path, VString *error) const
{
    const std::string target = path.toStdString();
    // The temporary file lies beside the target, so the rename stays within one directory.
    const std::string temporary = target + ".part";
    const std::string bytes = text().toStdString();
    {
        // Binary mode keeps line ends as they are on every platform, and truncating discards what
        // an interrupted run may have left in the temporary file.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // Closing flushes the buffered bytes, so the test comes after it: a failed open, write or
        // flush has by then marked the stream. The file also has to be closed before it is
        // renamed.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            if (error)
                *error = u"Cannot write "_s + path;
            return false;
        }
    }
    std::error_code code;
    // With an error code the call reports a failure instead of throwing. The target is touched
    // only in this step, so a failure before it leaves an earlier description in place.
    std::filesystem::rename(temporary, target, code);
    if (code) {
        // The code can be reused here because the failure is already established; whether the
        // removal works does not change the result.
        std::filesystem::remove(temporary, code);
        if (error)
            *error = u"Cannot write "_s + path;
        return false;
    }
    return true;
}
