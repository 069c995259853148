// Removing what a test made: only inside the folder it made, never by an
// empty, relative or escaping path.

#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestfolders.h"
#include "vyr/test/vtestmain.h"

#include <fstream>

using namespace Vyr::StringLiterals;

namespace {

// The stream is a temporary, so the file is closed and its text written out when the statement
// ends. The parent folder has to exist already, because ofstream creates none.
void writeFile(const VString &path)
{
    std::ofstream(path.toStdString()) << "kept\n";
}

} // namespace

// The refused rows show what must survive a bad call and removedInside shows what a good call may
// delete; both build their own Fixture, so no test sees another's folders.
class TestVTestFolders : public VObject
{
    V_OBJECT(TestVTestFolders, VObject)

    // A folder beside the one made, and one made with a file in a subfolder.
    struct Fixture
    {
        VTemporaryDir root;
        VString made;
        VString beside;
        // The paths come from root, and the folders must exist before the files are written.
        // Making made/sub creates made as well.
        Fixture()
        {
            made = root.filePath(u"made"_s);
            beside = root.filePath(u"beside"_s);
            VDir().mkpath(made + u"/sub"_s);
            VDir().mkpath(beside);
            writeFile(made + u"/sub/a.txt"_s);
            writeFile(beside + u"/b.txt"_s);
        }
    };

    void refused_data()
    {
        VTest::addColumn<VString>("madeFolder"); // "<made>" and "<beside>" stand for the fixture's
        VTest::addColumn<VString>("path");
        VTest::newRow("empty path") << u"<made>"_s << VString();
        // refused() makes the made folder current, so "sub" would name a real folder there;
        // accepting it would delete a.txt and be noticed.
        VTest::newRow("relative path") << u"<made>"_s << u"sub"_s;
        VTest::newRow("dot") << u"<made>"_s << u"."_s;
        VTest::newRow("empty made folder") << VString() << u"<made>/sub"_s;
        VTest::newRow("relative made folder") << u"made"_s << u"<made>/sub"_s;
        VTest::newRow("outside") << u"<made>"_s << u"<beside>"_s;
        // As text this begins with the made folder, yet it resolves to the one beside it.
        VTest::newRow("escaping by ..") << u"<made>"_s << u"<made>/../beside"_s;
        // With made at /t/made this is /t/made-other: a bare prefix comparison would accept it, so
        // the match has to end at a path separator.
        VTest::newRow("a name that only starts like it") << u"<made>"_s << u"<made>-other"_s;
        // Every absolute path lies below "/", so a containment test alone would let this through.
        VTest::newRow("the root") << u"/"_s << u"<beside>"_s;
    }
    void refused()
    {
        VFETCH(VString, madeFolder);
        VFETCH(VString, path);
        Fixture f;
        VVERIFY(f.root.isValid());
        const auto fill = [&f](VString text) {
            return text.replace(u"<made>"_s, f.made).replace(u"<beside>"_s, f.beside);
        };
        VTest::ignoreMessage(VtWarningMsg, VRegularExpression(u"^Refusing to remove "_s));
        const VString working = VDir::currentPath();
        VVERIFY(VDir::setCurrent(f.made));
        const bool removed = VTest::removeMadeFolder(fill(madeFolder), fill(path));
        // Put back before the result is checked, so that later tests do not run from a folder that
        // goes away with f.
        VVERIFY(VDir::setCurrent(working));
        VVERIFY(!removed);
        VVERIFY(VFile::exists(f.made + u"/sub/a.txt"_s));
        VVERIFY(VFile::exists(f.beside + u"/b.txt"_s));
    }

    void removedInside()
    {
        Fixture f;
        VVERIFY(f.root.isValid());
        // The trailing "/./" still names sub itself, so this spelling has to be accepted, unlike
        // the bare "." of the refused rows.
        VVERIFY(VTest::removeMadeFolder(f.made, f.made + u"/sub/./"_s));
        VVERIFY(!VFile::exists(f.made + u"/sub"_s));
        VVERIFY(VDir(f.made).exists());
        // Gone already: nothing to do, and that is no failure.
        VVERIFY(VTest::removeMadeFolder(f.made, f.made + u"/sub"_s));
        // The made folder counts as inside itself and can be removed whole, while its neighbour
        // stays.
        VVERIFY(VTest::removeMadeFolder(f.made, f.made));
        VVERIFY(!VDir(f.made).exists());
        VVERIFY(VFile::exists(f.beside + u"/b.txt"_s));
    }

    V_META_BEGIN
    V_SLOT(refused_data)
    V_SLOT(refused)
    V_SLOT(removedInside)
    V_META_END
};

VTEST_MAIN(TestVTestFolders)
