#include "zeldom/vzeldompaths.h"

#include "zeldom/vzeldomerrormessage.h"

#include "vyr/core/vregularexpression.h"
#include "vyr/core/vtranslate.h"

namespace VZelJS {
namespace Dom {
namespace Paths {

namespace {

// Program-lifetime field names: the paths view them.
constexpr char16_t moduleIndexWithUri[] = u"moduleIndexWithUri";
constexpr char16_t moduleScope[] = u"moduleScope";
constexpr char16_t type[] = u"type";
constexpr char16_t zelFileWithPath[] = u"zelFileWithPath";
constexpr char16_t currentItem[] = u"currentItem";
constexpr char16_t components[] = u"components";
constexpr char16_t objects[] = u"objects";

// The major key of a module index: "Latest", empty for -1, else decimal.
VString majorIndexKey(int major)
{
    if (major == Version::Latest)
        return VString(u"Latest");
    if (major == Version::Undefined)
        return VString(u"");
    return VString::number(major);
}

// The major key of a module scope: "Latest", "-1", decimal, empty below -2.
VString majorScopeKey(int major)
{
    if (major == Version::Latest)
        return VString(u"Latest");
    if (major == Version::Undefined)
        return VString(u"-1");
    if (major >= 0)
        return VString::number(major);
    return VString(u"");
}

// The minor key: empty for the latest, "-1", decimal, empty below -2.
VString minorKey(int minor)
{
    if (minor == Version::Undefined)
        return VString(u"-1");
    if (minor >= 0)
        return VString::number(minor);
    return VString(u"");
}

// Reports a module URI that is not a dotted module name.
void checkModuleUri(const VString &uri, const ErrorHandler &errorHandler)
{
    static const VRegularExpression moduleRe(VString(u"\\A\\w+(?:\\.\\w+)*\\Z"));
    if (!moduleRe.match(uri).hasMatch()) {
        Path::myErrors()
            .error(vTranslate("ErrorGroup", "Invalid module name in import %1").arg(uri))
            .handle(errorHandler);
    }
}

} // namespace

Path moduleIndexPath(const VString &uri, int majorVersion, const ErrorHandler &errorHandler)
{
    checkModuleUri(uri, errorHandler);
    return Path::fromRoot(PathRoot::Env)
        .withField(VStringView(moduleIndexWithUri))
        .withKey(uri)
        .withKey(majorIndexKey(majorVersion));
}

Path moduleScopePath(const VString &uri, Version version, const ErrorHandler &errorHandler)
{
    checkModuleUri(uri, errorHandler);
    return Path::fromRoot(PathRoot::Env)
        .withField(VStringView(moduleIndexWithUri))
        .withKey(uri)
        .withKey(majorScopeKey(version.majorVersion))
        .withField(VStringView(moduleScope))
        .withKey(minorKey(version.minorVersion));
}

Path moduleScopePath(const VString &uri, const VString &version, const ErrorHandler &errorHandler)
{
    const Version v = Version::fromString(version);
    if (!version.isEmpty() && !(v.isValid() || v.isLatest())) {
        Path::myErrors()
            .error(vTranslate("ErrorGroup", "Invalid Version %1").arg(version))
            .handle(errorHandler);
    }
    return moduleScopePath(uri, v, errorHandler);
}

Path lookupTypePath(const VString &name)
{
    // Every object's prototype path starts alike: the prefix is made once.
    static const Path typeLookup =
        Path::fromCurrent(PathCurrent::Lookup).withField(VStringView(type));
    // A document names a few types many times: the paths of the types named
    // last are kept and shared (a path is a value; only memory sees it).
    struct Recent
    {
        VString name;
        Path path;
    };
    constexpr int kept = 8;
    thread_local Recent recent[kept];
    thread_local int next = 0;
    for (const Recent &r : recent) {
        if (r.path && r.name == name)
            return r.path;
    }
    Recent &slot = recent[next];
    next = (next + 1) % kept;
    slot.name = name;
    slot.path = typeLookup.withKey(name);
    return slot.path;
}

Path zelFileObjectPath(const VString &canonicalFilePath)
{
    return Path::fromRoot(PathRoot::Top)
        .withField(VStringView(zelFileWithPath))
        .withKey(canonicalFilePath)
        .withField(VStringView(currentItem))
        .withField(VStringView(components))
        .withKey(VString(u""))
        .withIndex(0)
        .withField(VStringView(objects))
        .withIndex(0);
}

} // namespace Paths
} // namespace Dom
} // namespace VZelJS
