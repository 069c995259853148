// zelformat: formats Zel documents and JavaScript files (see zelformatrunner.h).

#include "zelformatrunner.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vstringliteral.h"

using namespace Vyr::Literals;

int main(int argc, char **argv)
{
    VCoreApplication app(argc, argv);
    VCoreApplication::setApplicationName(u"zelformat"_s);
    VCoreApplication::setApplicationVersion(u"1.0.0"_s);
    return runZelformatTool(VCoreApplication::arguments());
}
