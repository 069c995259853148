
// VDir (path cleaning, listings with filters and sort orders, folder
// changes, the current folder, wildcards) and VDirIterator.

#include "vyr/core/vdir.h"
#include "vyr/core/vdiriterator.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fills the file with exactly size bytes, so a test can foretell both the order of a sort by size
// and what VFileInfo::size() returns. Binary mode keeps the byte count exact, and trunc replaces
// what an existing file held.
void writeRaw(const VString &path, vsizetype size)
{
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out << std::string(size_t(size), 'x');
}

// Sets access and modification time to the same whole second. Without following links, a call on a
// link would stamp the link itself and leave its target alone.
void setModified(const VString &path, vint64 seconds)
{
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = seconds;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, path.toStdString().c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The target is stored as given and need not exist, which is how a broken link is made. A relative
// target is resolved from the folder that holds the link, not from the current folder. Returns
// false when the link can't be made, for example because the name is taken.
bool makeLink(const char *target, const VString &link)
{
    return ::symlink(target, link.toStdString().c_str()) == 0;
}

VString realPath(const VString &path)
{
    // With a null buffer realpath allocates the result itself, so it has to be freed here after
    // the copy into a VString. A path that can't be resolved gives an empty string.
    char *resolved = ::realpath(path.toStdString().c_str(), nullptr);
    if (!resolved)
        return VString();
    VString result = VString::fromUtf8(resolved);
    std::free(resolved);
    return result;
}

// Takes the list by value, so the caller's list keeps its order. The order is that of VString's
// operator<, and expected lists compared with a sorted result have to be written in that order.
VStringList sorted(VStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// The tests share only the temporary folder held by m_dir and its resolved path in m_root. They
// use both without setting them, so init has to run first. The fixtures don't clear old content,
// so each listing or iterator row counts on an empty folder.
class TestVDir : public VObject
{
    V_OBJECT(TestVDir, VObject)

public:
    void init();
    void cleanup();

    void cleanPath_data();
    void cleanPath();
    void joinAndNames();
    void listing_data();
    void listing();
    void listingInfo();
    void match_data();
    void match();
    void makeAndRemove();
    void removeRecursivelyKeepsLinkTargets();
    void renameFolder();
    void currentFolder();
    void walkUp();
    void iterator_data();
    void iterator();
    void iteratorFollowsLinksOnce();

    // A new test has to be declared above and listed here as well. The two fixture makers are left
    // out because the tests call them directly.
    V_META_BEGIN
    V_SLOT(init)
    V_SLOT(cleanup)
    V_SLOT(cleanPath_data)
    V_SLOT(cleanPath)
    V_SLOT(joinAndNames)
    V_SLOT(listing_data)
    V_SLOT(listing)
    V_SLOT(listingInfo)
    V_SLOT(match_data)
    V_SLOT(match)
    V_SLOT(makeAndRemove)
    V_SLOT(removeRecursivelyKeepsLinkTargets)
    V_SLOT(renameFolder)
    V_SLOT(currentFolder)
    V_SLOT(walkUp)
    V_SLOT(iterator_data)
    V_SLOT(iterator)
    V_SLOT(iteratorFollowsLinksOnce)
    V_META_END

private:
    // A folder with files of several kinds (see init).
    V_TEST_HELPER void makeListingFixture();
    // A small tree with a hidden folder, a link to a folder and a link back up to the root, for
    // the iterator tests.
    V_TEST_HELPER void makeTreeFixture();

    std::unique_ptr<VTemporaryDir> m_dir;
    VString m_root; // its real path
};

void TestVDir::init()
{
    m_dir = std::make_unique<VTemporaryDir>();
    VVERIFY(m_dir->isValid());
    // Resolved because canonicalPath() and canonicalFilePath() results are compared with it. If
    // the temporary folder is itself reached through a link, its plain path would differ from
    // them.
    m_root = realPath(m_dir->path());
}

void TestVDir::cleanup()
{
    // Destroys the temporary folder object but leaves the old text in m_root, which names a usable
    // folder again only after the next init.
    m_dir.reset();
}

void TestVDir::cleanPath_data()
{
    // The column names and types have to agree with the VFETCH lines in cleanPath(), as in the
    // other data methods and their tests.
    VTest::addColumn<VString>("path");
    VTest::addColumn<VString>("expected");

    VTest::newRow("already clean") << VString("/a/b") << VString("/a/b");
    VTest::newRow("leading parent kept")
        << VString("../domdata/domitem") << VString("../domdata/domitem");
    VTest::newRow("file then parent gives the folder")
        << VString("/x/y/file.zel/..") << VString("/x/y");
    VTest::newRow("dot steps") << VString("./a/./b/.") << VString("a/b");
    VTest::newRow("doubled separators") << VString("a//b///c") << VString("a/b/c");
    VTest::newRow("trailing separator") << VString("/a/b/") << VString("/a/b");
    // The first parent step cancels b and the second cancels a, so only c is left.
    VTest::newRow("name and parent cancel") << VString("a/b/../../c") << VString("c");
    // The first parent step cancels a. The second has nothing left to cancel and must stay, since
    // a relative path may really lead above its start: a/../../x becomes ../x.
    VTest::newRow("parents beyond a relative start") << VString("a/../../x") << VString("../x");
    // An absolute path can't climb above the root, so here the surplus parent steps are dropped
    // instead of kept.
    VTest::newRow("parents above the root go") << VString("/../../a") << VString("/a");
    VTest::newRow("root") << VString("//") << VString("/");
    // A relative path whose steps all cancel becomes a dot, not an empty string. Empty input is a
    // separate case, the last row, and stays empty.
    VTest::newRow("nothing left") << VString("a/..") << VString(".");
    VTest::newRow("dot") << VString(".") << VString(".");
    VTest::newRow("two leading parents") << VString("../../a/./b") << VString("../../a/b");
    // Only steps that are exactly one or two dots are special. Names that begin with dots, or
    // consist of three, are ordinary names.
    VTest::newRow("dots in names")
        << VString("/a/.hidden/..x/...") << VString("/a/.hidden/..x/...");
    // The colon and slash act as a root: the parent step cancels a, and the prefix survives the
    // cleaning.
    VTest::newRow("resource") << VString(":/a/../b//c/") << VString(":/b/c");
    VTest::newRow("empty") << VString("") << VString("");
}

void TestVDir::cleanPath()
{
    VFETCH(VString, path);
    VFETCH(VString, expected);
    VCOMPARE(VDir::cleanPath(path), expected);
}

void TestVDir::joinAndNames()
{
    // filePath() puts exactly one separator between folder and name, also when the folder is the
    // root or already ends in one. An absolute name ignores the folder altogether.
    VCOMPARE(VDir("a/b").filePath("c.zel"), VString("a/b/c.zel"));
    VCOMPARE(VDir("/").filePath("x"), VString("/x"));
    VCOMPARE(VDir("a/").filePath("x"), VString("a/x"));
    VCOMPARE(VDir("a").filePath("/abs/x"), VString("/abs/x"));
    VCOMPARE(VDir().path(), VString("."));
    VCOMPARE(VDir("/p/q/").dirName(), VString("q"));
    VCOMPARE(VDir(m_root).absoluteFilePath("n"), m_root + "/n");
    VVERIFY(VDir::isAbsolutePath("/a"));
    VVERIFY(VDir::isAbsolutePath(":/a"));
    VVERIFY(VDir::isRelativePath("a/b"));
    VVERIFY(!VDir(m_root + "/missing").exists());
    VVERIFY(VDir(m_root).exists());
    // canonicalPath() needs an existing folder. For a missing one it gives an empty string rather
    // than a cleaned guess.
    VCOMPARE(VDir(m_root + "/./").canonicalPath(), m_root);
    VCOMPARE(VDir(m_root + "/missing").canonicalPath(), VString());
}

void TestVDir::makeListingFixture()
{
    const VDir dir(m_root);
    // The four visible files have different sizes, 10 to 40 bytes, so a sort by size has a single
    // right answer. Their names mix upper and lower case to tell the two name orders apart.
    writeRaw(m_root + "/b.zel", 30);
    writeRaw(m_root + "/A.zel", 10);
    writeRaw(m_root + "/a.txt", 40);
    writeRaw(m_root + "/C.ZEL", 20);
    writeRaw(m_root + "/.hidden.zel", 1);
    dir.mkdir("sub");
    dir.mkdir("Sub2");
    dir.mkdir(".git");
    // Relative to the folder of the link, so it leads to the b.zel beside it and is listed as a
    // file.
    makeLink("b.zel", m_root + "/link.zel");
    // The target doesn't exist. Such an entry is missing from a plain listing of files and appears
    // when System is asked for.
    makeLink("missing", m_root + "/broken.zel");
    // Modification times: C.ZEL newest, then a.txt, b.zel, A.zel.
    setModified(m_root + "/A.zel", 1000);
    // The times don't follow the order of names or sizes, so a sort by time can't pass by
    // accident. The links keep the time of their creation, which is why the row sorted by time
    // leaves them out.
    setModified(m_root + "/b.zel", 2000);
    setModified(m_root + "/a.txt", 3000);
    setModified(m_root + "/C.ZEL", 4000);
}

void TestVDir::listing_data()
{
    VTest::addColumn<VStringList>("nameFilters");
    VTest::addColumn<int>("filters");
    VTest::addColumn<int>("sort");
    VTest::addColumn<VStringList>("expected");

    using D = VDir;
    // An empty list of name filters lets every name through.
    const VStringList none;
    // The dot entries belong to the default listing, while the hidden names and the broken link
    // don't. Ignoring case, a.txt comes before A.zel because t sorts before z.
    VTest::newRow("defaults: all but hidden, by name ignoring case")
        << none << int(D::NoFilter) << int(D::NoSort)
        << VStringList({".", "..", "a.txt", "A.zel", "b.zel", "C.ZEL", "link.zel", "sub", "Sub2"});
    // Name alone compares case-sensitively, so the capitals in A.zel and C.ZEL go before every
    // lower-case name.
    VTest::newRow("files by name, case-sensitive")
        << none << int(D::Files) << int(D::Name)
        << VStringList({"A.zel", "C.ZEL", "a.txt", "b.zel", "link.zel"});
    VTest::newRow("name filter ignores case, sorted ignoring case")
        << VStringList({"*.zel"}) << int(D::Files) << int(D::NoSort)
        << VStringList({"A.zel", "b.zel", "C.ZEL", "link.zel"});
    // CaseSensitive among the filters concerns the matching of names, not the order: C.ZEL no
    // longer fits *.zel and drops out.
    VTest::newRow("case-sensitive name filter")
        << VStringList({"*.zel"}) << int(D::Files | D::CaseSensitive) << int(D::Name)
        << VStringList({"A.zel", "b.zel", "link.zel"});
    VTest::newRow("hidden files when asked")
        << VStringList({"*.zel"}) << int(D::Files | D::Hidden) << int(D::Name)
        << VStringList({".hidden.zel", "A.zel", "C.ZEL", "b.zel", "link.zel"});
    VTest::newRow("no symbolic links") << VStringList({"*.zel"}) << int(D::Files | D::NoSymLinks)
                                       << int(D::Name) << VStringList({"A.zel", "C.ZEL", "b.zel"});
    VTest::newRow("folders without dot entries")
        << none << int(D::Dirs | D::NoDotAndDotDot) << int(D::Name) << VStringList({"Sub2", "sub"});
    VTest::newRow("folders with hidden ones")
        << none << int(D::Dirs | D::Hidden | D::NoDotAndDotDot) << int(D::Name)
        << VStringList({".git", "Sub2", "sub"});
    VTest::newRow("only NoDot keeps dot-dot")
        << none << int(D::Dirs | D::NoDot) << int(D::Name) << VStringList({"..", "Sub2", "sub"});
    VTest::newRow("broken links are system entries")
        << VStringList({"b*"}) << int(D::Files | D::System) << int(D::Name)
        << VStringList({"b.zel", "broken.zel"});
    VTest::newRow("folders first")
        << none << int(D::AllEntries | D::NoDotAndDotDot)
        << int(D::Name | D::IgnoreCase | D::DirsFirst)
        << VStringList({"sub", "Sub2", "a.txt", "A.zel", "b.zel", "C.ZEL", "link.zel"});
    // Reversed turns the order round within each group but doesn't swap the groups. Unreversed,
    // the list would be A.zel, b.zel, C.ZEL, link.zel, sub, Sub2; here files and folders are each
    // turned round and the folders stay last.
    VTest::newRow("folders last, reversed")
        << VStringList({"*.zel", "s*"}) << int(D::AllEntries | D::NoDotAndDotDot)
        << int(D::Name | D::IgnoreCase | D::DirsLast | D::Reversed)
        << VStringList({"link.zel", "C.ZEL", "b.zel", "A.zel", "Sub2", "sub"});
    VTest::newRow("question mark is one character")
        << VStringList({"?.zel"}) << int(D::Files) << int(D::Name)
        << VStringList({"A.zel", "C.ZEL", "b.zel"});
    VTest::newRow("several name filters") << VStringList({"*.txt", "C*"}) << int(D::Files)
                                          << int(D::Name) << VStringList({"C.ZEL", "a.txt"});
    // Neither folder fits *.txt, yet both are listed, while the files still have to fit. Without
    // DirsFirst, folders and files are mixed by name: S, then a, then s.
    VTest::newRow("AllDirs lists folders whatever the name filters")
        << VStringList({"*.txt"}) << int(D::Files | D::AllDirs | D::NoDotAndDotDot) << int(D::Name)
        << VStringList({"Sub2", "a.txt", "sub"});
    // NoDotAndDotDot names no kind of entry, so the filter must not be read as asking for nothing.
    VTest::newRow("attribute filter alone lists every kind")
        << VStringList({"s*"}) << int(D::NoDotAndDotDot) << int(D::Name)
        << VStringList({"Sub2", "sub"});
    // By size the files are 40, 30, 20 and 10 bytes. Size and Time put the largest and the newest
    // first, without Reversed.
    VTest::newRow("largest first") << none << int(D::Files | D::NoSymLinks) << int(D::Size)
                                   << VStringList({"a.txt", "b.zel", "C.ZEL", "A.zel"});
    VTest::newRow("newest first") << none << int(D::Files | D::NoSymLinks) << int(D::Time)
                                  << VStringList({"C.ZEL", "a.txt", "b.zel", "A.zel"});
    VTest::newRow("by suffix") << VStringList({"*.zel", "*.txt"}) << int(D::Files | D::NoSymLinks)
                               << int(D::Name | D::Type | D::IgnoreCase)
                               << VStringList({"a.txt", "A.zel", "b.zel", "C.ZEL"});
    // The expected order here is arbitrary, since listing() sorts both sides before it compares
    // them.
    VTest::newRow("unsorted holds the same entries")
        << VStringList({"*.zel"}) << int(D::Files) << int(D::Unsorted)
        << VStringList({"A.zel", "b.zel", "C.ZEL", "link.zel"});
}

void TestVDir::listing()
{
    VFETCH(VStringList, nameFilters);
    VFETCH(int, filters);
    VFETCH(int, sort);
    VFETCH(VStringList, expected);
    makeListingFixture();

    const VDir dir(m_dir->path());
    VStringList names =
        dir.entryList(nameFilters, VDir::Filters::fromInt(filters), VDir::SortFlags::fromInt(sort));
    // An unsorted listing has no fixed order, so both lists are brought into the same one.
    // expected is changed in place, and the second comparison below relies on that.
    if (sort == VDir::Unsorted) {
        names = sorted(names);
        expected = sorted(expected);
    }
    VCOMPARE(names, expected);

    // The settings of the object stand in for NoFilter / NoSort.
    VDir configured(m_dir->path());
    configured.setNameFilters(nameFilters);
    // For NoFilter and NoSort the setters aren't called, so those rows check that a new object's
    // own settings give the default listing.
    if (filters != VDir::NoFilter)
        configured.setFilter(VDir::Filters::fromInt(filters));
    if (sort != VDir::NoSort)
        configured.setSorting(VDir::SortFlags::fromInt(sort));
    VStringList again = configured.entryList();
    if (sort == VDir::Unsorted)
        again = sorted(again);
    VCOMPARE(again, expected);
}

void TestVDir::listingInfo()
{
    makeListingFixture();
    // The odd ending shows that the paths of the entries keep the folder text as given: the first
    // is the folder path followed by /./A.zel, neither cleaned nor resolved.
    const VString relative = m_dir->path() + "/./";
    const VFileInfoList infos = VDir(relative).entryInfoList({"*.zel"}, VDir::Files, VDir::Name);
    VCOMPARE(infos.size(), vsizetype(4));
    VCOMPARE(infos.at(0).filePath(), relative + "A.zel");
    VCOMPARE(infos.at(0).size(), vint64(10));
    // Case-sensitive order gives A.zel, C.ZEL, b.zel, link.zel, so index 3 is the link. Its
    // canonical path is that of the b.zel it leads to.
    VVERIFY(infos.at(3).isSymLink());
    VCOMPARE(infos.at(3).canonicalFilePath(), m_root + "/b.zel");
    // A missing folder and a path that names a file both give an empty list.
    VCOMPARE(VDir(m_root + "/missing").entryList(), VStringList());
    VCOMPARE(VDir(m_root + "/A.zel").entryList(), VStringList());
}

void TestVDir::match_data()
{
    VTest::addColumn<VString>("pattern");
    VTest::addColumn<VString>("name");
    VTest::addColumn<bool>("matches");

    VTest::newRow("star matches empty") << VString("*") << VString("") << true;
    VTest::newRow("suffix ignoring case") << VString("*.zel") << VString("Main.ZEL") << true;
    // A pattern has to cover the whole name, so text after the suffix makes it fail.
    VTest::newRow("suffix must end the name") << VString("*.zel") << VString("a.zel.bak") << false;
    VTest::newRow("question mark") << VString("a?c") << VString("abc") << true;
    VTest::newRow("question mark needs a character") << VString("a?c") << VString("ac") << false;
    VTest::newRow("set") << VString("[ab]x") << VString("bx") << true;
    VTest::newRow("negated set") << VString("[!ab]x") << VString("ax") << false;
    VTest::newRow("range ignoring case") << VString("[a-c]1") << VString("B1") << true;
    // The first star takes x and the a after it fits. The second star then has to grow over xxa
    // before the b fits at the end of the name.
    VTest::newRow("star backtracks") << VString("*a*b") << VString("xaxxab") << true;
    VTest::newRow("prefix") << VString("build*") << VString("build.debug") << true;
    VTest::newRow("prefix mismatch") << VString("build*") << VString("rebuild") << false;
    // A bracket that is never closed stands for itself instead of making the pattern invalid.
    VTest::newRow("unclosed bracket is literal") << VString("a[") << VString("a[") << true;
    // A semicolon separates patterns, and one that fits is enough.
    VTest::newRow("two patterns") << VString("*.h;*.cpp") << VString("x.cpp") << true;
    // The pattern starts with a small accented letter and the name with its capital, so ignoring
    // case has to work beyond ASCII and on whole characters, not on UTF-8 bytes.
    VTest::newRow("non-ASCII") << VString::fromUtf8("\xc3\xa9*")
                               << VString::fromUtf8("\xc3\x89t\xc3\xa9") << true;
}

void TestVDir::match()
{
    VFETCH(VString, pattern);
    VFETCH(VString, name);
    VFETCH(bool, matches);
    VCOMPARE(VDir::match(pattern, name), matches);
}

void TestVDir::makeAndRemove()
{
    // The steps build on each other: later checks need the folders and files that earlier ones
    // made, so their order matters.
    VDir dir(m_root);
    VVERIFY(dir.mkpath("a/b/c"));
    VVERIFY(VFileInfo(m_root + "/a/b/c").isDir());
    VVERIFY(dir.mkpath("a/b/c")); // already there
    VVERIFY(dir.mkpath(m_root + "/abs/path"));
    // Unlike mkpath(), which accepts a folder that is already there, mkdir() fails on one.
    VVERIFY(!dir.mkdir("a")); // exists
    VVERIFY(dir.mkdir("d"));
    writeRaw(m_root + "/a/file", 1);
    // A file can't serve as a folder on the way, and as the last step it doesn't count as an
    // existing folder either.
    VVERIFY(!dir.mkpath("a/file/below"));
    VVERIFY(!dir.mkpath("a/file"));
    VVERIFY(!dir.rmdir("a")); // not empty
    VVERIFY(dir.rmdir("d"));
    VVERIFY(!dir.exists("d"));
    VVERIFY(dir.exists("a/file"));
    VVERIFY(dir.remove("a/file"));
    VVERIFY(!dir.remove("a/file"));

    // a/b/c is still there from the first mkpath(). The nested file and the hidden one make sure
    // that the removal goes down to the bottom and also takes entries a default listing leaves
    // out.
    writeRaw(m_root + "/a/b/c/deep.txt", 3);
    writeRaw(m_root + "/a/.hidden", 3);
    VDir tree(m_root + "/a");
    VVERIFY(tree.removeRecursively());
    VVERIFY(!VFileInfo::exists(m_root + "/a"));
    // Nothing to remove counts as done.
    VVERIFY(tree.removeRecursively());
    VVERIFY(VDir(m_root + "/never/was").removeRecursively());
}

void TestVDir::removeRecursivelyKeepsLinkTargets()
{
    VDir dir(m_root);
    VVERIFY(dir.mkpath("outside/keep"));
    writeRaw(m_root + "/outside/keep/file", 1);
    VVERIFY(dir.mkpath("tree/inner"));
    // Resolved from tree/inner, two steps up is the root, so the link leads to the outside folder.
    // The file link below starts one level higher and needs one step less.
    VVERIFY(makeLink("../../outside", m_root + "/tree/inner/out"));
    VVERIFY(makeLink("../outside/keep/file", m_root + "/tree/filelink"));
    VVERIFY(makeLink("outside", m_root + "/toplink"));

    // Both links have to be removed as links. Going through the one in inner would delete the
    // content of outside.
    VVERIFY(VDir(m_root + "/tree").removeRecursively());
    VVERIFY(!VFileInfo::exists(m_root + "/tree"));
    VVERIFY(VFileInfo(m_root + "/outside/keep/file").isFile());

    // A link given as the folder goes itself; what it points to stays.
    VVERIFY(VDir(m_root + "/toplink").removeRecursively());
    VVERIFY(!VFileInfo(m_root + "/toplink").isSymLink());
    VVERIFY(VFileInfo(m_root + "/outside/keep/file").isFile());
}

void TestVDir::renameFolder()
{
    VDir dir(m_root);
    VVERIFY(dir.mkpath("VyrZel/inner"));
    writeRaw(m_root + "/VyrZel/inner/x", 1);
    VVERIFY(dir.rename("VyrZel", "VyrZel.orig"));
    VVERIFY(!dir.exists("VyrZel"));
    VVERIFY(dir.exists("VyrZel.orig/inner/x"));
    VVERIFY(dir.rename("VyrZel.orig", "VyrZel"));
    VVERIFY(dir.exists("VyrZel/inner/x"));

    // Never onto something that exists, not even an empty folder.
    VVERIFY(dir.mkdir("empty"));
    // The system's own rename may replace an empty folder, so this case needs a refusal of its
    // own. The check after the next attempt shows that a refused rename leaves the source where it
    // was.
    VVERIFY(!dir.rename("VyrZel", "empty"));
    writeRaw(m_root + "/file", 1);
    VVERIFY(!dir.rename("VyrZel", "file"));
    VVERIFY(dir.exists("VyrZel/inner/x"));
    VVERIFY(!dir.rename("missing", "other"));
}

void TestVDir::currentFolder()
{
    // The current folder belongs to the whole process. The results are therefore stored first and
    // compared after the old folder is set again, so a failed comparison can't leave the process
    // inside the temporary folder.
    const VString before = VDir::currentPath();
    VVERIFY(VDir(m_root).mkpath("sub"));
    VVERIFY(VDir::setCurrent(m_root + "/sub"));
    const VString now = VDir::currentPath();
    // There is no folder x, so the step and its parent have to cancel in the text, without looking
    // at the disk.
    const VString absolute = VDir("x/..").absolutePath();
    const VString fromCurrent = VDir::current().path();
    const bool failed = VDir::setCurrent(m_root + "/missing");
    const VString afterFailure = VDir::currentPath();
    VVERIFY(VDir::setCurrent(before));

    VCOMPARE(now, m_root + "/sub");
    VCOMPARE(absolute, m_root + "/sub");
    VCOMPARE(fromCurrent, m_root + "/sub");
    VVERIFY(!failed);
    VCOMPARE(afterFailure, m_root + "/sub");
    VVERIFY(!VDir::setCurrent(VString()));
}

void TestVDir::walkUp()
{
    VDir dir(m_root);
    VVERIFY(dir.mkpath("a/b"));
    VDir walker(m_root + "/a/b");
    VVERIFY(walker.cdUp());
    VCOMPARE(walker.path(), m_root + "/a");
    // A failed cd() returns false and leaves the path as it was.
    VVERIFY(!walker.cd("missing"));
    VCOMPARE(walker.path(), m_root + "/a");
    VVERIFY(walker.cd("b"));
    VCOMPARE(walker.path(), m_root + "/a/b");

    // Walking up ends at the root, which has no parent.
    int steps = 0;
    // The bound ends the loop even if cdUp() never fails. With a root of /tmp/t the walk starts at
    // /tmp/t/a/b and takes four successful steps: the two separators in the root path plus two for
    // a and b.
    while (walker.cdUp() && steps < 100)
        ++steps;
    VVERIFY(walker.isRoot());
    VCOMPARE(walker.path(), VString("/"));
    VCOMPARE(steps, int(m_root.count(u'/')) + 2);
    VVERIFY(!walker.cd(".."));
    VCOMPARE(walker.path(), VString("/"));
}

void TestVDir::makeTreeFixture()
{
    VDir dir(m_root);
    dir.mkpath("sub/deep");
    dir.mkpath(".hid");
    writeRaw(m_root + "/a.zel", 1);
    writeRaw(m_root + "/sub/b.zel", 1);
    writeRaw(m_root + "/sub/d.txt", 1);
    writeRaw(m_root + "/sub/deep/c.zel", 1);
    writeRaw(m_root + "/.hid/e.zel", 1);
    // Gives the files in sub a second route from the root.
    makeLink("sub", m_root + "/linkdir");
    // Two steps up from sub/deep is the root, so a walk that follows links and doesn't remember
    // where it has been would never end.
    makeLink("../..", m_root + "/sub/deep/loop");
}

void TestVDir::iterator_data()
{
    VTest::addColumn<VStringList>("nameFilters");
    VTest::addColumn<int>("filters");
    VTest::addColumn<int>("flags");
    // iterator() sorts what it found but not this list, so each row has to be written in sorted
    // order.
    VTest::addColumn<VStringList>("expected"); // paths below the root

    using D = VDir;
    using I = VDirIterator;
    const VStringList zel({"*.zel"});
    VTest::newRow("one level") << zel << int(D::Files) << int(I::NoIteratorFlags)
                               << VStringList({"a.zel"});
    // linkdir is not entered, or b.zel would also turn up as linkdir/b.zel.
    VTest::newRow("recursive without following links")
        << zel << int(D::Files) << int(I::Subdirectories)
        << VStringList({"a.zel", "sub/b.zel", "sub/deep/c.zel"});
    // Hidden affects the descent too: without it .hid is not entered, and e.zel in it is missed
    // although its own name isn't hidden.
    VTest::newRow("recursive with hidden folders")
        << zel << int(D::Files | D::Hidden) << int(I::Subdirectories)
        << VStringList({".hid/e.zel", "a.zel", "sub/b.zel", "sub/deep/c.zel"});
    // Links are listed as entries but not entered. Unlike the default listing of VDir, this one
    // has no dot entries.
    VTest::newRow("every entry by default")
        << VStringList() << int(D::NoFilter) << int(I::Subdirectories)
        << VStringList({"a.zel", "linkdir", "sub", "sub/b.zel", "sub/d.txt", "sub/deep",
                        "sub/deep/c.zel", "sub/deep/loop"});
    // Both links lead to folders, so NoSymLinks is needed to keep them out.
    VTest::newRow("folders only") << VStringList()
                                  << int(D::Dirs | D::NoDotAndDotDot | D::NoSymLinks)
                                  << int(I::Subdirectories) << VStringList({"sub", "sub/deep"});
}

void TestVDir::iterator()
{
    VFETCH(VStringList, nameFilters);
    VFETCH(int, filters);
    VFETCH(int, flags);
    VFETCH(VStringList, expected);
    makeTreeFixture();

    VDirIterator it(m_root, nameFilters, VDir::Filters::fromInt(filters),
                    VDirIterator::IteratorFlags::fromInt(flags));
    VCOMPARE(it.path(), m_root);
    VStringList found;
    while (it.hasNext()) {
        const VString path = it.next();
        // After next() the accessors describe the entry just returned, not the one to come.
        VCOMPARE(it.filePath(), path);
        VCOMPARE(it.fileInfo().filePath(), path);
        VCOMPARE(it.fileName(), VFileInfo(path).fileName());
        VVERIFY(path.startsWith(m_root + u'/'));
        // Cuts off the root and the separator after it: with a root of /t, /t/sub/b.zel becomes
        // sub/b.zel.
        found.append(path.mid(m_root.size() + 1));
        // Checked inside the loop so that a walk caught in a link loop fails at the first surplus
        // entry instead of running on.
        VVERIFY(found.size() <= expected.size());
    }
    VCOMPARE(sorted(found), expected);
    // Past the end next() gives an empty string.
    VCOMPARE(it.next(), VString());
}

void TestVDir::iteratorFollowsLinksOnce()
{
    makeTreeFixture();
    // "linkdir" leads to "sub" and "sub/deep/loop" back to the root: every
    // real folder is walked once and the walk ends.
    VDirIterator it(m_root, {"*.zel"}, VDir::Files,
                    VDirIterator::Subdirectories | VDirIterator::FollowSymlinks);
    VStringList names;
    VStringList realFiles;
    // The limit ends the test even if the walk goes round in circles.
    while (it.hasNext() && names.size() < 20) {
        const VFileInfo info = it.nextFileInfo();
        names.append(info.fileName());
        // The same folder can be reached as sub or as linkdir, and which comes first depends on
        // the order of the walk. The canonical path is the same either way.
        realFiles.append(info.canonicalFilePath());
    }
    VCOMPARE(sorted(names), VStringList({"a.zel", "b.zel", "c.zel"}));
    VCOMPARE(sorted(realFiles),
             VStringList({m_root + "/a.zel", m_root + "/sub/b.zel", m_root + "/sub/deep/c.zel"}));

    // A linked folder is walked when the links are followed.
    VDirIterator viaLink(m_root + "/linkdir", VDir::Files,
                         VDirIterator::Subdirectories | VDirIterator::FollowSymlinks);
    VStringList below;
    while (viaLink.hasNext() && below.size() < 20)
        below.append(viaLink.next().mid(m_root.size() + 1));
    // The walk starts in the real folder sub under the name linkdir. Through deep/loop it reaches
    // the root and finds a.zel there, but it doesn't enter sub again, so b.zel appears once.
    VCOMPARE(sorted(below), VStringList({"linkdir/b.zel", "linkdir/d.txt", "linkdir/deep/c.zel",
                                         "linkdir/deep/loop/a.zel"}));
}

VTEST_MAIN(TestVDir)
