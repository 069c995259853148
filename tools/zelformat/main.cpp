// zelformat: formats Zel documents and JavaScript files (see zelformatrunner.h).

#include "zelformatrunner.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vstringliteral.h"

#include <malloc.h>

using namespace Vyr::Literals;

int main(int argc, char **argv)
{
    // One document is read, formatted and written, then the process ends:
    // its large texts and trees stay on the heap instead of going to and
    // from the system in separate mappings (each a round of page faults).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
    VCoreApplication app(argc, argv);
    VCoreApplication::setApplicationName(u"zelformat"_s);
    VCoreApplication::setApplicationVersion(u"1.0.0"_s);
    return runZelformatTool(VCoreApplication::arguments());
}
