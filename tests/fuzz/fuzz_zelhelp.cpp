// libFuzzer target: the help plug-in reading a workspace's help file and its
// pages, and the hover's extraction of text out of them.
//
// The input is the help file ("h.vch") up to its first zero byte and the
// page after it, written as item.html and more/type.html of a fresh folder
// beside a page that is a named pipe (pipe.html) and one that is a link to
// /dev/zero (zero.html). The help manager loads the plug-in and reads the
// folder; then every page of every keyword and identifier is read through
// the plug-in and each strategy extracts from it, briefly and in detail.
// Nothing may block or read a device, and a page read through the plug-in
// is the page's bytes or nothing.

#include "zells/features/helpmanager.h"
#include "zells/features/htmlextractor.h"
#include "zells/features/vzellshelpproviderbase.h"

#include "fuzzsupport.h"
#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vurl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void extractAll(const VString &page, const VString &name)
{
    using VZelJS::Dom::DomType;
    const VString member = name.mid(name.lastIndexOf(u':') + 1);
    for (DomType kind : {DomType::ZelObject, DomType::PropertyDefinition, DomType::MethodInfo}) {
        ExtractDocumentation extractor(kind);
        for (auto mode :
             {HtmlExtractor::ExtractionMode::Brief, HtmlExtractor::ExtractionMode::Detailed}) {
            extractor.execute(page, name, mode);
            extractor.execute(page, member, mode);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::application("fuzz_zelhelp");
    const char *bytes = reinterpret_cast<const char *>(data);
    const char *zero = static_cast<const char *>(std::memchr(bytes, 0, size));
    const std::string help(bytes, zero ? size_t(zero - bytes) : size);
    const std::string page = zero ? std::string(zero + 1, size - help.size() - 1) : std::string();

    VTemporaryDir folder;
    const std::filesystem::path root(folder.path().toStdString());
    std::error_code error;
    std::filesystem::create_directories(root / "more", error);
    std::ofstream(root / "h.vch", std::ios::binary) << help;
    std::ofstream(root / "item.html", std::ios::binary) << page;
    std::ofstream(root / "more" / "type.html", std::ios::binary) << page;
    ::mkfifo((root / "pipe.html").c_str(), 0644);
    ::symlink("/dev/zero", (root / "zero.html").c_str());

    HelpManager manager;
    VZelLSHelpProviderBase *provider = manager.helpProvider();
    if (!provider)
        std::abort(); // the plug-in must be there for the run to mean anything
    manager.setDocumentationRootPath(folder.path());
    const VByteArray pageBytes(page.data(), vsizetype(page.size()));
    for (const bool keywords : {true, false}) {
        const VStringList names = keywords ? provider->keywords() : provider->identifiers();
        for (const VString &entry : names) {
            const auto links =
                keywords ? provider->linksForKeyword(entry) : provider->linksForIdentifier(entry);
            for (const VZelLSHelpProviderBase::DocumentLink &link : links) {
                const VByteArray read = provider->readFileData(link.url);
                // Only the regular files of the folder read as anything.
                const VString file = link.url.toLocalFile();
                const bool isPage = file.endsWith(VString("/item.html")) ||
                                    file.endsWith(VString("/more/type.html"));
                const bool isHelp = file.endsWith(VString("/h.vch"));
                if (!read.isEmpty() && !(isPage && read == pageBytes) &&
                    !(isHelp && read == VByteArray(help.data(), vsizetype(help.size()))))
                    std::abort();
                extractAll(VString::fromUtf8(read), entry);
            }
        }
    }
    extractAll(VString::fromUtf8(pageBytes), VString("Item"));
    return 0;
}
