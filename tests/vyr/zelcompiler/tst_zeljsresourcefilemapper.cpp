// Resource-collection files and the mapper over them: finding the files of
// build folders, both directions of the mapping, paths it does not know, a
// null or empty mapper, and a mapper replaced behind held pointers.

#include "vyr/core/vdir.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtesthostilefiles.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelcompiler/vzeljsresourcefilemapper.h"
#include "vyr/zelcompiler/vzeljsutils.h"
#include "zelcompilertestfiles.h"

#include <memory>

using namespace Vyr::StringLiterals;

class TestVZelJSResourceFileMapper : public VObject
{
    V_OBJECT(TestVZelJSResourceFileMapper, VObject)

public:
    void resourceFilesOfBuildFolders();
    void mapping_data();
    void mapping();
    void replacedMapper();
    void hostileResourceFiles_data();
    void hostileResourceFiles();

    V_META_BEGIN
    V_SLOT(resourceFilesOfBuildFolders)
    V_SLOT(mapping_data)
    V_SLOT(mapping)
    V_SLOT(replacedMapper)
    V_SLOT(hostileResourceFiles_data)
    V_SLOT(hostileResourceFiles)
    V_META_END

private:
    VTemporaryDir m_dir;
};

void TestVZelJSResourceFileMapper::resourceFilesOfBuildFolders()
{
    VVERIFY(m_dir.isValid());
    const VString root = m_dir.path();
    write(root + u"/b1/.vyr/rcc/z.vrc", "");
    write(root + u"/b1/.vyr/rcc/a.vrc", "");
    write(root + u"/b1/.vyr/rcc/notes.txt", "");
    write(root + u"/b1/.vyr/rcc/sub/deeper.vrc", "");
    write(root + u"/b2/.vyr/other/x.vrc", "");
    write(root + u"/b3/.vyr/rcc/c.vrc", "");

    // The folder text is kept as given, not made canonical.
    const VString unclean = root + u"/b2/../b3";
    VCOMPARE(VZelJSUtils::resourceFilesFromBuildFolders(
                 {root + u"/b1", root + u"/b2", root + u"/missing", unclean}),
             VStringList({root + u"/b1/.vyr/rcc/a.vrc", root + u"/b1/.vyr/rcc/z.vrc",
                          unclean + u"/.vyr/rcc/c.vrc"}));
    VVERIFY(VZelJSUtils::resourceFilesFromBuildFolders({}).isEmpty());
}

void TestVZelJSResourceFileMapper::hostileResourceFiles_data()
{
    VTest::addHostileFileRows();
}

void TestVZelJSResourceFileMapper::hostileResourceFiles()
{
    // A resource file that is no readable regular file is refused at once
    // and adds nothing; the mapper goes on with the next one.
    VFETCH(VTest::HostileFile, kind);
    VTemporaryDir dir;
    const VString path = dir.path() + u"/b/.vyr/rcc/hostile.vrc"_s;
    write(dir.path() + u"/b/.vyr/rcc/good.vrc"_s, "/a.zel\ta.zel\n");
    VVERIFY(VTest::makeHostileFile(kind, path));
    VZelJSResourceFileMapper mapper;
    bool added = true;
    VVERIFY(VTest::endsWithin(
        5000, [&] { added = mapper.addResourceFile(path); }, path));
    VVERIFY(!added);
    VVERIFY(mapper.resourceFiles().isEmpty());
    VVERIFY(mapper.addResourceFile(dir.path() + u"/b/.vyr/rcc/good.vrc"_s));
    VCOMPARE(mapper.fileForResource(u"/a.zel"_s), dir.path() + u"/b/a.zel"_s);
}

void TestVZelJSResourceFileMapper::mapping_data()
{
    VTest::addColumn<VString>("vrc"); // the file's content; "<build>" is the build folder
    VTest::addColumn<VString>("resource");
    VTest::addColumn<VString>("source"); // relative to the temporary folder
    VTest::addColumn<VString>("build");  // relative to the temporary folder; empty: none

    VTest::newRow("relative to the build folder")
        << u"/vyr/zel/M/A.zel\t../src/M/A.zel\tM/A.zel\n"_s << u"/vyr/zel/M/A.zel"_s
        << u"src/M/A.zel"_s << u"build/M/A.zel"_s;
    VTest::newRow("nested, comments, CR LF")
        << u"# header\r\n\r\n/vyr/zel/M/X/Y/Z/B.zel\t../src/M/X/Y/Z/B.zel\tM/X/Y/Z/B.zel\r\n"_s
        << u"/vyr/zel/M/X/Y/Z/B.zel"_s << u"src/M/X/Y/Z/B.zel"_s << u"build/M/X/Y/Z/B.zel"_s;
    VTest::newRow("absolute paths")
        << u"vyr/zel/M/C.zel\t<root>/src/./M/C.zel\t<root>/build/M//C.zel\n"_s
        << u"/vyr/zel/M/C.zel"_s << u"src/M/C.zel"_s << u"build/M/C.zel"_s;
    VTest::newRow("no build copy") << u"/vyr/zel/M/D.zel\t../src/M/D.zel\n"_s
                                   << u"/vyr/zel/M/D.zel"_s << u"src/M/D.zel"_s << VString();
}

void TestVZelJSResourceFileMapper::mapping()
{
    VFETCH(VString, vrc);
    VFETCH(VString, resource);
    VFETCH(VString, source);
    VFETCH(VString, build);
    VVERIFY(m_dir.isValid());
    const VString root = m_dir.path();
    const VString file = root + u"/build/.vyr/rcc/m.vrc";
    VString content = vrc;
    content.replace(u"<root>"_s, root);
    write(file, content.toStdString() + "broken line without a tab\n");

    const VZelJSResourceFileMapper mapper({file});
    VVERIFY(!mapper.isEmpty());
    VCOMPARE(mapper.entries().size(), vsizetype(1));
    VVERIFY(mapper.isFile(resource));
    VVERIFY(!mapper.isFile(u"/vyr/zel/M/Unknown.zel"_s));
    const VString sourcePath = root + u'/' + source;
    VCOMPARE(mapper.fileForResource(resource), sourcePath);
    VCOMPARE(mapper.resourcesForFile(sourcePath), VStringList({resource}));

    const VString buildPath = build.isEmpty() ? VString() : root + u'/' + build;
    const VString expectedBuild = build.isEmpty() ? sourcePath : buildPath;
    VCOMPARE(VZelJSUtils::zelBuildPathFromSourcePath(&mapper, sourcePath), expectedBuild);
    if (!build.isEmpty())
        VCOMPARE(VZelJSUtils::zelSourcePathFromBuildPath(&mapper, buildPath), sourcePath);

    // Paths the mapper does not know, and a null or empty mapper, give the
    // path back unchanged.
    const VString other = root + u"/elsewhere/Other.zel";
    VCOMPARE(VZelJSUtils::zelSourcePathFromBuildPath(&mapper, other), other);
    VCOMPARE(VZelJSUtils::zelBuildPathFromSourcePath(&mapper, other), other);
    VCOMPARE(VZelJSUtils::zelSourcePathFromBuildPath(nullptr, buildPath), buildPath);
    const VZelJSResourceFileMapper empty;
    VCOMPARE(VZelJSUtils::zelBuildPathFromSourcePath(&empty, sourcePath), sourcePath);
    const VZelJSResourceFileMapper unreadable({root + u"/no/such.vrc"});
    VVERIFY(unreadable.isEmpty());
}

void TestVZelJSResourceFileMapper::replacedMapper()
{
    VVERIFY(m_dir.isValid());
    const VString root = m_dir.path();
    write(root + u"/one/.vyr/rcc/a.vrc", "/vyr/zel/A.zel\t../src/A.zel\tA.zel\n");
    write(root + u"/two/.vyr/rcc/a.vrc", "/vyr/zel/A.zel\t../src/A.zel\tcopies/A.zel\n");

    // The same source maps to the copy of whichever build the mapper reads;
    // a holder of the shared mapper sees a replacement made in place.
    auto shared = std::make_shared<VZelJSResourceFileMapper>(
        VZelJSUtils::resourceFilesFromBuildFolders({root + u"/one"}));
    const std::shared_ptr<VZelJSResourceFileMapper> held = shared;
    const VString source = root + u"/src/A.zel";
    VCOMPARE(VZelJSUtils::zelBuildPathFromSourcePath(held.get(), source), root + u"/one/A.zel");
    *shared =
        VZelJSResourceFileMapper(VZelJSUtils::resourceFilesFromBuildFolders({root + u"/two"}));
    VCOMPARE(VZelJSUtils::zelBuildPathFromSourcePath(held.get(), source),
             root + u"/two/copies/A.zel");
    VCOMPARE(VZelJSUtils::zelSourcePathFromBuildPath(held.get(), root + u"/one/A.zel"),
             root + u"/one/A.zel");
}

VTEST_MAIN(TestVZelJSResourceFileMapper)
