/*
 * Returns URIs unchanged both ways and assembles, without running it, a CMake build command.
 */
#include "zells/analysis/vzellsutils.h"

using namespace Vyr::Literals;

namespace VZelLSUtils {

VByteArray lspUriToZelUrl(const VByteArray &uri)
{
    return uri;
}

VByteArray zelUrlToLspUri(const VByteArray &url)
{
    return url;
}

std::pair<VString, VStringList> cmakeBuildCommand(const VString &path)
{
    VStringList arguments;
    // The path is its own list element, so spaces in it need no quoting.
    arguments << u"--build"_s << path << u"-t"_s << u"all_zeltyperegistrations"_s;
    return {u"cmake"_s, arguments};
}

} // namespace VZelLSUtils
