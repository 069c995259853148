// The engine's registry of modules and types: known modules, registration on
// first import (also from inside a registration), version numbers, lookups
// by name across added and removed versions, and clearing.

#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelengine/vzelregistertype.h"

using namespace Vyr::StringLiterals;

namespace {

// Versions are packed as major * 256 + minor: 1280 is 5.0 and 1536 is 6.0. The type is registered
// for major 6, in which it is already removed, so a lookup for major 6 must fail.
class Versioned : public VObject
{
    V_OBJECT(Versioned, VObject)
public:
    using VObject::VObject;
    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_CLASSINFO("ZEL.AddedInVersion", "1280")
    V_CLASSINFO("ZEL.RemovedInVersion", "1536")
    V_META_END
};

// Its element name differs from its class name, so that lookups can show that only the element
// name counts.
class Renamed : public VObject
{
    V_OBJECT(Renamed, VObject)
public:
    using VObject::VObject;
    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "OtherName")
    V_CLASSINFO("ZEL.Extended", "Versioned")
    V_CLASSINFO("ZEL.ExtensionIsNamespace", "true")
    V_META_END
};

// Has no ZEL.Element entry, so registering it adds nothing to the type list, whatever else its
// class information says.
class NotRegistered : public VObject
{
    V_OBJECT(NotRegistered, VObject)
public:
    using VObject::VObject;
    V_META_BEGIN
    V_CLASSINFO("ZEL.Singleton", "true")
    V_META_END
};

// Counts the runs of the registration function, which tells a real registration from an import
// that found the work done.
int runs = 0;

void registerRegistryTests()
{
    // Counted before the nested import, so a run started from inside would show as a count above
    // 1.
    ++runs;
    // Importing the module from its own registration ends at once.
    VZelTypeRegistry::importModule(u"RegistryTests"_s);
    VZelTypeRegistry::registerModuleVersion(u"RegistryTests"_s, VZelNoVersion, 0);
    vZelRegisterType<NotRegistered>("RegistryTests", 6);
    vZelRegisterType<Renamed>("RegistryTests", 6);
    vZelRegisterType<Versioned>("RegistryTests", 6);
    VZelTypeRegistry::registerModuleVersion(u"RegistryTests"_s, 6, 0);
}

void otherFunction() {}

// Constructed at program start, which makes the module known without running the function; hence
// runs is still 0 when registration() begins.
VZelModuleRegistration registration("RegistryTests", registerRegistryTests);

} // namespace

class TestZelTypeRegistry : public VObject
{
    V_OBJECT(TestZelTypeRegistry, VObject)

public:
    void registration();
    void lookups_data();
    void lookups();

    V_META_BEGIN
    V_SLOT(registration)
    V_SLOT(lookups_data)
    V_SLOT(lookups)
    V_META_END
};

void TestZelTypeRegistry::registration()
{
    // Holds only if registration() comes before lookups(), which imports the module too.
    VCOMPARE(runs, 0);
    VVERIFY(VZelTypeRegistry::isModuleKnown(u"RegistryTests"_s));
    // A second function for a known module is refused; the first stays.
    VVERIFY(!VZelTypeRegistry::registerModuleFunction(u"RegistryTests"_s, otherFunction));
    // An empty module name is refused as well.
    VVERIFY(!VZelTypeRegistry::registerModuleFunction(VString(), otherFunction));

    VVERIFY(VZelTypeRegistry::importModule(u"RegistryTests"_s));
    VVERIFY(VZelTypeRegistry::importModule(u"RegistryTests"_s));
    VCOMPARE(runs, 1);
    // The version registered with VZelNoVersion is listed as 254.0, packed as 254 * 256 = 65024.
    VCOMPARE(VZelTypeRegistry::moduleVersions(u"RegistryTests"_s),
             (VList<int>{vZelVersion(254, 0), vZelVersion(6, 0)}));
    VCOMPARE(vZelVersion(254, 0), 65024);

    const auto types = VZelTypeRegistry::types(u"RegistryTests"_s);
    // Three types were passed to vZelRegisterType(), but NotRegistered leaves no entry.
    VCOMPARE(types.size(), 2);
    VCOMPARE(types.at(0).elementName, u"OtherName"_s);
    VCOMPARE(types.at(0).extensionName, u"Versioned"_s);
    VVERIFY(types.at(0).extensionIsNamespace);
    VCOMPARE(types.at(1).elementName, u"Versioned"_s);
    VCOMPARE(types.at(1).addedInVersion, 1280);
    VCOMPARE(types.at(1).removedInVersion, 1536);

    // Clearing drops the types but keeps the module's function, so the next import runs it again
    // and the count becomes 2.
    zelClearTypeRegistrations();
    VVERIFY(VZelTypeRegistry::types(u"RegistryTests"_s).isEmpty());
    VVERIFY(VZelTypeRegistry::importModule(u"RegistryTests"_s));
    VCOMPARE(runs, 2);
    VCOMPARE(VZelTypeRegistry::types(u"RegistryTests"_s).size(), 2);
}

void TestZelTypeRegistry::lookups_data()
{
    VTest::addColumn<VString>("name");
    VTest::addColumn<int>("major");
    VTest::addColumn<bool>("found");

    // Without a version the added and removed limits don't apply, so the type is found.
    VTest::newRow("any version") << u"Versioned"_s << VZelNoVersion << true;
    VTest::newRow("its major") << u"Versioned"_s << 6 << false; // removed in 6.0
    // Version 5.0 lies within the type's limits, but the type was registered for major 6 only.
    VTest::newRow("other major") << u"Versioned"_s << 5 << false;
    VTest::newRow("own name") << u"OtherName"_s << 6 << true;
    VTest::newRow("class name of a renamed type") << u"Renamed"_s << 6 << false;
    VTest::newRow("unregistered") << u"NotRegistered"_s << VZelNoVersion << false;
    VTest::newRow("empty") << VString() << VZelNoVersion << false;
}

void TestZelTypeRegistry::lookups()
{
    VFETCH(VString, name);
    VFETCH(int, major);
    VFETCH(bool, found);

    // Lets each row work by itself; where the types are already registered, the import changes
    // nothing.
    VVERIFY(VZelTypeRegistry::importModule(u"RegistryTests"_s));
    VCOMPARE(VZelTypeRegistry::typeForName(u"RegistryTests"_s, name, major) != nullptr, found);
}

VTEST_MAIN(TestZelTypeRegistry)
