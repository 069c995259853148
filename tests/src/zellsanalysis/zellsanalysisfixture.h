#pragma once

// The documents the analysis tests work on: a few small files written to a
// fresh temporary folder (so the importer finds a folder's own types on
// disk) and loaded with type analysis into one environment whose load paths
// are that folder and the build's installed modules.
//
//   ZellsTest::Workspace ws({{u"Main.zel"_s, u"Item { id: a }"_s}});
//   DomItem doc = ws.document(u"Main.zel"_s);
//   DomItem item = ws.itemAt(u"Main.zel"_s, u"id: a"_s, 4);   // the "a"

#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include <memory>
#include <utility>

namespace ZellsTest {

using VZelJS::Dom::DomItem;

struct FileText
{
    VString name; // relative to the workspace folder; may hold sub-folders
    VString code;
};

class Workspace
{
public:
    explicit Workspace(const VList<FileText> &files)
    {
        using namespace VZelJS::Dom;
        const VString root = m_dir.path();
        for (const FileText &f : files) {
            const VString path = root + u'/' + f.name;
            VDir().mkpath(VFileInfo(path).absolutePath());
            VFile out(path);
            if (out.open(VIODevice::WriteOnly | VIODevice::Truncate))
                out.write(f.code.toUtf8());
        }
        m_env = std::make_shared<DomEnvironment>(
            VList<VString>{root, VLibraryInfo::path(VLibraryInfo::ZelImportsPath)},
            DomEnvironment::Option::SingleThreaded, DomCreationOption::WithSemantics);
        for (const FileText &f : files) {
            if (!f.name.endsWith(u".zel"))
                continue;
            m_env->loadFile(FileToLoad::fromFileSystem(m_env, path(f.name)),
                            [](const Path &, const DomItem &, const DomItem &) {});
        }
        m_env->loadPendingDependencies();
    }

    bool isValid() const { return m_dir.isValid(); }
    VString path(const VString &name) const
    {
        return VDir::cleanPath(VFileInfo(m_dir.path() + u'/' + name).absoluteFilePath());
    }
    // The document item of a loaded file.
    DomItem document(const VString &name) const { return DomItem(m_env).goToFile(path(name)); }
    VString code(const VString &name) const
    {
        const DomItem doc = document(name);
        const auto file = doc.ownerAs<VZelJS::Dom::ZelFile>();
        return file ? file->code() : VString();
    }

    // The 0-based (line, character) of the `at`-th code unit of the first
    // occurrence of `marker` (of its `occurrence`-th occurrence) in a file.
    std::pair<int, int> position(const VString &name, const VString &marker, int at = 0,
                                 int occurrence = 0) const
    {
        const VString text = code(name);
        vsizetype offset = -1;
        for (int i = 0; i <= occurrence; ++i)
            offset = text.indexOf(marker, offset + 1);
        if (offset < 0)
            return {-1, -1};
        offset += at;
        int line = 0;
        int character = 0;
        for (vsizetype i = 0; i < offset; ++i) {
            if (text.at(i) == u'\n') {
                ++line;
                character = 0;
            } else {
                ++character;
            }
        }
        return {line, character};
    }

    // The first item found under that position; the empty item when none.
    DomItem itemAt(const VString &name, const VString &marker, int at = 0, int occurrence = 0) const
    {
        const auto [line, character] = position(name, marker, at, occurrence);
        const VList<VZelLSUtils::ItemLocation> items =
            VZelLSUtils::itemsFromTextLocation(document(name), line, character);
        return items.isEmpty() ? DomItem() : items.first().domItem;
    }

    // The file name and the 1-based line of a location, as "Main.zel:3".
    VString describe(const std::optional<VZelLSUtils::Location> &l) const
    {
        if (!l)
            return VString(u"none");
        return relative(l->filename()) + u':' + VString::number(l->sourceLocation().startLine);
    }
    // A scope of a document as its file and first line ("Main.zel:3"), a
    // type read from a type description by its internal name ("VBriskItem").
    VString describe(const VZelJSScope::ConstPtr &scope) const
    {
        if (!scope)
            return VString(u"null");
        if (!scope->filePath().endsWith(u".zel"))
            return scope->internalName();
        return relative(scope->filePath()) + u':' +
               VString::number(scope->sourceLocation().startLine);
    }
    VString relative(const VString &filePath) const
    {
        const VString root = VDir::cleanPath(VFileInfo(m_dir.path()).absoluteFilePath()) + u'/';
        return filePath.startsWith(root) ? filePath.mid(root.size()) : filePath;
    }

    const std::shared_ptr<VZelJS::Dom::DomEnvironment> &environment() const { return m_env; }

private:
    VTemporaryDir m_dir;
    std::shared_ptr<VZelJS::Dom::DomEnvironment> m_env;
};

} // namespace ZellsTest

namespace ZellsTest {

// Two documents of one folder: Box.zel declares a type, Main.zel uses it
// with most kinds of names. Line numbers matter to the tests.
inline VList<FileText> boxAndMain()
{
    using namespace Vyr::Literals;
    return {
        {u"Box.zel"_s, u"import VyrBrisk\n"
                       u"\n"
                       u"Rectangle {\n"
                       u"    property int size: 3\n"
                       u"    signal hit(int strength)\n"
                       u"    function grow(by) { return size + by }\n"
                       u"    enum Mode { Small, Large }\n"
                       u"    component Inner: Item {}\n"
                       u"}\n"_s},
        {u"Main.zel"_s,
         u"import VyrBrisk\n"
         u"import VyrBrisk as VB\n"
         u"\n"
         u"Item {\n"
         u"    id: root\n"
         u"    property int count: 1\n"
         u"    signal moved(int dx, int dy)\n"
         u"    function total(a) { let b = a; { let c = b } return a + b + count }\n"
         u"    width: count\n"
         u"    onCountChanged: console.log(count)\n"
         u"    onMoved: function(dx, dy) { return dx + root.width }\n"
         u"    onWidthChanged: function(w, {h}) { return w + h }\n"
         u"    onOpacityChanged: {}\n"
         u"    Box {\n"
         u"        id: box\n"
         u"        size: 4\n"
         u"        onHit: grow(1)\n"
         u"        onSizeChanged: {}\n"
         u"    }\n"
         u"    Text {\n"
         u"        font.pixelSize: 12\n"
         u"        Keys.onPressed: {}\n"
         u"        text: box.size + VB.Rectangle + Box.Inner + SystemInformation.wordSize + "
         u"Box.Small + Box.Mode + root.nothing\n"
         u"    }\n"
         u"    VB.Rectangle {}\n"
         u"    function callIt(): Item { return childAt( 0, 0 ) + callIt( ) }\n"
         u"    Connections { target: box; function onHit(strength) {} }\n"
         u"    Binding { target: box; property: \"size\"; value: 5 }\n"
         u"    property var list: [1, 2]\n"
         u"}\n"_s},
    };
}

// Box.zel and Main.zel with more files of the same folder.
inline VList<FileText> boxAndMainWith(const VList<FileText> &more)
{
    VList<FileText> files = boxAndMain();
    files.append(more);
    return files;
}

} // namespace ZellsTest
