/*
 * Reports the test documents of a folder as skipped through the unit-test runner. The folder is
 * checked first, then searched, and the sorted relative paths go to the runner as its function
 * names. A missing folder or an empty search ends with exit 1 before the runner sees the
 * arguments.
 */
#include "vyr/test/vbrisktestmain.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vdiriterator.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtestcase_p.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Relative paths of the test documents below `dir`, sorted.
std::vector<std::string> testDocuments(const VString &dir)
{
    std::vector<std::string> documents;
    // The slash belongs to the prefix, so that with the folder "/t" the file "/t/a/tst_x.zel"
    // becomes "a/tst_x.zel" without a leading slash.
    const VString prefix = VDir(dir).absolutePath() + VString(u"/");
    VDirIterator it(VDir(dir).absolutePath(), VStringList{VString(u"tst_*.zel")}, VDir::Files,
                    VDirIterator::Subdirectories);
    while (it.hasNext()) {
        const VString path = it.next();
        documents.push_back(
            (path.startsWith(prefix) ? path.mid(prefix.size()) : path).toUtf8().toStdString());
    }
    // Directory iteration promises no order; sorting keeps the report the same from run to run.
    std::sort(documents.begin(), documents.end());
    return documents;
}

} // namespace

int brisk_test_main(int argc, char **argv, const char *name, const char *sourceDir)
{
    // A std::string must not be built from a null pointer, so null becomes empty text.
    const std::string object = name ? name : "";
    const VString dir = VString::fromUtf8(sourceDir ? sourceDir : "");
    const std::string dirText = sourceDir ? sourceDir : "";
    if (dir.isEmpty() || !VFileInfo(dir).isDir()) {
        std::fprintf(stderr, "%s: the test folder '%s' does not exist\n", object.c_str(),
                     dirText.c_str());
        return 1;
    }
    const std::vector<std::string> documents = testDocuments(dir);
    if (documents.empty()) {
        std::fprintf(stderr, "%s: no test documents (tst_*.zel) in '%s'\n", object.c_str(),
                     dirText.c_str());
        return 1;
    }
    const int result = VTest::Internal::runUnavailable(
        argc, argv, object, documents, "declarative test runner not available in this build");
    // A negative result is turned into the skip exit 77; zero and failure counts pass through.
    return result < 0 ? 77 : result;
}
