// Every Zel document of the repository that parses formats under every
// option set of the formatter's command-line tests (each alone and with a
// column width of 30), and a second pass changes nothing. A test program of
// its own: it runs beside the other formatting tests.

#include "zelformatdocument.h"
#include "zelformattestsupport.h"

#include "../zeldom/zeldomrepositoryfiles.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace Vyr::Literals;

using ZelFormatTest::optionsFor;
using ZelFormatTest::readSource;

class TestZelformatRepository : public VObject
{
    V_OBJECT(TestZelformatRepository, VObject)

private:
    void repositoryDocumentsStable_data();
    void repositoryDocumentsStable();

    V_META_BEGIN
    V_SLOT(repositoryDocumentsStable_data)
    V_SLOT(repositoryDocumentsStable)
    V_META_END
};

void TestZelformatRepository::repositoryDocumentsStable_data()
{
    VTest::addColumn<VString>("file");
    ZelDomTest::addRepositoryFileRows(ZelDomTest::repositoryFiles(
        {"bench", "programs", "src", "tests", "tools", "vyr"}, {".zel"}));
}

// Every Zel document of the repository that parses formats under every
// option set of the command-line tests, and a second pass changes nothing.
void TestZelformatRepository::repositoryDocumentsStable()
{
    VFETCH(VString, file);
    const VString input = readSource(file.toStdString());
    const FormattedDocument plain = formatDocument(file, input, optionsFor({}));
    if (!plain.ok && plain.error.startsWith(u"Syntax error in "_s))
        VSKIP("the document does not parse (a fixture of broken input)");
    VString failure;
    VVERIFY2(
        ZelFormatTest::stableUnder(file, input, ZelFormatTest::commandLineOptionSets(), &failure),
        failure.toUtf8().constData());
}

VTEST_MAIN(TestZelformatRepository)
