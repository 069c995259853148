#pragma once

// Module trees for the DOM's tests of module files: files written into a
// temporary folder, and the items an environment holds for them.

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomtop.h"
#include "zeldom/vzeldomzeltypesreader.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vtemporarydir.h"

#include <memory>
#include <utility>

namespace ZelDomTest {

// A temporary folder to write module files into; paths are canonical.
class ModuleTree
{
public:
    ModuleTree() : m_root(VFileInfo(m_dir.path()).canonicalFilePath()) {}

    bool isValid() const { return m_dir.isValid() && !m_root.isEmpty(); }
    const VString &root() const { return m_root; }
    VString path(const VString &relativePath) const { return m_root + u'/' + relativePath; }

    // Writes the file (making its folders); returns its canonical path, or
    // the empty text when it could not be written.
    VString write(const VString &relativePath, const VString &content) const
    {
        const VString p = path(relativePath);
        if (!VDir().mkpath(VFileInfo(p).absolutePath()))
            return VString();
        VFile f(p);
        if (!f.open(VIODevice::WriteOnly | VIODevice::Truncate))
            return VString();
        f.write(content.toUtf8());
        f.close();
        return VFileInfo(p).canonicalFilePath();
    }
    bool mkdir(const VString &relativePath) const { return VDir().mkpath(path(relativePath)); }

private:
    VTemporaryDir m_dir;
    VString m_root;
};

// An environment over a new universe, with the load paths given.
inline std::shared_ptr<VZelJS::Dom::DomEnvironment>
makeEnvironment(const VStringList &loadPaths = VStringList())
{
    using namespace VZelJS::Dom;
    return std::make_shared<DomEnvironment>(loadPaths, DomEnvironment::Option::SingleThreaded,
                                            DomCreationOption::Plain);
}

// The item the environment shows for a file item's canonical path.
inline VZelJS::Dom::DomItem itemIn(const std::shared_ptr<VZelJS::Dom::DomEnvironment> &env,
                                   const VZelJS::Dom::Path &canonicalPath)
{
    return VZelJS::Dom::DomItem(env).path(canonicalPath);
}

// Reads the type description at the path (already written) the way a
// loader does and records it in the environment.
inline std::shared_ptr<VZelJS::Dom::ZeltypesFile>
loadZeltypes(const std::shared_ptr<VZelJS::Dom::DomEnvironment> &env, const VString &path,
             const VString &code)
{
    using namespace VZelJS::Dom;
    auto file = std::make_shared<ZeltypesFile>(path, code);
    env->addZeltypesFile(file, AddOption::Overwrite);
    ZeltypesReader(itemIn(env, file->canonicalPath())).parse();
    return file;
}

// Reads the "zeldir" file at the path and records it in the environment.
inline std::shared_ptr<VZelJS::Dom::ZeldirFile>
loadZeldir(const std::shared_ptr<VZelJS::Dom::DomEnvironment> &env, const VString &path,
           const VString &code)
{
    using namespace VZelJS::Dom;
    auto file = ZeldirFile::fromPathAndCode(path, code);
    env->addZeldirFile(file, AddOption::Overwrite);
    return file;
}

} // namespace ZelDomTest
