// The code model under concurrent use, meant for the thread sanitizer as
// well: a snapshot's scopes and DOM are read on one thread while newer
// versions, some of them failing, are parsed on the update task and
// directly on another thread, and the settings-backed searches run on a
// third, as lint retries do.

#include "zells/codemodel/vzelcodemodel.h"
#include "zells/settings/vzeltoolingsettings.h"

#include "zeldom/vzeldomexternalitems.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vthreadpool.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include "codemodeltestsupport.h"

#include <atomic>
#include <thread>

using namespace Vyr::Literals;
using CodeModelTest::MessageCapture;
using ZelLsp::OpenDocumentSnapshot;
using ZelLsp::VZelCodeModel;

namespace {

const VByteArray firstUrl = "file:///zelcodemodelthreads-nowhere/First.zel";
const VByteArray secondUrl = "file:///zelcodemodelthreads-nowhere/Second.zel";

VString versionText(int version)
{
    // Every fourth version fails to parse.
    if (version % 4 == 0)
        return u"Item {\n    property int p%1: \n"_s.arg(version);
    return u"Item {\n    id: root\n    property int p%1: %1\n    Item { property int inner }\n}\n"_s
        .arg(version);
}

} // namespace

class TestZelCodeModelThreads : public VObject
{
    V_OBJECT(TestZelCodeModelThreads, VObject)

public:
    void snapshotReadWhileParsing();

    V_META_BEGIN
    V_SLOT(snapshotReadWhileParsing)
    V_META_END
};

void TestZelCodeModelThreads::snapshotReadWhileParsing()
{
    VZelToolingSettings settings(u"zells"_s);
    VZelCodeModel model(nullptr, &settings);
    MessageCapture quiet(VtWarningMsg);
    model.newOpenFile(firstUrl, 1, versionText(1));
    model.newOpenFile(secondUrl, 1, versionText(1));
    VTRY_VERIFY_WITH_TIMEOUT(model.snapshotByUrl(firstUrl).validDocVersion &&
                                 model.snapshotByUrl(secondUrl).validDocVersion,
                             10000);
    const OpenDocumentSnapshot held = model.snapshotByUrl(firstUrl);
    const auto file = held.validDoc.ownerAs<VZelJS::Dom::ZelFile>();
    VVERIFY(file);
    const VZelJSScope::ConstPtr scope = file->semanticScopeHandle().toStrongRef();
    VVERIFY(scope);
    const VString heldCode = held.validDoc.field(u"code").value().toString();

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> wrongReads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            bool right = scope->hasOwnProperty(u"p1"_s) && scope->ownProperties().size() == 1;
            for (auto it = scope->ownProperties().cbegin(); it != scope->ownProperties().cend();
                 ++it)
                right = right && it.key() == u"p1"_s;
            right = right && held.validDoc.field(u"code").value().toString() == heldCode;
            right = right && file->typeResolver() != nullptr;
            if (!right)
                ++wrongReads;
            ++reads;
        }
    });
    // Lint retries search on the server's thread while the task parses.
    std::thread searcher([&] {
        while (!stop.load()) {
            model.buildPathsForFileUrl(firstUrl);
            model.importPathsForFile(u"/zelcodemodelthreads-nowhere/First.zel"_s);
        }
    });
    const int last = 41; // valid, so both documents end valid
    std::thread direct([&] {
        for (int version = 2; version <= last; ++version) {
            {
                const auto doc = model.openDocumentByUrl(secondUrl).textDocument;
                VMutexLocker lock(doc->mutex());
                doc->setVersion(version);
                doc->setPlainText(versionText(version));
            }
            model.newDocForOpenFile(secondUrl, version, versionText(version));
        }
    });
    for (int version = 2; version <= last; ++version)
        model.newOpenFile(firstUrl, version, versionText(version));
    direct.join();
    VTRY_COMPARE_WITH_TIMEOUT(model.snapshotByUrl(firstUrl).docVersion, std::optional<int>(last),
                              30000);
    VThreadPool::globalInstance()->waitForDone();
    stop.store(true);
    reader.join();
    searcher.join();

    VVERIFY(reads.load() > 0);
    VCOMPARE(wrongReads.load(), 0);
    VCOMPARE(model.snapshotByUrl(secondUrl).docVersion, std::optional<int>(last));
    VCOMPARE(model.snapshotByUrl(secondUrl).validDocVersion, std::optional<int>(last));
    VCOMPARE(model.snapshotByUrl(firstUrl).validDocVersion, std::optional<int>(last));
    // The held snapshot still reads its own version.
    VVERIFY(scope->hasOwnProperty(u"p1"_s));
    VVERIFY(!scope->hasOwnProperty(u"p2"_s));
}

VTEST_MAIN(TestZelCodeModelThreads)
