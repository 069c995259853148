// The hover's help plug-in: a provider over plain help files ("*.vch") that
// map keywords and identifiers to HTML pages beside them. The format is
// described in README.md next to this file.
//
// The plug-in does not link the framework: its symbols come from the
// program that loads it. Help files and pages come from a workspace's
// folder, so they are read by the framework's bounded rule (VRegularFile):
// a page that is a pipe, a device or too large is refused, never read.

#include "zells/features/helpplugininterface.h"
#include "zells/features/vzellshelpproviderbase.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vplugin.h"
#include "vyr/core/vregularfile.h"

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The bytes of a help file or page, or nothing when it is no readable
// regular file. A missing page is usual (the next link is tried); one that
// is there but refused is told, naming it.
bool readHelpFile(const std::string &path, VByteArray *bytes)
{
    const VString name = VString::fromStdString(path);
    VRegularFile::Failure failure;
    if (VRegularFile::read(name, bytes, &failure))
        return true;
    std::error_code error;
    if (std::filesystem::symlink_status(path, error).type() !=
        std::filesystem::file_type::not_found) {
        vWarning().noquote() << VString("Cannot read the help file ") +
                                    VRegularFile::message(name, failure);
    }
    return false;
}

struct Entry
{
    std::string page; // absolute, normal form
    std::string label;
};

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A page named by a help file: a relative path that stays inside the help
// file's folder.
bool pageInside(const std::filesystem::path &folder, const std::string &relative,
                std::filesystem::path *page)
{
    const std::filesystem::path written(relative);
    if (relative.empty() || written.is_absolute())
        return false;
    for (const auto &part : written)
        if (part == "..")
            return false;
    *page = (folder / written).lexically_normal();
    return true;
}

class ZelHelpProvider : public VZelLSHelpProviderBase
{
    V_OBJECT(ZelHelpProvider, VZelLSHelpProviderBase)
public:
    using VZelLSHelpProviderBase::VZelLSHelpProviderBase;

    void addDocumentationFile(const VString &path) override
    {
        const std::string file = path.toStdString();
        if (!m_files.insert(file).second)
            return;
        VByteArray bytes;
        if (!readHelpFile(file, &bytes))
            return;
        std::istringstream in(std::string(bytes.constData(), size_t(bytes.size())));
        const std::filesystem::path folder = std::filesystem::path(file).parent_path();
        std::string space = std::filesystem::path(file).stem().string();
        std::string line;
        while (std::getline(in, line)) {
            line = trimmed(line);
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream words(line);
            std::string kind, name, page;
            words >> kind >> name;
            if (kind == "namespace" && !name.empty()) {
                space = name;
                continue;
            }
            words >> page;
            std::filesystem::path pagePath;
            if (name.empty() || !pageInside(folder, page, &pagePath))
                continue;
            const Entry entry{pagePath.string(), pagePath.filename().string()};
            if (kind == "keyword")
                m_keywords[name].push_back(entry);
            else if (kind == "identifier")
                m_identifiers[name].push_back(entry);
            else
                continue;
            m_pages.insert(entry.page);
        }
        const VString spaceName = VString::fromStdString(space);
        if (!m_namespaces.contains(spaceName))
            m_namespaces << spaceName;
    }

    VByteArray readFileData(const VUrl &url) const override
    {
        if (!url.isLocalFile())
            return VByteArray();
        const std::string page = url.toLocalFile().toStdString();
        if (m_pages.find(page) == m_pages.end())
            return VByteArray();
        VByteArray bytes;
        readHelpFile(page, &bytes);
        return bytes;
    }

    VList<DocumentLink> linksForKeyword(const VString &keyword) const override
    {
        return links(m_keywords, keyword);
    }
    VStringList keywords() const override { return names(m_keywords); }
    VList<DocumentLink> linksForIdentifier(const VString &identifier) const override
    {
        return links(m_identifiers, identifier);
    }
    VStringList identifiers() const override { return names(m_identifiers); }
    VStringList documentationNamespaces() const override { return m_namespaces; }

private:
    using Table = std::map<std::string, std::vector<Entry>>;

    static VList<DocumentLink> links(const Table &table, const VString &name)
    {
        VList<DocumentLink> result;
        const auto found = table.find(name.toStdString());
        if (found == table.end())
            return result;
        for (const Entry &entry : found->second)
            result << DocumentLink{VUrl::fromLocalFile(VString::fromStdString(entry.page)),
                                   VString::fromStdString(entry.label)};
        return result;
    }
    static VStringList names(const Table &table)
    {
        VStringList result;
        for (const auto &entry : table)
            result << VString::fromStdString(entry.first);
        return result;
    }

    std::set<std::string> m_files;
    std::set<std::string> m_pages;
    Table m_keywords;
    Table m_identifiers;
    VStringList m_namespaces;
};

} // namespace

class ZelHelpPlugin : public VObject, public HelpPluginInterface
{
    V_OBJECT(ZelHelpPlugin, VObject)
public:
    VZelLSHelpProviderBase *createHelpProvider(const VString &, VObject *parent) override
    {
        return new ZelHelpProvider(parent);
    }
};

V_PLUGIN_EXPORT(ZelHelpPlugin, HelpPluginInterface_iid, R"({"Keys": ["vch"]})")
