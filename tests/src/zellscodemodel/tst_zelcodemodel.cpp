// The code model's open documents: the snapshot rules of a parse (higher,
// lower and equal versions, invalid parses, documents closed or overtaken),
// the update task's busy periods and turns, the snapshot dump, the
// documentation root, snapshots that later parses leave alone, documents
// that are no local file, and memory over many versions.

#include "zells/codemodel/vzelcodemodel.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vscopeguard.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vthreadpool.h"
#include "vyr/core/vurl.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include "codemodeltestsupport.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

using namespace Vyr::Literals;
using CodeModelTest::MessageCapture;
using ZelLsp::OpenDocumentSnapshot;
using ZelLsp::VZelCodeModel;

namespace {

const char *const serverCategory = "vyr.languageserver.server";
const VString validText = u"Item {\n    property int first: 1\n}\n"_s;
// The value and the closing brace are missing, so the parse yields a document that is not valid.
const VString invalidText = u"Item {\n    property int broken: \n"_s;

// A document whose file does not exist: it is parsed from its text.
const VByteArray docUrl = "file:///zelcodemodeltest-nowhere/Doc.zel";

// Gives the empty case the type std::optional<int>, so that it can stand as one arm of a
// conditional expression whose other arm is a version.
std::optional<int> noVersion()
{
    return std::nullopt;
}

// Counts updatedSnapshot of a model, on whichever thread it comes.
struct SignalCounter
{
    // The connection keeps a pointer to this counter, so no update may still be running when the
    // counter goes out of scope. Connect it after any set-up parse whose signal should not count.
    explicit SignalCounter(VZelCodeModel *model)
    {
        VObject::connect(model, &VZelCodeModel::updatedSnapshot, [this](const VByteArray &url) {
            std::lock_guard<std::mutex> lock(mutex);
            urls.append(url);
        });
    }
    int count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(urls.size());
    }
    VList<VByteArray> received()
    {
        // Hands out a copy made under the lock, so the caller can go through it while a pool
        // thread may still append.
        std::lock_guard<std::mutex> lock(mutex);
        return urls;
    }
    std::mutex mutex;
    VList<VByteArray> urls;
};

// Keeps the global pool busy until released, so that work queued meanwhile
// starts together.
class PoolBlocker
{
public:
    // Limits the pool to one thread and fills that thread with a waiting job. The constructor
    // returns only when the job is running; otherwise work queued right afterwards could get the
    // thread first.
    PoolBlocker()
    {
        VThreadPool *pool = VThreadPool::globalInstance();
        m_oldMax = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        pool->start([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_running = true;
            m_changed.notify_all();
            // The predicate lets the job go on at once if the release came before the wait, and
            // puts it back to sleep after a spurious wake-up.
            m_changed.wait(lock, [this] { return m_released; });
        });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_running; });
    }
    // The order matters: waiting before the release would never end, and the job uses this
    // object's members, so it must be over before they go. Since the wait also covers the work
    // queued meanwhile, tests can check results right after the blocker's scope without polling.
    ~PoolBlocker()
    {
        release();
        VThreadPool::globalInstance()->waitForDone();
        VThreadPool::globalInstance()->setMaxThreadCount(m_oldMax);
    }
    // The flag stays set, so a second call, such as the destructor's after an explicit release,
    // changes nothing.
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_running = false;
    bool m_released = false;
    int m_oldMax = 1;
};

// Changes only the version of the editor's text; the text stays and no parse is queued. Tests use
// it to decide which version counts as the latest when they parse one directly. A document that is
// not open is left alone.
void setTextVersion(VZelCodeModel &model, const VByteArray &url, int version)
{
    const auto doc = model.openDocumentByUrl(url).textDocument;
    if (!doc)
        return;
    // The update task may be using the same text document on another thread, hence its own mutex
    // around the change.
    VMutexLocker lock(doc->mutex());
    doc->setVersion(version);
}

// Null when the item does not belong to a file, as with an empty snapshot. Otherwise the strong
// reference keeps the scope alive for as long as the caller holds it, which matters to tests that
// check when scopes are freed.
VZelJSScope::ConstPtr rootScope(const VZelJS::Dom::DomItem &doc)
{
    const auto file = doc.ownerAs<VZelJS::Dom::ZelFile>();
    if (!file)
        return nullptr;
    return file->semanticScopeHandle().toStrongRef();
}

// Compares which object owns the items and not their contents, so it shows whether a snapshot kept
// its file or got another one.
bool sameFile(const VZelJS::Dom::DomItem &a, const VZelJS::Dom::DomItem &b)
{
    return a.owningItemPtr() == b.owningItemPtr();
}

// Opens the document and waits until the update task has parsed it and
// ended; false when that took more than five seconds.
bool openParsed(VZelCodeModel &model, const VByteArray &url, int version, const VString &text)
{
    model.newOpenFile(url, version, text);
    // An empty version differs from every number, so a document not parsed yet keeps the loop
    // waiting. The version must be new to the model: if the snapshot already has it, the loop ends
    // at once without waiting for the new text.
    for (int waited = 0; model.snapshotByUrl(url).docVersion != version; waited += 10) {
        if (waited > 5000)
            return false;
        VTest::vWait(10);
    }
    // The snapshot can show the version while the task is still finishing, so the pool is waited
    // for as well, with a limit of its own.
    return VThreadPool::globalInstance()->waitForDone(5000);
}

VString dumpText(const OpenDocumentSnapshot &snapshot, OpenDocumentSnapshot::DumpOptions flags)
{
    VString text;
    // The VDebug is a temporary that ends with this statement, so the text is complete before it
    // is returned.
    snapshot.dump(VDebug(&text), flags);
    return text;
}

} // namespace

// Each test builds its own model, but all share the global thread pool and the single message
// capture. A test therefore has to let its queued work finish before it returns.
class TestZelCodeModel : public VObject
{
    V_OBJECT(TestZelCodeModel, VObject)

public:
    void snapshotRules_data();
    void snapshotRules();
    void firstParseInvalid();
    void closedWhileQueued();
    void reopenKeepsSnapshot();
    void sameVersionNotParsedAgain();
    void oneTaskPerBusyPeriod();
    void requeuedDocumentYieldsItsTurn();
    void emptyQueueStartsNothing();
    void dump_data();
    void dump();
    void documentationRoot();
    void snapshotsKeepTheirScopes();
    void notLocalFiles_data();
    void notLocalFiles();
    void manyVersionsReleaseOldOnes();
    void replacedSnapshotsFreed_data();
    void replacedSnapshotsFreed();
    void importPaths();

    V_META_BEGIN
    V_SLOT(snapshotRules_data)
    V_SLOT(snapshotRules)
    V_SLOT(firstParseInvalid)
    V_SLOT(closedWhileQueued)
    V_SLOT(reopenKeepsSnapshot)
    V_SLOT(sameVersionNotParsedAgain)
    V_SLOT(oneTaskPerBusyPeriod)
    V_SLOT(requeuedDocumentYieldsItsTurn)
    V_SLOT(emptyQueueStartsNothing)
    V_SLOT(dump_data)
    V_SLOT(dump)
    V_SLOT(documentationRoot)
    V_SLOT(snapshotsKeepTheirScopes)
    V_SLOT(notLocalFiles_data)
    V_SLOT(notLocalFiles)
    V_SLOT(manyVersionsReleaseOldOnes)
    V_SLOT(replacedSnapshotsFreed_data)
    V_SLOT(replacedSnapshotsFreed)
    V_SLOT(importPaths)
    V_META_END
};

void TestZelCodeModel::snapshotRules_data()
{
    // Each row starts from version 5, valid, parsed by the update task; the
    // editor's text then has `textVersion` and version `parsed` is parsed
    // directly.
    VTest::addColumn<int>("textVersion");
    VTest::addColumn<int>("parsed");
    VTest::addColumn<bool>("valid");
    VTest::addColumn<bool>("close");
    // In the two expected versions -1 stands for none, since a column of integers cannot hold an
    // empty optional.
    VTest::addColumn<int>("docVersion");
    VTest::addColumn<int>("validDocVersion");
    VTest::addColumn<bool>("signalled");
    VTest::addColumn<VStringList>("warnings");

    // The log prints a URL in quotation marks, and the messages are compared letter for letter,
    // down to the double blank in "to  8".
    const VString u = u"\"file:///zelcodemodeltest-nowhere/Doc.zel\""_s;
    VTest::newRow("higher") << 7 << 7 << true << false << 7 << 7 << true << VStringList();
    // The latest and the valid document move separately: a failed parse of version 8 becomes the
    // latest one while the valid one stays at 5.
    VTest::newRow("higher, invalid")
        << 8 << 8 << false << false << 8 << 5 << true
        << VStringList{u"avoid update of validDoc to  8 of document "_s + u +
                       u" as it is invalid"_s};
    // The text goes down to 3 as well, so that the parse counts as current and gets as far as the
    // comparison with the snapshot. Both documents stay at 5, yet the signal is still sent.
    VTest::newRow("lower text")
        << 3 << 3 << true << false << 5 << 5 << true
        << VStringList{u"skipping update of current doc to obsolete version 3 of document "_s + u,
                       u"skippig update of valid doc to obsolete version 3 of document "_s + u};
    // Only a strictly higher version replaces a snapshot; 5 over 5 is treated like a lower one.
    VTest::newRow("equal")
        << 5 << 5 << true << false << 5 << 5 << true
        << VStringList{u"skipping update of current doc to obsolete version 5 of document "_s + u,
                       u"skippig update of valid doc to obsolete version 5 of document "_s + u};
    VTest::newRow("lower, invalid")
        << 4 << 4 << false << false << 5 << 5 << true
        << VStringList{u"skipping update of current doc to obsolete version 4 of document "_s + u,
                       u"avoid update of validDoc to  4 of document "_s + u +
                           u" as it is invalid"_s};
    // Version 6 is higher than the snapshot's 5 but is dropped because the text has reached 9 by
    // then. Unlike the obsolete versions above, it sends no signal.
    VTest::newRow("overtaken") << 9 << 6 << true << false << 5 << 5 << false
                               << VStringList{u"docUpdate: version 6 of document "_s + u +
                                              u" is not the latest anymore"_s};
    VTest::newRow("closed") << 5 << 6 << true << true << -1 << -1 << false
                            << VStringList{u"ignoring update to closed document "_s + u};
}

void TestZelCodeModel::snapshotRules()
{
    VFETCH(int, textVersion);
    VFETCH(int, parsed);
    VFETCH(bool, valid);
    VFETCH(bool, close);
    VFETCH(int, docVersion);
    VFETCH(int, validDocVersion);
    VFETCH(bool, signalled);
    VFETCH(VStringList, warnings);

    VZelCodeModel model;
    {
        // Swallows the warnings of the set-up parse. It must end before the next capture starts,
        // because captures share one static list and each puts back the handler it found.
        MessageCapture quiet(VtWarningMsg);
        VVERIFY(openParsed(model, docUrl, 5, validText));
    }
    const OpenDocumentSnapshot before = model.snapshotByUrl(docUrl);
    // Has to come before the closing, since a closed document has no text whose version could be
    // set.
    setTextVersion(model, docUrl, textVersion);
    if (close)
        model.closeOpenFile(docUrl);

    SignalCounter signals(&model);
    MessageCapture capture(VtWarningMsg);
    // Another text than the one parsed first: the DOM keeps the record of a
    // text it has already.
    model.newDocForOpenFile(docUrl, parsed,
                            valid ? u"Item {\n    property int second: 2\n}\n"_s : invalidText);
    // The parse ran on this thread, so messages and signals are complete here without waiting. The
    // whole list is compared, which also fixes the order of the warnings.
    VCOMPARE(capture.messages(serverCategory), warnings);
    VCOMPARE(signals.count(), signalled ? 1 : 0);

    const OpenDocumentSnapshot after = model.snapshotByUrl(docUrl);
    VCOMPARE(after.docVersion, docVersion < 0 ? noVersion() : std::optional<int>(docVersion));
    VCOMPARE(after.validDocVersion,
             validDocVersion < 0 ? noVersion() : std::optional<int>(validDocVersion));
    // Items change only together with their versions.
    VCOMPARE(sameFile(after.doc, before.doc), after.docVersion == before.docVersion);
    // Checked apart from the latest document because one can change without the other, as in the
    // row "higher, invalid".
    VCOMPARE(sameFile(after.validDoc, before.validDoc),
             after.validDocVersion == before.validDocVersion);
    // Parsing alone does not fill in the scope version; it stays empty in all rows.
    VVERIFY(after.scopeVersion == noVersion());
}

void TestZelCodeModel::firstParseInvalid()
{
    VZelCodeModel model;
    // Starts before the document is opened, because the warning comes from the pool's thread and
    // could otherwise be missed.
    MessageCapture capture(VtWarningMsg);
    model.newOpenFile(docUrl, 1, invalidText);
    VTRY_COMPARE_WITH_TIMEOUT(model.snapshotByUrl(docUrl).docVersion, std::optional<int>(1), 5000);
    const OpenDocumentSnapshot s = model.snapshotByUrl(docUrl);
    // With no earlier valid version to keep, the valid document stays empty, while the latest one
    // holds the result of the failed parse.
    VVERIFY(!s.validDocVersion);
    VVERIFY(!s.validDoc);
    VVERIFY(bool(s.doc));
    VThreadPool::globalInstance()->waitForDone();
    VCOMPARE(capture.messages(serverCategory),
             VStringList{u"avoid update of validDoc to  1 of document "
                         "\"file:///zelcodemodeltest-nowhere/Doc.zel\" as it is invalid"_s});
}

void TestZelCodeModel::closedWhileQueued()
{
    VZelCodeModel model;
    SignalCounter signals(&model);
    MessageCapture capture(VtWarningMsg);
    {
        // Opening and closing both happen before the update task can run. The end of this scope
        // then lets the task go and waits for it, so it meets a document that is already closed
        // and must pass over it without signal or message.
        PoolBlocker blocker;
        model.newOpenFile(docUrl, 1, validText);
        model.closeOpenFile(docUrl);
    }
    VCOMPARE(signals.count(), 0);
    VCOMPARE(capture.messages(), VStringList());
    VVERIFY(!model.openDocumentByUrl(docUrl).textDocument);
    VVERIFY(!model.snapshotByUrl(docUrl).docVersion);
}

void TestZelCodeModel::reopenKeepsSnapshot()
{
    VZelCodeModel model;
    VVERIFY(openParsed(model, docUrl, 1, validText));
    const auto textBefore = model.openDocumentByUrl(docUrl).textDocument;
    {
        PoolBlocker blocker;
        model.newOpenFile(docUrl, 2, u"Item {}\n"_s);
        const ZelLsp::OpenDocument reopened = model.openDocumentByUrl(docUrl);
        // The blocker holds the second parse back: text and version are already the new ones,
        // while the snapshot still shows version 1. Readers have to expect the two to differ.
        VCOMPARE(reopened.snapshot.docVersion, std::optional<int>(1));
        VCOMPARE(reopened.textDocument, textBefore);
        // Declared after the blocker and so released before it. The other way round, the blocker's
        // destructor would wait for a task that may need this very mutex.
        VMutexLocker lock(reopened.textDocument->mutex());
        VCOMPARE(reopened.textDocument->toPlainText(), u"Item {}\n"_s);
        VCOMPARE(reopened.textDocument->version(), std::optional<int>(2));
    }
    VCOMPARE(model.snapshotByUrl(docUrl).docVersion, std::optional<int>(2));

    // Closed and opened again: the snapshot starts empty.
    model.closeOpenFile(docUrl);
    // Keeps version 3 from being parsed before the check, which would otherwise depend on timing.
    // Being declared after the model, it also drains the pool while the model still exists.
    PoolBlocker blocker;
    model.newOpenFile(docUrl, 3, validText);
    VVERIFY(!model.snapshotByUrl(docUrl).docVersion);
}

void TestZelCodeModel::sameVersionNotParsedAgain()
{
    VZelCodeModel model;
    VVERIFY(openParsed(model, docUrl, 3, validText));
    SignalCounter signals(&model);
    // Queues the document by hand with its text still at version 3. The task runs but finds that
    // the snapshot already has this version, so no signal comes.
    model.addOpenToUpdate(docUrl);
    model.openNeedUpdate();
    VThreadPool::globalInstance()->waitForDone();
    VCOMPARE(signals.count(), 0);
}

void TestZelCodeModel::oneTaskPerBusyPeriod()
{
    // The accessor returns the category as const, while switching its debug messages on needs
    // write access. The guard below switches them off again on every way out of the test.
    auto &log = const_cast<VLoggingCategory &>(ZelLsp::codeModelLog());
    log.setEnabled(VtDebugMsg, true);
    const auto restore = vScopeGuard([&log] { log.setEnabled(VtDebugMsg, false); });
    VZelCodeModel model;
    SignalCounter signals(&model);
    const VList<VByteArray> urls{"file:///zelcodemodeltest-nowhere/A.zel",
                                 "file:///zelcodemodeltest-nowhere/B.zel",
                                 "file:///zelcodemodeltest-nowhere/C.zel"};
    MessageCapture capture(VtDebugMsg);
    {
        PoolBlocker blocker;
        for (const VByteArray &url : urls)
            model.newOpenFile(url, 1, validText);
    }
    VCOMPARE(signals.count(), 3);
    const VStringList messages = capture.messages("vyr.languageserver.codemodel");
    // The three openings each ask for an update, but only the first starts a task; the other two
    // rely on the one already under way.
    VCOMPARE(messages.count(u"openUpdateStart"_s), vsizetype(1));
    VCOMPARE(messages.count(u"openUpdateEnd"_s), vsizetype(1));
    VCOMPARE(messages.count(u"openNeedUpdate"_s), vsizetype(3));
    // One pass per document, and the last finds the queue empty.
    VCOMPARE(messages.count(u"openUpdateSome start"_s), vsizetype(3));
    // Index 0 is the first "openNeedUpdate" and the start follows directly. As the pool is held
    // all the while, the start must be logged by the requesting call itself; logged from the pool
    // it would come after all three requests, at index 3.
    VCOMPARE(messages.indexOf(u"openUpdateStart"_s), vsizetype(1));
    VCOMPARE(messages.last(), u"openUpdateEnd"_s);

    // A second busy period starts a new task.
    capture.messages();
    model.newOpenFile(urls.first(), 2, validText);
    VTRY_COMPARE_WITH_TIMEOUT(signals.count(), 4, 5000);
    VThreadPool::globalInstance()->waitForDone();
    // The capture still holds the messages of the first period, so the two starts are one from
    // each.
    VCOMPARE(capture.messages("vyr.languageserver.codemodel").count(u"openUpdateStart"_s),
             vsizetype(2));
}

void TestZelCodeModel::requeuedDocumentYieldsItsTurn()
{
    VZelCodeModel model;
    const VList<VByteArray> urls{"file:///zelcodemodeltest-nowhere/A.zel",
                                 "file:///zelcodemodeltest-nowhere/B.zel",
                                 "file:///zelcodemodeltest-nowhere/C.zel"};
    SignalCounter signals(&model);
    // Signals may come on pool threads, hence the atomic. The exchange lets only the first signal
    // through; without it each update would queue the next one without end.
    std::atomic<bool> requeued{false};
    // The first document parsed is changed again while its update ends.
    VObject::connect(&model, &VZelCodeModel::updatedSnapshot, [&](const VByteArray &url) {
        if (requeued.exchange(true))
            return;
        // The version must rise, or the queued update would be skipped as already parsed. No new
        // task is requested either: the one that is running has to pick the document up.
        setTextVersion(model, url, 2);
        model.addOpenToUpdate(url);
    });
    {
        PoolBlocker blocker;
        for (const VByteArray &url : urls)
            model.newOpenFile(url, 1, validText);
    }
    const VList<VByteArray> order = signals.received();
    // Three first parses and one repeat. The repeat may come third or fourth, but not second,
    // since another waiting document has to get its turn before it.
    VCOMPARE(order.size(), vsizetype(4));
    VVERIFY(order.at(1) != order.at(0));
    VCOMPARE(order.count(order.at(0)), vsizetype(2));
    VCOMPARE(model.snapshotByUrl(order.at(0)).docVersion, std::optional<int>(2));
}

void TestZelCodeModel::emptyQueueStartsNothing()
{
    auto &log = const_cast<VLoggingCategory &>(ZelLsp::codeModelLog());
    log.setEnabled(VtDebugMsg, true);
    const auto restore = vScopeGuard([&log] { log.setEnabled(VtDebugMsg, false); });
    VZelCodeModel model;
    MessageCapture capture(VtDebugMsg);
    model.openNeedUpdate();
    VThreadPool::globalInstance()->waitForDone();
    // The request itself is logged, but with nothing queued no "openUpdateStart" may follow.
    VCOMPARE(capture.messages("vyr.languageserver.codemodel"), VStringList{u"openNeedUpdate"_s});
}

void TestZelCodeModel::dump_data()
{
    VTest::addColumn<bool>("parsed");
    VTest::addColumn<int>("flags");
    VTest::addColumn<VString>("expected");

    // The scope part is the same in each row because nothing here fills it in. Labels and blanks
    // are compared exactly, including the missing separator before "false".
    const VString tail = u"  scopeVersion:*none*\n"
                         "  scopeDependenciesLoadTime:VDateTime(Invalid)\n"
                         "  scopeDependenciesChangedfalse\n}"_s;
    VTest::newRow("never opened")
        << false << int(OpenDocumentSnapshot::NoDocText)
        << u"{  url:\n  docVersion:*none*\n  doc:*none*\n  validDocVersion:*none*\n"
           "  validDoc:*none*\n"_s +
               tail;
    // "Item {}" and its line feed make the 8 characters. The url line stays blank here too,
    // although the document was opened under a URL.
    VTest::newRow("lengths") << true << int(OpenDocumentSnapshot::NoDocText)
                             << u"{  url:\n  docVersion:2\n  doc:8chars\n  validDocVersion:2\n"
                                "  validDoc:8chars\n"_s +
                                    tail;
    // This option writes out only the latest document and leaves the valid one at its length. The
    // empty line before the closing rule comes from the text's own line feed.
    VTest::newRow("latest text")
        << true << int(OpenDocumentSnapshot::LatestDocText)
        << u"{  url:\n  docVersion:2\n  doc: ------------\nItem {}\n\n==========\n"
           "  validDocVersion:2\n  validDoc:8chars\n"_s +
               tail;
    VTest::newRow("both texts")
        << true << int(OpenDocumentSnapshot::AllDocText)
        << u"{  url:\n  docVersion:2\n  doc: ------------\nItem {}\n\n==========\n"
           "  validDocVersion:2\n  validDoc: ------------\nItem {}\n\n==========\n"_s +
               tail;
}

void TestZelCodeModel::dump()
{
    VFETCH(bool, parsed);
    VFETCH(int, flags);
    VFETCH(VString, expected);

    VZelCodeModel model;
    if (parsed) {
        VVERIFY(openParsed(model, docUrl, 2, u"Item {}\n"_s));
    }
    const OpenDocumentSnapshot s = model.snapshotByUrl(docUrl);
    VCOMPARE(
        dumpText(s, OpenDocumentSnapshot::DumpOptions(OpenDocumentSnapshot::DumpOption(flags))),
        expected);
    VThreadPool::globalInstance()->waitForDone();
}

void TestZelCodeModel::documentationRoot()
{
    VZelCodeModel model;
    VStringList seen;
    // A direct receiver may call back into the model.
    VObject::connect(&model, &VZelCodeModel::documentationRootPathChanged,
                     [&](const VString &path) { seen << path + u'|' + model.documentationRoot(); });
    // Three calls give two entries, because setting the same path again sends no signal. Each
    // entry pairs the path sent with the one read back inside the receiver, so the new root must
    // be stored, and readable without a deadlock, before the signal goes out.
    model.setDocumentationRootPath(u"/docs"_s);
    model.setDocumentationRootPath(u"/docs"_s);
    model.setDocumentationRootPath(u"/other"_s);
    VCOMPARE(seen, (VStringList{u"/docs|/docs"_s, u"/other|/other"_s}));
    VCOMPARE(model.tokenResultId(), VByteArray("0"));
    VVERIFY(model.registeredTokens("file:///none.zel").resultId.isEmpty());
    VVERIFY(model.completionPluginLoader() != nullptr);
}

void TestZelCodeModel::snapshotsKeepTheirScopes()
{
    VZelCodeModel model;
    MessageCapture quiet(VtWarningMsg);
    VVERIFY(openParsed(model, docUrl, 1, validText));
    const OpenDocumentSnapshot first = model.snapshotByUrl(docUrl);
    const VZelJSScope::ConstPtr firstScope = rootScope(first.validDoc);
    VVERIFY(firstScope);
    VVERIFY(firstScope->hasOwnProperty(u"first"_s));

    // Makes 3 the latest version before 2 is parsed, so version 2 is both invalid and overtaken
    // and leaves no trace in the snapshot.
    setTextVersion(model, docUrl, 3);
    model.newDocForOpenFile(docUrl, 2, u"Item {\n    property int second: 2\n"_s);
    model.newDocForOpenFile(docUrl, 3, u"Item {\n    property int third: 3\n}\n"_s);
    const OpenDocumentSnapshot third = model.snapshotByUrl(docUrl);
    VCOMPARE(third.validDocVersion, std::optional<int>(3));
    const VZelJSScope::ConstPtr thirdScope = rootScope(third.validDoc);
    VVERIFY(thirdScope);
    // Compares the scope objects themselves: a new version must get a scope of its own and not
    // refill the one that older snapshots still point to.
    VVERIFY(thirdScope != firstScope);
    VVERIFY(thirdScope->hasOwnProperty(u"third"_s));
    // The first snapshot still reads what its own version declared.
    VCOMPARE(rootScope(first.validDoc), firstScope);
    VVERIFY(firstScope->hasOwnProperty(u"first"_s));
    VVERIFY(!firstScope->hasOwnProperty(u"second"_s));
    VVERIFY(!firstScope->hasOwnProperty(u"third"_s));
}

void TestZelCodeModel::notLocalFiles_data()
{
    VTest::addColumn<VByteArray>("url");
    VTest::newRow("untitled") << VByteArray("untitled:Untitled-1");
    VTest::newRow("web") << VByteArray("http://example.com/Doc.zel");
    VTest::newRow("missing file") << docUrl;
}

void TestZelCodeModel::notLocalFiles()
{
    VFETCH(VByteArray, url);
    VZelCodeModel model;
    const bool local = url.startsWith("file:");
    // Only a file URL has a local path, and it has one even when the file does not exist. The
    // other two rows must still be parsed, from their text alone.
    VCOMPARE(model.url2Path(url, VZelCodeModel::ForceRefresh).isEmpty(), !local);
    VVERIFY(openParsed(model, url, 1, validText));
    const OpenDocumentSnapshot s = model.snapshotByUrl(url);
    VCOMPARE(s.validDocVersion, std::optional<int>(1));
    VCOMPARE(s.validDoc.field(u"code").value().toString(), validText);
}

void TestZelCodeModel::manyVersionsReleaseOldOnes()
{
    VZelCodeModel model;
    MessageCapture quiet(VtWarningMsg);
    // Version 0 is a real version and not the same as none, so versions 1 to 1000 can follow it.
    VVERIFY(openParsed(model, docUrl, 0, validText));
    // Weak pointers watch the first file and its scope without keeping them alive. The inner scope
    // below drops the snapshot for the same reason.
    std::weak_ptr<VZelJS::Dom::ZelFile> firstFile;
    std::weak_ptr<const VZelJSScope> firstScope;
    {
        const OpenDocumentSnapshot first = model.snapshotByUrl(docUrl);
        firstFile = first.validDoc.ownerAs<VZelJS::Dom::ZelFile>();
        firstScope = rootScope(first.validDoc);
    }
    const int versions = 1000;
    // With the text at 1000 from the start, versions 1 to 999 are overtaken when they arrive and
    // only the last one enters the snapshot. It is a valid one, as 1000 % 3 is 1, so both versions
    // end at 1000.
    setTextVersion(model, docUrl, versions);
    for (int v = 1; v <= versions; ++v) {
        // Every third version fails to parse.
        model.newDocForOpenFile(docUrl, v,
                                v % 3 ? u"Item { property int p%1: %1 }\n"_s.arg(v)
                                      : u"Item { property int "_s);
    }
    VCOMPARE(model.snapshotByUrl(docUrl).docVersion, std::optional<int>(versions));
    VCOMPARE(model.snapshotByUrl(docUrl).validDocVersion, std::optional<int>(versions));
    // Replacing the snapshot is not enough for this: the environments of the model must have let
    // go of the first file as well.
    VVERIFY(firstFile.expired());
    VVERIFY(firstScope.expired());
    // One record per path, in each environment.
    VCOMPARE(model.validEnv().field(u"zelFileWithPath").keys().size(), vsizetype(1));
    VCOMPARE(model.currentEnv().field(u"zelFileWithPath").keys().size(), vsizetype(1));
}

void TestZelCodeModel::replacedSnapshotsFreed_data()
{
    // Each step parses the next version of document A or B: through the
    // update task (whose two parse threads take turns, so a replaced
    // snapshot was made on the other thread or on the same one), directly on
    // this thread ("direct"), or from a text that fails to parse ("invalid",
    // through the task: the valid document stays).
    VTest::addColumn<VStringList>("steps");
    // Versions count separately for each document, so "A", "B", "A" stands for A1, B1, A2. Each
    // row begins with a valid A, which the test holds on to, and has a later valid A that replaces
    // it.
    VTest::newRow("one document") << VStringList{u"A"_s, u"A"_s, u"A"_s, u"A"_s, u"A"_s};
    VTest::newRow("two in turn") << VStringList{u"A"_s, u"B"_s, u"A"_s, u"B"_s, u"A"_s, u"B"_s};
    VTest::newRow("one twice in a row")
        << VStringList{u"A"_s, u"B"_s, u"B"_s, u"A"_s, u"A"_s, u"B"_s};
    VTest::newRow("direct parses between")
        << VStringList{u"A"_s, u"direct A"_s, u"A"_s, u"direct A"_s, u"direct A"_s, u"A"_s};
    VTest::newRow("invalid versions between")
        << VStringList{u"A"_s, u"invalid A"_s, u"A"_s, u"invalid A"_s, u"invalid A"_s, u"A"_s};
}

void TestZelCodeModel::replacedSnapshotsFreed()
{
    VFETCH(VStringList, steps);
    using VZelJS::Dom::ZelFile;
    VZelCodeModel model;
    MessageCapture quiet(VtWarningMsg);
    const VByteArray urls[2] = {"file:///zelcodemodeltest-nowhere/A.zel",
                                "file:///zelcodemodeltest-nowhere/B.zel"};
    int versions[2] = {0, 0};
    // Remembers each file that was ever part of a current snapshot, weakly, so that the list
    // itself keeps none of them alive.
    std::vector<std::weak_ptr<ZelFile>> seen;
    // A snapshot a reader holds outlives the versions after it.
    std::optional<OpenDocumentSnapshot> held;
    std::weak_ptr<ZelFile> heldFile;
    // Must match what the pattern below makes of version 1, where both places of %1 become 1,
    // because the held snapshot is compared with it at the end.
    const VString firstText = u"Item { property int p1: 1 }\n"_s;
    for (const VString &step : steps) {
        const int doc = step.endsWith(u'B') ? 1 : 0;
        const int version = ++versions[doc];
        const VString text = step.startsWith(u"invalid"_s)
                                 ? u"Item { property int "_s
                                 : u"Item { property int p%1: %1 }\n"_s.arg(version);
        if (step.startsWith(u"direct"_s)) {
            // A direct parse does not pass through newOpenFile, so the text's version is raised by
            // hand to match the version parsed.
            setTextVersion(model, urls[doc], version);
            model.newDocForOpenFile(urls[doc], version, text);
        } else {
            VVERIFY(openParsed(model, urls[doc], version, text));
        }
        // Taken once, after the first step on A, and kept through all later versions like the
        // snapshot of a slow reader.
        if (!held && doc == 0) {
            held = model.snapshotByUrl(urls[0]);
            heldFile = held->doc.ownerAs<ZelFile>();
        }
        // Once the update ended, no file is left but those of the current
        // snapshots and of the held one.
        std::vector<const ZelFile *> current{heldFile.lock().get()};
        for (const VByteArray &url : urls) {
            const OpenDocumentSnapshot s = model.snapshotByUrl(url);
            for (const VZelJS::Dom::DomItem *item : {&s.doc, &s.validDoc}) {
                // After a valid parse both items belong to the same file, which is then listed
                // twice without harm; after an invalid one they differ, and both files may live.
                // An empty item has no file and is skipped.
                if (const std::shared_ptr<ZelFile> file = item->ownerAs<ZelFile>()) {
                    seen.push_back(file);
                    current.push_back(file.get());
                }
            }
        }
        for (const std::weak_ptr<ZelFile> &file : seen) {
            const std::shared_ptr<ZelFile> alive = file.lock();
            // A file seen earlier is either gone or one of the current ones; anything else means
            // that something still holds a replaced version.
            VVERIFY2(!alive ||
                         std::find(current.begin(), current.end(), alive.get()) != current.end(),
                     (u"a replaced file is still alive after step "_s + step).toUtf8().constData());
        }
    }
    VCOMPARE(model.snapshotByUrl(urls[0]).docVersion, std::optional<int>(versions[0]));
    VVERIFY(held && !heldFile.expired());
    VCOMPARE(held->doc.field(u"code").value().toString(), firstText);
    // The held snapshot is now the last owner of version 1, so giving it up must free the file at
    // once.
    held.reset();
    VVERIFY(heldFile.expired());
    const auto expired = std::count_if(seen.begin(), seen.end(),
                                       [](const std::weak_ptr<ZelFile> &f) { return f.expired(); });
    // Makes sure that the checks in the loop really had replaced files to look at.
    VVERIFY(expired > 0);
}

void TestZelCodeModel::importPaths()
{
    VZelCodeModel model;
    // A new model already has one import path; setting paths replaces it and does not add to it.
    VCOMPARE(model.importPaths().size(), vsizetype(1));
    const VStringList paths{u"/zelcodemodeltest-nowhere/imports"_s, u"/elsewhere"_s};
    model.setImportPaths(paths);
    VCOMPARE(model.importPaths(), paths);
    // The paths must reach both environments, since the latest and the valid documents are loaded
    // in separate ones.
    for (const VZelJS::Dom::DomItem &env : {model.currentEnv(), model.validEnv()})
        VCOMPARE(env.ownerAs<VZelJS::Dom::DomEnvironment>()->loadPaths(), VList<VString>(paths));
    // Only the first two entries are compared: the paths set come first, and others may follow
    // them.
    VCOMPARE(model.importPathsForFile(u"/zelcodemodeltest-nowhere/x/Doc.zel"_s).mid(0, 2), paths);
}

VTEST_MAIN(TestZelCodeModel)
