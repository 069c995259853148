#pragma once

// One request to load a file into an environment: the environment it is
// meant for (never kept alive by the request), the file's canonical path
// (empty when the path names no existing file), the path as the caller gave
// it, and for text held in memory that text with the time it was taken.
//
//   auto disk = FileToLoad::fromFileSystem(env, u"/src/Main.zel"_s);
//   auto open = FileToLoad::fromMemory(env, u"/src/Main.zel"_s, editorText);

#include "vyr/core/vdatetime.h"
#include "vyr/core/vstring.h"

#include <memory>
#include <optional>

namespace VZelJS {
namespace Dom {

class DomEnvironment;

class FileToLoad
{
public:
    struct InMemoryContents
    {
        VString data;
        VDateTime date = VDateTime::currentDateTimeUtc();
    };

    FileToLoad(const std::weak_ptr<DomEnvironment> &environment, const VString &canonicalPath,
               const VString &logicalPath, const std::optional<InMemoryContents> &content);
    FileToLoad() = default;

    static FileToLoad fromFileSystem(const std::shared_ptr<DomEnvironment> &environment,
                                     const VString &canonicalPath);
    static FileToLoad fromMemory(const std::shared_ptr<DomEnvironment> &environment,
                                 const VString &path, const VString &code);

    std::weak_ptr<DomEnvironment> environment() const { return m_environment; }
    VString canonicalPath() const { return m_canonicalPath; }
    void setCanonicalPath(const VString &path) { m_canonicalPath = path; }
    VString logicalPath() const { return m_logicalPath; }
    std::optional<InMemoryContents> content() const { return m_content; }

private:
    std::weak_ptr<DomEnvironment> m_environment;
    VString m_canonicalPath;
    VString m_logicalPath;
    std::optional<InMemoryContents> m_content;
};

} // namespace Dom
} // namespace VZelJS
