#pragma once

// ZelLsp::ZelLintSuggestions: keeps the client's diagnostics up to date.
// Whenever the code model has parsed a document again, the module picks the
// version to lint, runs the linter over it, turns the DOM's errors and the
// linter's messages into diagnostics and publishes them with
// "textDocument/publishDiagnostics". A linter message with a fix suggestion
// carries the fix in the diagnostic's "data", which codeActionHandler (that
// this module registers) turns back into a code action.
//
// Which version: the newest error-free parse at once; a newer parse with
// errors only once more than 400 ms have passed since such a parse was first
// seen, and only if no newer error-free one was linted meanwhile (until then
// a retry is scheduled 400 ms later, on the module's thread). A version
// already linted is linted again only when forced.
//
// Threads: a new snapshot only queues its lint on the module's lint thread
// (the code model's update task calls in directly and goes on at once, so
// that no request waits for a lint); retries are queued there as well.
// diagnose() and forceDiagnose() lint on the calling thread. A lint runs the
// linter on the module's linter worker while the lint thread reads the DOM's
// errors, beside the requests that read the same documents (the DOM fills a
// document's lazy parts once, for every thread). The mutex guards the
// last-lint table; it is taken before the code-model mutex, never after it.
// Lints of one URL may overlap; a lint whose version is older than the one
// last published for its URL is dropped, so the client never goes back to
// older diagnostics. stop() (the owner calls it before the update task is
// stopped) drops the queued lints, waits for the one under way and makes
// every later diagnose and pending retry do nothing.
//
// Closing a document ("textDocument/didClose") clears its diagnostics and
// forgets what was linted of it: editors open a document again at version 1,
// and a lint of the closed document that ends later publishes nothing.

#include "zells/codemodel/vzelcodemodel.h"

#include "lsp/vlanguageservermodule.h"
#include "lsp/vlspdiagnostics.h"

#include "zeldom/vzeldomitem.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vhash.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vmutex.h"
#include "vyr/core/vthreadpool.h"
#include "vyr/zelcompiler/vzeljslogger.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <variant>

class VJsonArray;

namespace ZelLsp {

// "vyr.languageserver.lint"
V_DECLARE_LOGGING_CATEGORY(lintLog)

struct LastLintUpdate
{
    // The version last chosen for linting.
    std::optional<int> version;
    // When a version not linted at once (a parse with errors) was first seen.
    std::optional<std::chrono::steady_clock::time_point> invalidSince;
    // The version whose diagnostics were published last.
    std::optional<int> publishedVersion;
    // Counts the closes of the document: a reopened document starts a new
    // history (its versions start again), and a lint of an earlier one
    // publishes nothing.
    unsigned history = 0;
};

struct NothingToLint
{};

class ZelLintSuggestions : public VLanguageServerModule
{
    V_OBJECT_NAMED(ZelLintSuggestions, VLanguageServerModule, "ZelLsp::ZelLintSuggestions")
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct VersionedDocument
    {
        std::optional<int> version;
        VZelJS::Dom::DomItem item;
        // The history of the URL it was chosen in.
        unsigned history = 0;
    };
    struct TryAgainLater
    {
        std::chrono::milliseconds delay{400};
    };
    using Choice = std::variant<VersionedDocument, TryAgainLater, NothingToLint>;

    // Neither pointer is owned; both must outlive the module.
    ZelLintSuggestions(VLanguageServer *server, VZelCodeModel *codeModel);
    ~ZelLintSuggestions() override;

    VString name() const override;
    void registerHandlers(VLanguageServer *server, VLanguageServerProtocol *protocol) override;
    void setupCapabilities(const VLspSpecification::InitializeParams &params,
                           VLspSpecification::InitializeResult &result) override;

    void diagnose(const VByteArray &url);
    void forceDiagnose(const VByteArray &url);
    // Queues diagnose(url) on the lint thread and returns.
    void queueDiagnose(const VByteArray &url);
    // The document of `url` was closed: its diagnostics are cleared (an
    // empty list is published) and a reopening starts a new history.
    void documentClosed(const VByteArray &url);

    // Later lints and retries do nothing; the queued lints are dropped and
    // the call returns once the lint under way has finished.
    void stop();
    // Waits until the lint thread is idle; false on time-out.
    bool waitForLints(int timeoutMs = -1);
    // The monotonic clock of the 400 ms rule (the steady clock by default).
    void setClock(const Clock &clock);
    LastLintUpdate lastLint(const VByteArray &url) const;

    // The conversions the diagnostics are made with; `text` is the linted
    // text, in whose UTF-16 code units the locations count.
    static VLspSpecification::DiagnosticSeverity severity(int levelOrType);
    static VLspSpecification::Range range(const VZelJS::SourceLocation &location,
                                          const VString &text);
    static VLspSpecification::Diagnostic fromDomError(const VZelJS::Dom::ErrorMessage &error,
                                                      const VString &text);
    static VLspSpecification::Diagnostic fromLinterMessage(const VZelJS::LoggerMessage &message,
                                                           const VString &text, int version);
    static VLspSpecification::Diagnostic buildFolderWarning();
    // Leaves out of the linter's diagnostics (and of their JSON, element by
    // element) the syntax errors, at the indexes `syntaxErrors` in rising
    // order, that a DOM error reports on the same range: the parser's
    // errors, which both report.
    static void dropReportedSyntaxErrors(const VList<VLspSpecification::Diagnostic> &domErrors,
                                         const VList<vsizetype> &syntaxErrors,
                                         VList<VLspSpecification::Diagnostic> &linterDiagnostics,
                                         VJsonArray &linterJson);

    // Lints `document` and publishes its diagnostics, on the calling thread,
    // unless a newer version of `url` was published meanwhile.
    void lint(const VByteArray &url, const VersionedDocument &document);

private:
    Choice chooseVersion(const VByteArray &url, bool force);
    Choice failedParse(LastLintUpdate &entry, const OpenDocumentSnapshot &snapshot);
    void diagnoseHelper(const VByteArray &url, bool force);
    // Lints `url` on the lint thread, unless the module stopped.
    void queueLint(const VByteArray &url, bool force);

    mutable VMutex m_mutex;
    VHash<VByteArray, LastLintUpdate> m_lastLint;
    VLanguageServer *m_server = nullptr;
    VZelCodeModel *m_codeModel = nullptr;
    Clock m_clock;
    std::atomic<bool> m_stopped{false};
    // Runs the lints of new snapshots and retries, one at a time, in order.
    VThreadPool m_lintThread;
    // Runs the linter, and turns its messages into diagnostics and their
    // JSON, beside the DOM's error walk (every lint waits for its own linter
    // task), and frees what a lint published after it returned; no task
    // refers to the module.
    VThreadPool m_linterPool;

    V_META_BEGIN
    V_SLOT(diagnose)
    V_SLOT(forceDiagnose)
    V_SLOT(queueDiagnose)
    V_SLOT(documentClosed)
    V_META_END
};

} // namespace ZelLsp
