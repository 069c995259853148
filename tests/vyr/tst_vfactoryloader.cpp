// VFactoryLoader: plug-ins (plugins/greeterplugin.cpp, built into
// <build>/plugins/vyrtest) found by interface identifier, their keys and
// instances; files that are not plug-ins of the interface are skipped.

#include "greeterinterface.h"

#include "vyr/core/venvironment.h"
#include "vyr/core/vfactoryloader.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Keeps the order of the array, so a comparison with the result checks the order of the keys as
// well.
VStringList keysOf(const VJsonArray &array)
{
    VStringList keys;
    for (const VJsonValue &v : array)
        keys.append(v.toString());
    return keys;
}

} // namespace

// Each test builds its own loader, so nothing is shared between them and there is no init or
// cleanup.
class TestVFactoryLoader : public VObject
{
    V_OBJECT(TestVFactoryLoader, VObject)

public:
    void loadsByInterfaceId_data();
    void loadsByInterfaceId();
    void instancesAreFresh();
    void indexOf_data();
    void indexOf();
    void skipsWhatIsNotAPlugin();

    V_META_BEGIN
    V_SLOT(loadsByInterfaceId_data)
    V_SLOT(loadsByInterfaceId)
    V_SLOT(instancesAreFresh)
    V_SLOT(indexOf_data)
    V_SLOT(indexOf)
    V_SLOT(skipsWhatIsNotAPlugin)
    V_META_END
};

void TestVFactoryLoader::loadsByInterfaceId_data()
{
    VTest::addColumn<std::string>("interfaceId");
    VTest::addColumn<VString>("folder");
    VTest::addColumn<VStringList>("keys"); // of the one plug-in; empty: none found
    // The keys come back with the case they were declared in, here a capital in the second one
    // only.
    VTest::newRow("greeter") << std::string(VYR_TEST_GREETER_IID) << VString("/vyrtest")
                             << VStringList{VString("hello"), VString("Hi")};
    // The same folder serves two interfaces; the identifier alone decides which plug-in is found.
    VTest::newRow("other interface")
        << std::string(VYR_TEST_OTHER_IID) << VString("/vyrtest") << VStringList(VString("other"));
    VTest::newRow("unknown interface")
        << std::string("org.vyr.test.Nobody/1.0") << VString("/vyrtest") << VStringList();
    // A folder that doesn't exist gives an empty loader, not a failure.
    VTest::newRow("missing folder")
        << std::string(VYR_TEST_GREETER_IID) << VString("/no-such-folder") << VStringList();
}

void TestVFactoryLoader::loadsByInterfaceId()
{
    VFETCH(std::string, interfaceId);
    VFETCH(VString, folder);
    VFETCH(VStringList, keys);
    VFactoryLoader loader(interfaceId.c_str(), folder, Vyr::CaseSensitive);
    const VList<VJsonArray> allKeys = loader.metaDataKeys();
    // With nothing found even index 0 is out of range and gives null. The rest of the test needs
    // an entry and is skipped.
    if (keys.isEmpty()) {
        VCOMPARE(allKeys.size(), vsizetype(0));
        VCOMPARE(loader.instance(0), static_cast<VObject *>(nullptr));
        return;
    }
    VCOMPARE(allKeys.size(), vsizetype(1));
    VCOMPARE(keysOf(allKeys.at(0)), keys);
    // The entry holds more than the keys: the identifier, the library file and the plug-in's own
    // data under MetaData. metaDataKeys() has to agree with the Keys stored there.
    const VJsonObject meta = loader.metaData().at(0);
    VCOMPARE(meta.value("IID").toString(), VString::fromUtf8(interfaceId.c_str()));
    VVERIFY(meta.value("fileName").toString().endsWith(VString(".so")));
    VCOMPARE(keysOf(meta.value("MetaData").toObject().value("Keys").toArray()), keys);

    std::unique_ptr<VObject> instance(loader.instance(0));
    VVERIFY(instance);
    // Checked for the row of the other interface too, so there as well the instance is a
    // GreeterPlugin that greets.
    VCOMPARE(std::string(instance->metaObject()->className()), std::string("GreeterPlugin"));
    auto *greeter = dynamic_cast<GreeterInterface *>(instance.get());
    VVERIFY(greeter);
    VCOMPARE(greeter->greet(VString("you")), VString("Hello, you"));
    // One plug-in was found, so 0 is the only valid index. One past the end and a negative index
    // both give null.
    VCOMPARE(loader.instance(1), static_cast<VObject *>(nullptr));
    VCOMPARE(loader.instance(-1), static_cast<VObject *>(nullptr));
}

// Every call makes a new instance the caller owns; one loader serves many
// users, and instances outlive the loader.
void TestVFactoryLoader::instancesAreFresh()
{
    // Held by pointer so that it can be destroyed before the second instance is used.
    auto loader = std::make_unique<VFactoryLoader>(VYR_TEST_GREETER_IID, VString("/vyrtest"));
    std::unique_ptr<VObject> first(loader->instance(0));
    std::unique_ptr<VObject> second(loader->instance(0));
    VVERIFY(first && second);
    VVERIFY(first.get() != second.get());
    // Deleting one instance, and then the loader, must leave the other working: its code has to
    // stay loaded for the call to greet() below.
    first.reset();
    loader.reset();
    auto *greeter = dynamic_cast<GreeterInterface *>(second.get());
    VVERIFY(greeter);
    VCOMPARE(greeter->greet(VString("again")), VString("Hello, again"));
}

void TestVFactoryLoader::indexOf_data()
{
    VTest::addColumn<VString>("key");
    VTest::addColumn<bool>("caseSensitive");
    VTest::addColumn<int>("index");
    // The index is that of the plug-in, not of the key within it: Hi is the second key, yet the
    // result is 0 because the first plug-in has it.
    VTest::newRow("exact") << VString("Hi") << true << 0;
    VTest::newRow("other case, sensitive") << VString("hi") << true << -1;
    VTest::newRow("other case, insensitive") << VString("HELLO") << false << 0;
    VTest::newRow("absent") << VString("bye") << false << -1;
}

void TestVFactoryLoader::indexOf()
{
    VFETCH(VString, key);
    VFETCH(bool, caseSensitive);
    VFETCH(int, index);
    // The case rule is fixed when the loader is made, so each row needs a loader of its own.
    VFactoryLoader loader(VYR_TEST_GREETER_IID, VString("/vyrtest"),
                          caseSensitive ? Vyr::CaseSensitive : Vyr::CaseInsensitive);
    VCOMPARE(loader.indexOf(key), index);
}

// A plug-ins folder with a copy of the greeter beside a text file named like
// a library, a library without descriptor, a folder named like a library and
// a file of another kind: only the greeter is listed.
void TestVFactoryLoader::skipsWhatIsNotAPlugin()
{
    VTemporaryDir root;
    VVERIFY(root.isValid());
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(root.path().toStdString()) / "mine";
    // Creates mine on the way, which the copies below need, and a folder whose name ends like a
    // library.
    fs::create_directories(folder / "d_folder.so");
    fs::copy_file(VYR_TEST_PLUGIN_GREETER_FILE, folder / "b_greeter.so");
    fs::copy_file(VYR_TEST_PLUGIN_PLAIN_FILE, folder / "c_plain.so");
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // loader looks at the folder.
    std::ofstream(folder / "a_junk.so") << "not a library\n";
    std::ofstream(folder / "readme.txt") << "text\n";

    // Remembered apart from the value, because a variable that is set but empty has to be told
    // from one that isn't set when it is restored.
    const bool wasSet = vEnvironmentVariableIsSet("VYR_PLUGINS_DIR");
    const VByteArray old = vgetenv("VYR_PLUGINS_DIR");
    VVERIFY(vputenv("VYR_PLUGINS_DIR", root.path().toUtf8()));
    // Made while the variable points to the temporary folder. The variable is restored before the
    // checks, so a failed one can't leave it changed for later tests, and the loader has to keep
    // what it found without reading it again.
    VFactoryLoader loader(VYR_TEST_GREETER_IID, VString("/mine"));
    if (wasSet)
        vputenv("VYR_PLUGINS_DIR", old);
    else
        vunsetenv("VYR_PLUGINS_DIR");

    VCOMPARE(loader.metaDataKeys().size(), vsizetype(1));
    VVERIFY(loader.metaData()
                .at(0)
                .value("fileName")
                .toString()
                .endsWith(VString("/mine/b_greeter.so")));
    // Declared after the loader and the temporary folder, so it is destroyed before both.
    std::unique_ptr<VObject> instance(loader.instance(0));
    VVERIFY(dynamic_cast<GreeterInterface *>(instance.get()));
}

VTEST_MAIN(TestVFactoryLoader)
