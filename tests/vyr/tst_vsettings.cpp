// VSettings in INI format: writing and reading back (tricky keys and values,
// groups, typed values), reading hand-written files, groups and removal,
// and the status.

#include "vyr/core/vmetaenum.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vsettings.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Replaces whatever the file held. The stream closes on return, so a VSettings made afterwards
// reads the whole content; binary mode keeps the line ends as given.
void writeFile(const VString &path, const std::string &content)
{
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out << content;
}

// Reads the whole file without changing line ends. A file that cannot be opened gives an empty
// string, which then fails in the caller's comparison.
std::string readFile(const VString &path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

VString u8(const char *text)
{
    return VString::fromUtf8(text);
}

} // namespace

class TestVSettings : public VObject
{
    V_OBJECT(TestVSettings, VObject)

public:
    void init();
    void roundTrip_data();
    void roundTrip();
    void roundTripAllAtOnce();
    void readHandWritten();
    void typedValuesReadBack();
    void groupsAndRemove();
    void status_data();
    void status();
    void writeClearsReadError();

    V_META_BEGIN
    V_SLOT(init)
    V_SLOT(roundTrip_data)
    V_SLOT(roundTrip)
    V_SLOT(roundTripAllAtOnce)
    V_SLOT(readHandWritten)
    V_SLOT(typedValuesReadBack)
    V_SLOT(groupsAndRemove)
    V_SLOT(status_data)
    V_SLOT(status)
    V_SLOT(writeClearsReadError)
    V_META_END

private:
    // Called from roundTrip_data to fill its table; unlike the tests it has no V_SLOT entry.
    V_TEST_HELPER void addTrickyRows();
    // Owns the folder that m_file points into, so that path is of use only while this pointer
    // holds the same folder.
    std::unique_ptr<VTemporaryDir> m_dir;
    VString m_file;
};

// The tests need a fresh folder for each row, not just for each function: roundTrip expects its
// one key to be all the file holds, and status expects its first paths not to exist yet.
void TestVSettings::init()
{
    m_dir = std::make_unique<VTemporaryDir>();
    VVERIFY(m_dir->isValid());
    m_file = m_dir->filePath(VString("settings.ini"));
}

// Most rows put a character with a meaning in INI files, such as the equals sign, a comment sign,
// a bracket, a quote or a backslash, into both the key and the value, because the two are written
// in different places and need escaping of their own.
void TestVSettings::addTrickyRows()
{
    VTest::addColumn<VString>("key");
    VTest::addColumn<VString>("value");
    VTest::newRow("plain") << u8("plain") << u8("text");
    VTest::newRow("edge blanks") << u8(" spaced key ") << u8("  leading and trailing  ");
    VTest::newRow("equals") << u8("a=b") << u8("c=d");
    VTest::newRow("comment characters") << u8("semi;colon#hash") << u8("; not a comment # no");
    VTest::newRow("quotes") << u8("quote\"key") << u8("\"quoted\" and \"more\"");
    // The value holds a backslash followed by the letter n, not a line end. Written without
    // escaping the backslash, it would read back as a line break.
    VTest::newRow("backslashes") << u8("back\\slash") << u8("C:\\path\\n");
    // In percent encoding %41 stands for A, so the key must not come back as "percentA": the
    // percent sign itself has to be escaped.
    VTest::newRow("percent") << u8("percent%41") << u8("100%");
    VTest::newRow("brackets") << u8("[bracket]") << u8("[x]");
    VTest::newRow("non-ASCII") << u8("cl\xC3\xA9 \xE2\x99\xA6")
                               << u8("\xC3\xA9t\xC3\xA9 \xE2\x99\xA6");
    // A raw line end would finish the entry early, so it must be written in escaped form. The \x01
    // stands last, where no following letter can be taken into the escape.
    VTest::newRow("control characters") << u8("newline") << u8("line1\nline2\ttab\rend\x01");
    VTest::newRow("empty value") << u8("empty") << VString("");
    // Keys without a group are stored under [General], so a group that really has this name must
    // be kept apart from them. The hand-written test reads such a group from [%General].
    VTest::newRow("group named General") << u8("General/inner") << u8("v");
    VTest::newRow("nested groups") << u8("grp/sub/key") << u8("deep");
    VTest::newRow("slash placeholder") << u8("<SLASH>home<SLASH>x/importPaths") << u8("../a:/b");
    // The value must come back as one text with its commas and blanks, not as a list of three.
    VTest::newRow("commas") << u8("list") << u8("a, b, c");
}

void TestVSettings::roundTrip_data()
{
    addTrickyRows();
}

// Each key and value survives writing and reading back on its own.
void TestVSettings::roundTrip()
{
    VFETCH(VString, key);
    VFETCH(VString, value);
    {
        VSettings settings(m_file, VSettings::IniFormat);
        settings.setValue(key, value);
        // Writes now, so the status checked next covers the write as well. roundTripAllAtOnce
        // leaves the writing to the destructor instead.
        settings.sync();
        VCOMPARE(settings.status(), VSettings::NoError);
    }
    VSettings reread(m_file, VSettings::IniFormat);
    VCOMPARE(reread.status(), VSettings::NoError);
    // The list must hold this key alone. A key cut at its equals sign or bracket, or an entry
    // broken in two by a line end, would show here.
    VCOMPARE(reread.allKeys(), VStringList(key));
    VVERIFY(reread.contains(key));
    VCOMPARE(reread.value(key).toString(), value);
}

// All the rows in one file: no entry disturbs another.
void TestVSettings::roundTripAllAtOnce()
{
    const VStringList keys = {u8("plain"),           u8(" spaced key "), u8("a=b"),
                              u8("semi;colon#hash"), u8("[bracket]"),    u8("General/inner"),
                              u8("grp/sub/key"),     u8("grp/top"),      u8("quote\"key")};
    {
        VSettings settings(m_file);
        // Each value starts with the index of its key, for example 3 = "v"; for the fourth one, so
        // swapped entries are noticed. The equals sign, quotes, semicolon and last blank need
        // escaping too.
        for (vsizetype i = 0; i < keys.size(); ++i)
            settings.setValue(keys.at(i), VString::number(int(i)) + u8(" = \"v\"; "));
    } // the destructor writes
    VSettings reread(m_file);
    VCOMPARE(reread.status(), VSettings::NoError);
    VStringList sorted = keys;
    // allKeys gives the keys in sorted order and not in the order they were set, so the expected
    // list is sorted before the comparison.
    sorted.sort();
    VCOMPARE(reread.allKeys(), sorted);
    for (vsizetype i = 0; i < keys.size(); ++i)
        VCOMPARE(reread.value(keys.at(i)).toString(), VString::number(int(i)) + u8(" = \"v\"; "));
    // A group is listed once by its first part: grp/sub/key and grp/top together give one "grp".
    VCOMPARE(reread.childGroups(), (VStringList{u8("General"), u8("grp")}));
}

void TestVSettings::readHandWritten()
{
    // The text starts with a byte order mark and mixes both kinds of line end. docDir stands
    // before any section and IndentWidth under [General]; both become keys without a group. The
    // section [%General] gives the real group "General".
    writeFile(m_file, "\xEF\xBB\xBF; a comment\r\n"
                      "docDir=/docs\r\n"
                      "# another comment\n"
                      "[General]\n"
                      "IndentWidth = 4\n"
                      "\n"
                      "[<SLASH>home<SLASH>user<SLASH>src]\n"
                      "importPaths=\"../ImportPathA\"\n"
                      "[other]\n"
                      "broken line without equals\n"
                      "key =  value with spaces  \n"
                      "Key=case matters\n"
                      "quoted=\"a \\\"b\\\" \\x41\" trailing ignored\n"
                      "[%General]\n"
                      "x=y\n");
    VSettings settings(m_file, VSettings::IniFormat);
    VCOMPARE(settings.status(), VSettings::FormatError); // the broken line
    // Reading goes on after the broken line: the entries behind it, such as other/key and
    // General/x, are present. The order is by character code, so capitals come before small
    // letters and other/Key before other/key.
    VCOMPARE(settings.allKeys(),
             (VStringList{u8("<SLASH>home<SLASH>user<SLASH>src/importPaths"), u8("General/x"),
                          u8("IndentWidth"), u8("docDir"), u8("other/Key"), u8("other/key"),
                          u8("other/quoted")}));
    VCOMPARE(settings.value(u8("docDir")).toString(), u8("/docs"));
    VCOMPARE(settings.value(u8("IndentWidth")).toInt(), 4);
    // What is read from a file stays text; toInt in the line above converts it when asked.
    VVERIFY(settings.value(u8("IndentWidth")).holds<VString>());
    // Blanks around the equals sign and at the end of the line are dropped, those between the
    // words stay. A value that needs its outer blanks has to be quoted.
    VCOMPARE(settings.value(u8("other/key")).toString(), u8("value with spaces"));
    VCOMPARE(settings.value(u8("other/Key")).toString(), u8("case matters"));
    // Inside quotes \" gives a quote and \x41 the letter A. The text after the closing quote is
    // dropped.
    VCOMPARE(settings.value(u8("other/quoted")).toString(), u8("a \"b\" A"));
    VCOMPARE(settings.value(u8("General/x")).toString(), u8("y"));
    // x belongs to the group General, so asking for it without a group finds nothing.
    VVERIFY(!settings.contains(u8("x")));
    VVERIFY(!settings.value(u8("missing")).isValid());
    // The default is returned just for a key that is absent; without one, as above, the result is
    // an invalid variant.
    VCOMPARE(settings.value(u8("missing"), VVariant(7)).toInt(), 7);
    VCOMPARE(settings.childGroups(),
             (VStringList{u8("<SLASH>home<SLASH>user<SLASH>src"), u8("General"), u8("other")}));
    // The name holds no slash, so it is a single group. Inside it keys are given and listed
    // without the group's name.
    settings.beginGroup(u8("<SLASH>home<SLASH>user<SLASH>src"));
    VCOMPARE(settings.childKeys(), VStringList(u8("importPaths")));
    VCOMPARE(settings.value(u8("importPaths")).toString(), u8("../ImportPathA"));
    settings.endGroup();
}

// The values a tool writes as defaults read back through variant conversions.
void TestVSettings::typedValuesReadBack()
{
    {
        VSettings settings(m_file);
        settings.setValue(u8("UseTabs"), VVariant(false));
        settings.setValue(u8("IndentWidth"), VVariant(4));
        settings.setValue(u8("MaxColumnWidth"), VVariant(-1));
        settings.setValue(u8("NewlineType"), VVariant(u8("native")));
        settings.setValue(u8("Ratio"), VVariant(0.5));
        // A null text is stored as an entry with nothing after the equals sign, so the key is
        // still there on reading and its value is empty.
        settings.setValue(u8("Nothing"), VVariant(VString()));
        VCOMPARE(settings.value(u8("UseTabs")).toBool(), false); // before writing, too
    }
    const std::string text = readFile(m_file);
    // Keys without a group are written under [General], and that section opens the file. The
    // searches below include the line ends on both sides, so IndentWidth=4 would not be found
    // inside IndentWidth=40.
    VVERIFY2(text.starts_with("[General]\n"), text.c_str());
    VVERIFY2(text.find("\nUseTabs=false\n") != std::string::npos, text.c_str());
    VVERIFY2(text.find("\nIndentWidth=4\n") != std::string::npos, text.c_str());
    VVERIFY2(text.find("\nNothing=\n") != std::string::npos, text.c_str());
    VSettings reread(m_file);
    VCOMPARE(reread.value(u8("UseTabs")).toBool(), false);
    VCOMPARE(reread.value(u8("IndentWidth")).toInt(), 4);
    VCOMPARE(reread.value(u8("MaxColumnWidth")).toInt(), -1);
    VCOMPARE(reread.value(u8("NewlineType")).toString(), u8("native"));
    VCOMPARE(reread.value(u8("Ratio")).toDouble(), 0.5);
    VCOMPARE(reread.value(u8("Nothing")).toString(), VString(""));
}

void TestVSettings::groupsAndRemove()
{
    VSettings settings(m_file);
    settings.setValue(u8("top"), 1);
    settings.beginGroup(u8("a"));
    settings.setValue(u8("x"), 2);
    // The slash at the end is dropped and the group nests in the current one, giving a/b. One
    // endGroup undoes one beginGroup, so the next one returns to a.
    settings.beginGroup(u8("b/"));
    VCOMPARE(settings.group(), u8("a/b"));
    settings.setValue(u8("y"), 3);
    settings.endGroup();
    settings.setValue(u8("c/z"), 4);
    // Inside a group the lists are relative to it: allKeys goes down through all levels, childKeys
    // gives the direct entries and childGroups the next level of names. The key "top" lies outside
    // and is missing.
    VCOMPARE(settings.allKeys(), (VStringList{u8("b/y"), u8("c/z"), u8("x")}));
    VCOMPARE(settings.childKeys(), VStringList(u8("x")));
    VCOMPARE(settings.childGroups(), (VStringList{u8("b"), u8("c")}));
    VVERIFY(settings.contains(u8("b/y")));
    settings.endGroup();
    VCOMPARE(settings.group(), VString());
    VVERIFY(settings.contains(u8("a/b/y")));
    VVERIFY(!settings.contains(u8("y")));
    VVERIFY(settings.contains(u8("//a//x/"))); // separators are normalised

    // Removing a name takes everything below it as well: a/b/y goes, while a/c/z and a/x stay.
    settings.remove(u8("a/b"));
    VCOMPARE(settings.allKeys(), (VStringList{u8("a/c/z"), u8("a/x"), u8("top")}));
    settings.beginGroup(u8("a"));
    settings.remove(VString()); // the whole current group
    settings.endGroup();
    VCOMPARE(settings.allKeys(), VStringList(u8("top")));
    // The first object is still alive when the second one reads the file, so the changes must be
    // written here and not left to the destructor.
    settings.sync();

    VSettings reread(m_file);
    VCOMPARE(reread.allKeys(), VStringList(u8("top")));
    reread.clear();
    reread.sync();
    VCOMPARE(VSettings(m_file).allKeys(), VStringList());
}

void TestVSettings::status_data()
{
    // 0 missing file, 1 a folder, 2 below a file, 3 a named pipe, 4 a device
    // that never ends
    VTest::addColumn<int>("place");
    VTest::addColumn<bool>("write");
    VTest::addColumn<VSettings::Status>("expected");
    VTest::newRow("missing file reads empty") << 0 << false << VSettings::NoError;
    VTest::newRow("missing file is created") << 0 << true << VSettings::NoError;
    VTest::newRow("folder cannot be read") << 1 << false << VSettings::AccessError;
    // The parent of the path is an ordinary file, so no folder can be made there and the write has
    // to fail.
    VTest::newRow("below a file cannot be written") << 2 << true << VSettings::AccessError;
    // Neither blocks: the pipe has no writer, the device no end.
    VTest::newRow("named pipe cannot be read") << 3 << false << VSettings::AccessError;
    VTest::newRow("endless device cannot be read") << 4 << false << VSettings::AccessError;
}

void TestVSettings::status()
{
    VFETCH(int, place);
    VFETCH(bool, write);
    VFETCH(VSettings::Status, expected);
    // The folder "sub" does not exist either, so the row that writes here also needs the folder to
    // be created.
    VString path = m_dir->filePath(u8("sub/new.ini"));
    if (place == 1) {
        path = m_dir->path();
    } else if (place == 2) {
        writeFile(m_file, "k=v\n");
        path = m_file + u8("/inner.ini");
    } else if (place == 3) {
        path = m_dir->filePath(u8("pipe.ini"));
        // Mode 0600 lets the owner read the pipe, so AccessError comes from the kind of file and
        // not from its permissions.
        VVERIFY(::mkfifo(path.toStdString().c_str(), 0600) == 0);
    } else if (place == 4) {
        path = u8("/dev/zero");
        if (::access("/dev/zero", R_OK) != 0)
            VSKIP("no readable /dev/zero here");
    }
    VSettings settings(path);
    if (write) {
        settings.setValue(u8("k"), u8("v"));
        settings.sync();
    }
    VCOMPARE(settings.status(), expected);
    // A status prints as the name of its enumerator, which is what a failed comparison of two
    // statuses shows.
    VCOMPARE(VTest::toString(expected), std::string(vEnumKey(expected)));
    if (write && expected == VSettings::NoError)
        VCOMPARE(readFile(path), std::string("[General]\nk=v\n"));
}

// A damaged file reports FormatError until the object writes it whole again;
// a sync with nothing to write keeps the error.
void TestVSettings::writeClearsReadError()
{
    writeFile(m_file, "good=1\nbroken line\n");
    VSettings settings(m_file);
    VCOMPARE(settings.status(), VSettings::FormatError);
    settings.sync();
    VCOMPARE(settings.status(), VSettings::FormatError);
    settings.setValue(u8("added"), u8("2"));
    settings.sync();
    VCOMPARE(settings.status(), VSettings::NoError);
    // Writing merges the new key with what could be read: good=1 is kept, the broken line is gone,
    // and the keys stand in sorted order under [General].
    VCOMPARE(readFile(m_file), std::string("[General]\nadded=2\ngood=1\n"));
    VCOMPARE(VSettings(m_file).status(), VSettings::NoError);
}

VTEST_MAIN(TestVSettings)
