// zells: the Zel language server. It reads protocol frames from standard
// input and writes protocol frames, and nothing else, to standard output;
// every log line goes to standard error. Debug lines are written only when
// the logging rules of VYR_LOGGING_RULES switch them on. SIGTERM, SIGINT and
// SIGHUP end it as the end of its input does, after which it ends by that
// signal.
//
// Options:
//   -b, --build-dir <folder>  a build folder of every document (repeatable);
//                             without it "ZELLS_BUILD_DIRS" is read
//   -I <folder>               an import folder (repeatable)
//   -E                        also read "ZEL_IMPORT_PATH" and "ZEL2_IMPORT_PATH"
//   --bare                    no installed modules among the import folders
//   --enable-cmake-calls      allow rebuilding the named build folders
//   --help, --version

#include "zells/codemodel/vzelcodemodel.h"
#include "zells/root/vzellanguageserver.h"
#include "zells/settings/vzeltoolingsettings.h"

#include "lsp/vlanguageserver.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vsocketnotifier.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vstringliteral.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace Vyr::Literals;

namespace {

void printLine(const VString &line)
{
    const VByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

VString quotedList(const VStringList &paths)
{
    VStringList quoted;
    for (const VString &path : paths)
        quoted << u"\""_s + path + u"\""_s;
    return quoted.join(u", "_s);
}

// The existing folders among `paths`; the others are reported with `notDir`
// and `missing` (each with a %1 for the path).
VStringList existingFolders(const VStringList &paths, const VString &notDir, const VString &missing)
{
    VStringList folders;
    for (const VString &path : paths) {
        const VFileInfo info(path);
        if (!info.exists())
            printLine(missing.arg(path));
        else if (!info.isDir())
            printLine(notDir.arg(path));
        else
            folders << path;
    }
    return folders;
}

VStringList splitPaths(const VString &value)
{
    VStringList result;
    for (const VString &part : value.split(u':'))
        if (!part.isEmpty())
            result << part;
    return result;
}

// Writes one frame whole; false once the reader is gone.
bool writeAll(const VByteArray &bytes)
{
    const char *data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= size_t(written);
    }
    return true;
}

// The ending signals (SIGTERM, SIGINT, SIGHUP) end the program the way the
// end of its input does, so that it cleans up (its private temporary folder
// goes): the handler only writes a byte into a pipe whose reader, on the main
// thread, ends the input. Once cleaned up, the program ends by the same
// signal. A second ending signal ends it at once.
volatile std::sig_atomic_t endingSignal = 0;
int endingSignalPipe[2] = {-1, -1};

void onEndingSignal(int signal)
{
    const int savedErrno = errno;
    endingSignal = signal;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(endingSignalPipe[1], &byte, 1);
    errno = savedErrno;
}

bool catchEndingSignals()
{
    if (::pipe2(endingSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return true;
}

const char usage[] =
    "Usage: zells [options]\n"
    "The Zel language server: protocol frames on standard input and output.\n"
    "\n"
    "  -b, --build-dir <folder>  a build folder of every document (repeatable);\n"
    "                            without it ZELLS_BUILD_DIRS is read\n"
    "  -I <folder>               an import folder (repeatable)\n"
    "  -E                        also read ZEL_IMPORT_PATH and ZEL2_IMPORT_PATH\n"
    "  --bare                    leave the installed modules out of the import folders\n"
    "  --enable-cmake-calls      allow rebuilding the build folders named here\n"
    "  --help                    show this text\n"
    "  --version                 show the version\n";

int runServer(int argc, char **argv)
{
    // No debug lines unless the logging rules of the environment ask for them.
    ZelLsp::VZelLanguageServer::useProgramLogging(vEnvironmentVariable("VYR_LOGGING_RULES"));
    VCoreApplication app(argc, argv);
    VCoreApplication::setApplicationName(u"zells"_s);
    VCoreApplication::setApplicationVersion(u"1.0.0"_s);
    std::signal(SIGPIPE, SIG_IGN);
    // Caught from the start: one that comes during the set-up is handled once
    // the input is read.
    const bool endingSignalsCaught = catchEndingSignals();

    const VStringList arguments = VCoreApplication::arguments();
    VStringList buildDirs;
    VStringList importDirs;
    bool buildDirsGiven = false;
    bool readEnvironment = false;
    bool bare = false;
    bool cmakeCalls = false;
    for (vsizetype i = 1; i < arguments.size(); ++i) {
        const VString &argument = arguments.at(i);
        const bool takesValue =
            argument == u"-b"_s || argument == u"--build-dir"_s || argument == u"-I"_s;
        if (takesValue && i + 1 >= arguments.size()) {
            printLine(u"Option \"%1\" needs a value."_s.arg(argument));
            return 2;
        }
        if (argument == u"-b"_s || argument == u"--build-dir"_s) {
            buildDirsGiven = true;
            buildDirs << arguments.at(++i);
        } else if (argument == u"-I"_s) {
            importDirs << arguments.at(++i);
        } else if (argument == u"-E"_s) {
            readEnvironment = true;
        } else if (argument == u"--bare"_s) {
            bare = true;
        } else if (argument == u"--enable-cmake-calls"_s) {
            cmakeCalls = true;
        } else if (argument == u"--help"_s || argument == u"-h"_s) {
            std::fputs(usage, stdout);
            return 0;
        } else if (argument == u"--version"_s || argument == u"-v"_s) {
            std::printf("zells %s\n", VCoreApplication::applicationVersion().toUtf8().constData());
            return 0;
        } else {
            printLine(u"Unknown option \"%1\"."_s.arg(argument));
            std::fputs(usage, stderr);
            return 2;
        }
    }

    VZelToolingSettings settings(u"zells"_s);
    // Set by the threads that send (the sink runs where a frame is sent),
    // read by the input's reader on this thread.
    std::atomic<bool> outputGone = false;
    ZelLsp::VZelLanguageServer server(
        [&outputGone](const VByteArray &frame) {
            if (!outputGone.load() && !writeAll(frame))
                outputGone.store(true);
        },
        &settings);
    ZelLsp::VZelCodeModel *model = server.codeModel();

    if (buildDirsGiven) {
        buildDirs =
            existingFolders(buildDirs, u"Argument \"%1\" passed to -b is not a directory."_s,
                            u"Argument \"%1\" passed to -b does not exist."_s);
        printLine(u"Using build directories passed by -b: %1."_s.arg(quotedList(buildDirs)));
        model->setBuildPathsForRootUrl(VByteArray(), buildDirs);
    } else if (vEnvironmentVariableIsSet("ZELLS_BUILD_DIRS")) {
        const VStringList fromEnvironment = existingFolders(
            splitPaths(vEnvironmentVariable("ZELLS_BUILD_DIRS")),
            u"Argument \"%1\" from environment variable \"ZELLS_BUILD_DIRS\" is not a directory."_s,
            u"Argument \"%1\" from environment variable \"ZELLS_BUILD_DIRS\" does not exist."_s);
        printLine(u"Using build directories passed from environment variable "
                  u"\"ZELLS_BUILD_DIRS\": %1."_s.arg(quotedList(fromEnvironment)));
        model->setBuildPathsForRootUrl(VByteArray(), fromEnvironment);
    } else {
        printLine(u"Using the build directories found in the .zells.ini file. Your build folder "
                  u"might not be found if no .zells.ini files are present in the root source "
                  u"folder."_s);
    }

    VStringList imports;
    if (!importDirs.isEmpty()) {
        printLine(u"Using import directories passed by -I: %1."_s.arg(quotedList(importDirs)));
        imports << importDirs;
    }
    if (readEnvironment) {
        if (vEnvironmentVariableIsSet("ZEL_IMPORT_PATH")) {
            const VStringList paths = splitPaths(vEnvironmentVariable("ZEL_IMPORT_PATH"));
            printLine(u"Using import directories passed from environment variable "
                      u"\"ZEL_IMPORT_PATH\": %1."_s.arg(quotedList(paths)));
            imports << paths;
        }
        if (vEnvironmentVariableIsSet("ZEL2_IMPORT_PATH")) {
            const VStringList paths = splitPaths(vEnvironmentVariable("ZEL2_IMPORT_PATH"));
            printLine(u"Using import directories passed from the deprecated environment "
                      u"variable \"ZEL2_IMPORT_PATH\": %1."_s.arg(quotedList(paths)));
            imports << paths;
        }
    }
    if (bare)
        model->setImportPaths(imports);
    else if (!imports.isEmpty())
        model->setImportPaths(model->importPaths() + imports);
    if (cmakeCalls)
        model->enableCMakeCalls();

    // Input ends once: at end of file, on a read error, on "exit" or a
    // lifecycle error, or when standard output is gone.
    VSocketNotifier input(STDIN_FILENO, VSocketNotifier::Read);
    bool inputOpen = true;
    auto endInput = [&] {
        if (!inputOpen)
            return;
        inputOpen = false;
        input.setEnabled(false);
        VCoreApplication::quit();
    };
    server.setInputEndHandler(endInput);
    VObject::connect(&input, &VSocketNotifier::activated, &input, [&](int) {
        char buffer[65536];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (got <= 0) {
            if (got < 0)
                printLine(u"Reading standard input failed; stopping."_s);
            endInput();
            return;
        }
        server.server()->receiveData(VByteArray(buffer, vsizetype(got)), true);
        if (outputGone)
            endInput();
    });
    input.setEnabled(true);
    std::unique_ptr<VSocketNotifier> endingSignals;
    if (endingSignalsCaught) {
        endingSignals =
            std::make_unique<VSocketNotifier>(endingSignalPipe[0], VSocketNotifier::Read);
        VObject::connect(endingSignals.get(), &VSocketNotifier::activated, endingSignals.get(),
                         [&](int) {
                             char bytes[16];
                             while (::read(endingSignalPipe[0], bytes, sizeof bytes) > 0) {
                             }
                             endInput();
                         });
        endingSignals->setEnabled(true);
    }
    VCoreApplication::exec();
    return server.returnValue();
}

} // namespace

int main(int argc, char **argv)
{
    const int result = runServer(argc, argv);
    if (const int signal = endingSignal) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return result;
}
