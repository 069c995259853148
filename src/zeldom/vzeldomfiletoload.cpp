/*
 * Builds load requests; both factories resolve the given path on disk once, at the call, and
 * differ only in whether text is attached.
 */
#include "zeldom/vzeldomfiletoload.h"

#include "vyr/core/vfileinfo.h"

namespace VZelJS {
namespace Dom {

FileToLoad::FileToLoad(const std::weak_ptr<DomEnvironment> &environment,
                       const VString &canonicalPath, const VString &logicalPath,
                       const std::optional<InMemoryContents> &content)
    : m_environment(environment), m_canonicalPath(canonicalPath), m_logicalPath(logicalPath),
      m_content(content)
{}

FileToLoad FileToLoad::fromFileSystem(const std::shared_ptr<DomEnvironment> &environment,
                                      const VString &path)
{
    return FileToLoad(environment, VFileInfo(path).canonicalFilePath(), path, std::nullopt);
}

FileToLoad FileToLoad::fromMemory(const std::shared_ptr<DomEnvironment> &environment,
                                  const VString &path, const VString &code)
{
    // The disk is still consulted here, so text for a file not yet saved has an empty canonical
    // path and is identified by its logical path alone.
    return FileToLoad(environment, VFileInfo(path).canonicalFilePath(), path,
                      InMemoryContents{code, VDateTime::currentDateTimeUtc()});
}

} // namespace Dom
} // namespace VZelJS
