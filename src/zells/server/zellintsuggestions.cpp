/*
 * Publishes the diagnostics of documents, merging the errors of their DOM with the messages of a
 * linter. A parse reported by the code model queues a job on m_lintThread, where chooseVersion
 * picks a snapshot or asks for a later retry, and lint does the work, handing the linter itself to
 * m_linterPool. m_lastLint keeps, by URL, what was last chosen and published; m_mutex guards it,
 * and results are checked against it and sent under that same lock. Closing a document raises its
 * history count, which makes lints chosen earlier drop their result.
 */
#include "zells/server/zellintsuggestions.h"

#include "zells/analysis/vzellsutils.h"
#include "zells/server/codeactionhandler.h"
#include "zells/settings/vzeltoolingsettings.h"

#include "lsp/vlanguageserver.h"
#include "lsp/vlanguageserverprotocol.h"
#include "lsp/vlspnotifysignals.h"

#include "jsonrpc/vjsonrpctypedprotocol.h"
#include "jsonrpc/vtypedjsonbuilder.h"

#include "zeldom/vzeldomerrormessage.h"

#include "vyr/core/vfileinfo.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtimer.h"
#include "vyr/core/vvariant.h"
#include "vyr/zelcompiler/vzeljslinter.h"
#include "vyr/zelcompiler/vzeljsloggingutils.h"
#include "vyr/zelcompiler/vzeljsutils.h"

#include <algorithm>
#include <latch>
#include <utility>

using namespace Vyr::Literals;
using namespace VLspSpecification;
using ::VyrPrivateLogging::lspServerLog;

namespace ZelLsp {

V_LOGGING_CATEGORY(lintLog, "vyr.languageserver.lint", VtWarningMsg)

namespace {

// The age a document's failed state must exceed before the broken text is linted. The comparison
// is strict: with the first failure seen at 0 ms, a call at 400 ms is still put off and one at 401
// ms lints.
constexpr std::chrono::nanoseconds lintRetryAge = std::chrono::milliseconds(400);

// Moves `end` over the code units of `text` from `offset` for `length`.
void advanceOver(Position &end, const VString &text, vuint32 offset, vuint32 length)
{
    const vsizetype stop = std::min<vsizetype>(vsizetype(offset) + vsizetype(length), text.size());
    for (vsizetype i = offset; i < stop; ++i) {
        if (text.at(i) == u'\n') {
            ++end.line;
            end.character = 0;
        } else {
            ++end.character;
        }
    }
}

// One-based line and column to a protocol position (a location without a
// line counts from the text's start).
Position startOf(const VZelJS::SourceLocation &location)
{
    Position start;
    start.line = std::max(0, int(location.startLine) - 1);
    start.character = std::max(0, int(location.startColumn) - 1);
    return start;
}

} // namespace

// Both pools have one thread. For m_lintThread this makes queued lints run one after another in
// the order they were queued. The linter needs a pool of its own because lint() blocks until the
// linter is done: on the same single thread it would wait for a job that could not start.
ZelLintSuggestions::ZelLintSuggestions(VLanguageServer *server, VZelCodeModel *codeModel)
    : VLanguageServerModule(nullptr), m_server(server), m_codeModel(codeModel),
      m_clock([] { return std::chrono::steady_clock::now(); })
{
    m_lintThread.setMaxThreadCount(1);
    m_linterPool.setMaxThreadCount(1);
    // Direct: the update task only queues the lint and goes on, so that the
    // request modules get the snapshot at once.
    connect(m_codeModel, &VZelCodeModel::updatedSnapshot, this, &ZelLintSuggestions::queueDiagnose,
            Vyr::DirectConnection);
}

// The jobs on m_lintThread use `this`, so they have to be finished before the members are
// destroyed.
ZelLintSuggestions::~ZelLintSuggestions()
{
    stop();
}

VString ZelLintSuggestions::name() const
{
    return u"ZelLint Suggestions"_s;
}

void ZelLintSuggestions::registerHandlers(VLanguageServer *server,
                                          VLanguageServerProtocol *protocol)
{
    protocol->registerCodeActionRequestHandler(&codeActionHandler);
    connect(server->notifySignals(), &VLspNotifySignals::receivedDidCloseTextDocumentNotification,
            this, [this](const DidCloseTextDocumentParams &params) {
                documentClosed(VZelLSUtils::lspUriToZelUrl(params.textDocument.uri));
            });
}

void ZelLintSuggestions::setupCapabilities(const InitializeParams &, InitializeResult &result)
{
    result.capabilities.codeActionProvider = true;
}

void ZelLintSuggestions::diagnose(const VByteArray &url)
{
    diagnoseHelper(url, false);
}

// Works on the caller's thread, as diagnose() does, so it may overlap a lint on m_lintThread; the
// version check in lint() settles which result is published. With force set, chooseVersion takes
// the valid snapshot even if that version was linted before.
void ZelLintSuggestions::forceDiagnose(const VByteArray &url)
{
    diagnoseHelper(url, true);
}

void ZelLintSuggestions::queueDiagnose(const VByteArray &url)
{
    queueLint(url, false);
}

void ZelLintSuggestions::queueLint(const VByteArray &url, bool force)
{
    if (m_stopped.load())
        return;
    m_lintThread.start([this, url, force] { diagnoseHelper(url, force); });
}

// Forgets what was linted for the document and clears its diagnostics in the client. Both happen
// under m_mutex, the lock lint() holds to check and send, so a running lint either publishes
// before the clearing or finds the history changed and drops its result.
void ZelLintSuggestions::documentClosed(const VByteArray &url)
{
    VMutexLocker lock(&m_mutex);
    LastLintUpdate &entry = m_lastLint[url];
    // Only the history lives on, one higher. With the versions emptied, a document opened again at
    // version 1 is linted even if version 7 was published before it closed.
    entry = LastLintUpdate{std::nullopt, std::nullopt, std::nullopt, entry.history + 1};
    if (m_stopped.load())
        return;
    // The list of diagnostics stays empty, which in the protocol tells the client to remove those
    // it shows for this URI.
    PublishDiagnosticsParams params;
    params.uri = url;
    m_server->protocol()->typedRpc()->sendNotification(VJsonRpcProtocol::Notification{
        u"textDocument/publishDiagnostics"_s, VTypedJson::toJsonValue(params)});
}

// The flag is set first, so that later calls queue nothing and a job that still starts returns at
// once from diagnoseHelper. Then the jobs not yet started are thrown away, and the one under way
// is waited for, so this may block for the length of a lint.
void ZelLintSuggestions::stop()
{
    m_stopped.store(true);
    m_lintThread.clear();
    m_lintThread.waitForDone();
}

// Covers the jobs on m_lintThread; a retry still waiting for its timer is not among them.
bool ZelLintSuggestions::waitForLints(int timeoutMs)
{
    return m_lintThread.waitForDone(timeoutMs);
}

void ZelLintSuggestions::setClock(const Clock &clock)
{
    // failedParse reads m_clock while chooseVersion holds this mutex, so a clock can be exchanged
    // while lints run.
    VMutexLocker lock(&m_mutex);
    m_clock = clock;
}

LastLintUpdate ZelLintSuggestions::lastLint(const VByteArray &url) const
{
    VMutexLocker lock(&m_mutex);
    // value() gives a default entry for an unknown URL and, unlike operator[], adds none to the
    // map.
    return m_lastLint.value(url);
}

// Decides about a document whose newest parse failed; the caller holds m_mutex. The first call
// notes the time and asks for a retry. Later calls leave that time as it is, even for newer broken
// versions, so steady typing does not put the lint off for ever. Once the wait is over, the failed
// snapshot itself is chosen.
ZelLintSuggestions::Choice ZelLintSuggestions::failedParse(LastLintUpdate &entry,
                                                           const OpenDocumentSnapshot &snapshot)
{
    const auto now = m_clock();
    if (entry.invalidSince && now - *entry.invalidSince > lintRetryAge)
        return VersionedDocument{snapshot.docVersion, snapshot.doc};
    if (!entry.invalidSince)
        entry.invalidSince = now;
    return TryAgainLater{};
}

// Picks what to lint and records the choice. Without force, a newer valid parse goes before a
// failed one: with version 3 linted, 4 valid and 5 failed, it takes 4. Had 4 been linted, 5 would
// go to failedParse; had 5 been linted, nothing would be done. With force, the valid snapshot is
// taken whatever its version, and failedParse is asked only when there is none.
ZelLintSuggestions::Choice ZelLintSuggestions::chooseVersion(const VByteArray &url, bool force)
{
    VMutexLocker lock(&m_mutex);
    const OpenDocumentSnapshot snapshot = m_codeModel->snapshotByUrl(url);
    LastLintUpdate &entry = m_lastLint[url];
    Choice choice = NothingToLint{};
    if (force) {
        if (snapshot.validDocVersion)
            choice = VersionedDocument{snapshot.validDocVersion, snapshot.validDoc};
        else if (snapshot.docVersion)
            choice = failedParse(entry, snapshot);
    } else if (entry.version && snapshot.docVersion && *entry.version == *snapshot.docVersion) {
        vCDebug(lspServerLog) << "skipped update of " << url << "unchanged valid doc";
    } else if (snapshot.validDocVersion &&
               (!entry.version || *snapshot.validDocVersion > *entry.version)) {
        choice = VersionedDocument{snapshot.validDocVersion, snapshot.validDoc};
    } else if (snapshot.docVersion && (!entry.version || *snapshot.docVersion > *entry.version)) {
        choice = failedParse(entry, snapshot);
    }
    // The version is recorded when it is chosen, not when its lint ends, so a second call for the
    // same version does not start the work again meanwhile. The history is copied along for lint()
    // to compare before it publishes.
    if (auto *document = std::get_if<VersionedDocument>(&choice)) {
        entry.version = document->version;
        entry.invalidSince.reset();
        document->history = entry.history;
    }
    return choice;
}

void ZelLintSuggestions::diagnoseHelper(const VByteArray &url, bool force)
{
    // Reached by queued jobs and direct calls alike, so a job that starts after stop() set the
    // flag ends here.
    if (m_stopped.load())
        return;
    const Choice choice = chooseVersion(url, force);
    if (std::holds_alternative<TryAgainLater>(choice)) {
        const int delay = int(std::get<TryAgainLater>(choice).delay.count());
        // The retry comes on the module's thread and lints on the lint thread.
        VTimer::singleShot(delay, Vyr::VeryCoarseTimer, this,
                           [this, url, force] { queueLint(url, force); });
    } else if (const auto *document = std::get_if<VersionedDocument>(&choice)) {
        lint(url, *document);
    }
}

// Lints one chosen snapshot and publishes the result. The linter job captures this method's locals
// by reference, so the method must not leave, nor read what the job writes, before the latch is
// released. Then repeated syntax errors are dropped, the two lists are joined, and the message is
// sent if it is still current.
void ZelLintSuggestions::lint(const VByteArray &url, const VersionedDocument &document)
{
    PublishDiagnosticsParams params;
    params.uri = url;
    params.version = document.version;
    // A document without a version counts as version 0 in the comparison with the published one
    // and in the data of the fixes.
    const int version = document.version.value_or(0);
    vCDebug(lintLog) << "has doc, do real lint";

    const VZelJS::Dom::DomItem &item = document.item;
    const VString fileName = item.canonicalFilePath();
    const VString text = item.field(u"code").value().toString();
    // The linter reads the text on its own, so it runs on the module's
    // worker, with the search of its import paths, while this thread walks
    // the DOM's errors (which fills the document's DOM on first read). Both
    // lists keep their order: the DOM's errors, then the linter's messages.
    VStringList imports;
    VList<Diagnostic> linterDiagnostics;
    // Their JSON, built on the worker as well: publishing then adds the DOM's
    // errors (there are seldom many) and writes the message.
    VJsonArray linterJson;
    // The linter's syntax errors, by index: the parser's errors, which the
    // DOM reports as well.
    VList<vsizetype> linterSyntaxErrors;
    bool linterLogged = false;
    std::latch linted(1);
    m_linterPool.start([&] {
        imports = m_codeModel->buildPathsForFileUrl(url);
        imports += m_codeModel->importPathsForFile(fileName);
        // The file's own directory is added in every case, so the list has at least one entry; the
        // build-folder warning below relies on that.
        imports << VFileInfo(fileName).absolutePath();
        const VStringList resourceFiles = VZelJSUtils::resourceFilesFromBuildFolders(imports);

        // The plugins' categories are added before the settings are applied, so that a settings
        // file can change their levels too.
        VList<VZelJS::LoggerCategory> categories = VZelJSLogger::defaultCategories();
        VZelJSLinter linter(imports, VStringList(), false);
        for (const VZelJSLinter::Plugin &plugin : linter.plugins())
            categories += plugin.categories();

        VZelToolingSettings settings(u"zellint"_s);
        if (settings.search(fileName)) {
            VZelJS::LoggingUtils::updateLogLevels(
                categories, [&settings](const VString &key) { return settings.value(key); },
                nullptr);
        }
        linter.lintFile(fileName, &text, true, nullptr, imports, VStringList(), resourceFiles,
                        categories);
        if (const VZelJSLogger *logger = linter.logger()) {
            linterLogged = true;
            const VList<VZelJS::LoggerMessage> &messages = logger->messages();
            linterDiagnostics.reserve(messages.size());
            for (const VZelJS::LoggerMessage &message : messages) {
                // The size before the append is the index this message is about to get. The
                // indexes thus come out in ascending order, as dropReportedSyntaxErrors needs
                // them.
                if (message.id == u"syntax")
                    linterSyntaxErrors << linterDiagnostics.size();
                linterDiagnostics << fromLinterMessage(message, text, version);
            }
            linterJson = VTypedJson::toJsonValue(linterDiagnostics).toArray();
        }
        // Must come after the last write to the captured locals: from here on the waiting thread
        // may read them and leave.
        linted.count_down();
    });

    VList<Diagnostic> diagnostics;
    // The walk may fill the document's lazy parts; the DOM fills each once,
    // whichever thread reads first, and requests read it meanwhile.
    item.iterateErrors(
        [&](const VZelJS::Dom::DomItem &, const VZelJS::Dom::ErrorMessage &error) {
            diagnostics << fromDomError(error, text);
            return true;
        },
        true);
    // A latch and not waitForDone, as the pool may also hold jobs of other lints, such as the
    // freeing job queued at the end of this method.
    linted.wait();
    dropReportedSyntaxErrors(diagnostics, linterSyntaxErrors, linterDiagnostics, linterJson);
    // The message's "diagnostics": the DOM's errors, the linter's messages,
    // the build-folder warning; the same value the typed parameters with the
    // whole list give.
    VJsonArray published = VTypedJson::toJsonValue(diagnostics).toArray();
    if (linterLogged) {
        if (published.isEmpty()) {
            published = linterJson;
        } else {
            for (const VJsonValue &value : std::as_const(linterJson))
                published.append(value);
        }
        // One entry means that neither build paths nor import paths were found and just the file's
        // directory is left. The warning is added only beside linter messages, which the missing
        // paths may explain.
        if (!linterDiagnostics.isEmpty() && imports.size() == 1)
            published.append(VTypedJson::toJsonValue(buildFolderWarning()));
    }
    VJsonObject message = VTypedJson::toJsonValue(params).toObject();
    message.insert(u"diagnostics"_s, published);

    {
        // The check and the send under one lock: a lint that overlapped a
        // newer one and ends after it publishes nothing.
        VMutexLocker lock(&m_mutex);
        LastLintUpdate &entry = m_lastLint[url];
        if (document.history != entry.history) {
            vCDebug(lintLog) << "dropped lint of" << url << "closed since";
            return;
        }
        // An equal version passes, so a forced lint of the same text can publish again. If 5 was
        // published, a late result for 4 is dropped.
        if (entry.publishedVersion && version < *entry.publishedVersion) {
            vCDebug(lintLog) << "dropped lint of" << url << "version" << version << "older than"
                             << *entry.publishedVersion;
            return;
        }
        entry.publishedVersion = version;
        // What notifyPublishDiagnostics sends for the typed parameters.
        m_server->protocol()->typedRpc()->sendNotification(VJsonRpcProtocol::Notification{
            u"textDocument/publishDiagnostics"_s, VJsonValue(message)});
    }
    // Turning the whole message into text is costly, so the category is asked first. This has to
    // stay before the job below, which moves `message` and `published` away.
    if (lintLog().isDebugEnabled()) {
        vCDebug(lintLog) << "lint" << VString::fromUtf8(url) << "found" << published.size()
                         << "issues" << VJsonDocument(message).toJson();
    }
    // The linter's messages and their JSON were made on the worker and are
    // freed there, while this thread goes on.
    m_linterPool.start([own = std::move(diagnostics), fromLinter = std::move(linterDiagnostics),
                        json = std::move(message), all = std::move(published),
                        fromLinterJson = std::move(linterJson)]() mutable {
        json = VJsonObject();
        all = VJsonArray();
        fromLinterJson = VJsonArray();
        own = VList<Diagnostic>();
        fromLinter = VList<Diagnostic>();
    });
}

// Removes a linter message when it is a syntax error and a DOM error has exactly the same range.
// With syntaxErrors {1, 3} and a DOM error at the range of message 1 only, messages 0, 2 and 3
// stay. `linterJson` must hold the same messages at the same indexes, since both lists are rebuilt
// in step.
void ZelLintSuggestions::dropReportedSyntaxErrors(const VList<Diagnostic> &domErrors,
                                                  const VList<vsizetype> &syntaxErrors,
                                                  VList<Diagnostic> &linterDiagnostics,
                                                  VJsonArray &linterJson)
{
    if (domErrors.isEmpty() || syntaxErrors.isEmpty())
        return;
    VList<Diagnostic> keptDiagnostics;
    VJsonArray keptJson;
    vsizetype next = 0;
    for (vsizetype i = 0; i < linterDiagnostics.size(); ++i) {
        // `next` walks through the ascending indexes alongside `i`, so no search is needed; an
        // unsorted list would make it miss entries.
        const bool syntax = next < syntaxErrors.size() && syntaxErrors.at(next) == i;
        if (syntax)
            ++next;
        const Range &range = linterDiagnostics.at(i).range;
        if (syntax && std::any_of(domErrors.cbegin(), domErrors.cend(),
                                  [&range](const Diagnostic &d) { return d.range == range; }))
            continue;
        keptDiagnostics << linterDiagnostics.at(i);
        keptJson.append(linterJson.at(i));
    }
    linterDiagnostics = std::move(keptDiagnostics);
    linterJson = std::move(keptJson);
}

// Takes the DOM's error level or the linter's message type, both cast to int by the callers. A
// value without a case of its own, such as 2 or 3, becomes an error, so an unknown one is not
// played down.
DiagnosticSeverity ZelLintSuggestions::severity(int levelOrType)
{
    switch (levelOrType) {
    case 0:
        return DiagnosticSeverity::Hint;
    case 1:
        return DiagnosticSeverity::Warning;
    case 4:
        return DiagnosticSeverity::Information;
    default:
        return DiagnosticSeverity::Error;
    }
}

Range ZelLintSuggestions::range(const VZelJS::SourceLocation &location, const VString &text)
{
    Range result;
    if (!location.isValid())
        return result;
    result.start = startOf(location);
    result.end = result.start;
    advanceOver(result.end, text, location.offset, location.length);
    return result;
}

Diagnostic ZelLintSuggestions::fromDomError(const VZelJS::Dom::ErrorMessage &error,
                                            const VString &text)
{
    Diagnostic diagnostic;
    diagnostic.range = range(error.location, text);
    diagnostic.severity = severity(int(error.level));
    // The size is passed along, so the identifier need not end in a null byte.
    diagnostic.code = VByteArray(error.errorId.data(), error.errorId.size());
    diagnostic.source = VByteArray("domParsing");
    diagnostic.message = error.message.toUtf8();
    return diagnostic;
}

// Works on a copy of the message, because a hint about building the project may be appended to its
// text. A suggested fix adds its description to the text and, as `data`, the replacement with its
// positions.
Diagnostic ZelLintSuggestions::fromLinterMessage(const VZelJS::LoggerMessage &original,
                                                 const VString &text, int version)
{
    VZelJS::LoggerMessage message = original;
    if (message.message.contains(u"Failed to import"_s))
        message.message += u" Did you build your project?"_s;

    Diagnostic diagnostic;
    diagnostic.severity = severity(int(message.type));
    diagnostic.range = range(message.loc, text);
    const std::optional<VZelJSFixSuggestion> &fix = message.fixSuggestion;
    if (fix && !fix->description().isEmpty()) {
        diagnostic.message = u"%1: %2 [%3]"_s.arg(message.message, fix->description(), message.id)
                                 .simplified()
                                 .toUtf8();
    } else {
        diagnostic.message = u"%1 [%2]"_s.arg(message.message, message.id).toUtf8();
    }
    diagnostic.source = VByteArray("zellint");
    if (fix) {
        const VZelJS::SourceLocation fixLocation = fix->location();
        Position begin;
        if (fixLocation.isValid())
            begin = startOf(fixLocation);
        Position end = begin;
        if (message.loc.isValid())
            advanceOver(end, text, fixLocation.offset, fixLocation.length);
        VJsonObject suggestion{
            {u"lspBeginLine"_s, begin.line},    {u"lspBeginCharacter"_s, begin.character},
            {u"lspEndLine"_s, end.line},        {u"lspEndCharacter"_s, end.character},
            {u"message"_s, fix->description()}, {u"replacement"_s, fix->replacement()},
        };
        // The protocol lets a client send `data` back with a code action request. The version goes
        // with it because the positions hold for that text alone.
        diagnostic.data =
            VJsonObject{{u"suggestions"_s, VJsonArray{suggestion}}, {u"version"_s, version}};
    }
    return diagnostic;
}

// Has no place in the code of its own, so it covers the first line, from (0,0) to the start of the
// next.
Diagnostic ZelLintSuggestions::buildFolderWarning()
{
    Diagnostic diagnostic;
    diagnostic.range.start = Position{0, 0};
    diagnostic.range.end = Position{1, 0};
    diagnostic.severity = DiagnosticSeverity::Warning;
    diagnostic.source = VByteArray("zellint");
    diagnostic.message =
        "zells couldn't find a build directory. Pass the \"--build-dir <buildDir>\" option to "
        "zells, set the environment variable \"ZELLS_BUILD_DIRS\", or create a .zells.ini "
        "configuration file with a \"buildDir\" value in your project's source folder to avoid "
        "spurious warnings";
    return diagnostic;
}

} // namespace ZelLsp
