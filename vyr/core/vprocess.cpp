/*
 * Runs a child program with pipes on its standard channels and reports its progress through
 * signals. startChild() spawns the child and watchChild() ties its descriptors to the event loop;
 * from then on drain() fills the output queues, flushInput() empties the input queue, and
 * tryReap() hands the exit status to finish(). The blocking waits call these same functions from
 * their own poll loop, so signals are emitted there too. A signal handler may destroy the object,
 * which is why code that goes on after an emission first checks a copy of the shared alive flag.
 * Detached starts use none of this state and fork twice instead.
 */
#include "vyr/core/vprocess.h"

#include "vyr/core/vdeadlinetimer.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vsocketnotifier.h"
#include "vyr/core/vtimer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Bytes taken from one pipe per notification, so that a flooding child
// cannot starve the rest of the event loop.
constexpr size_t kReadBudget = 1 << 20;
// Also the size of the stack buffer in drain() and the most that flushInput() offers to one write.
constexpr size_t kReadChunk = 65536;
// Poll interval for the end of a child where no process descriptor exists.
constexpr int kReapPollMs = 10;

// A byte queue with a moving head: appending and taking from the front
// are both cheap.
class ByteQueue
{
public:
    // Bytes before m_head are already consumed and still occupy the string; they do not count.
    size_t size() const { return m_data.size() - m_head; }
    bool empty() const { return size() == 0; }
    const char *data() const { return m_data.data() + m_head; }
    void append(const char *bytes, size_t n) { m_data.append(bytes, n); }
    void prepend(const char *bytes, size_t n)
    {
        // The consumed gap at the front is reused when it is large enough: with m_head at 10,
        // putting back 4 bytes moves it to 6. Putting back 12 does not fit, so the string is
        // rebuilt with the head at 0.
        if (n <= m_head) {
            m_head -= n;
            std::memcpy(m_data.data() + m_head, bytes, n);
        } else {
            m_data = std::string(bytes, n) + m_data.substr(m_head);
            m_head = 0;
        }
    }
    size_t take(char *out, size_t n)
    {
        // A request for more than is queued is cut to what is there; the result tells the caller
        // how much was copied, 0 for an empty queue.
        n = std::min(n, size());
        std::memcpy(out, data(), n);
        drop(n);
        return n;
    }
    void drop(size_t n)
    {
        m_head += std::min(n, size());
        if (m_head == m_data.size()) {
            m_data.clear();
            // Moving the rest to the front costs a copy, so it waits until the consumed part is
            // both over 64 KiB and more than half of the string. With 200000 bytes stored, a head
            // at 100000 stays, and one more dropped byte triggers the move.
            m_head = 0;
        } else if (m_head > 65536 && m_head * 2 > m_data.size()) {
            m_data.erase(0, m_head);
            m_head = 0;
        }
    }
    VByteArray takeAll()
    {
        VByteArray out(data(), vsizetype(size()));
        clear();
        return out;
    }
    void clear()
    {
        m_data.clear();
        // clear() alone may keep the capacity, so this asks for the memory of a large output to be
        // given back.
        m_data.shrink_to_fit();
        m_head = 0;
    }

private:
    std::string m_data;
    size_t m_head = 0;
};

void closeFd(int &fd)
{
    // Resetting the variable to -1 makes a second call harmless; otherwise it could close an
    // unrelated descriptor that had received the same number.
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

void setNonBlocking(int fd)
{
    // The present flags are kept and only O_NONBLOCK is added; when they cannot be read the
    // descriptor is left as it is.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A close-on-exec pipe whose ends are not 0, 1 or 2 (so that dup2 onto the
// child's standard descriptors always clears close-on-exec).
bool makePipe(int fds[2])
{
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        // A parent running with its own standard descriptors closed can get 0, 1 or 2 from pipe2.
        // Such an end is duplicated to the lowest free number from 3 up and the low one is closed.
        if (fds[i] < 3) {
            const int moved = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
            if (moved < 0) {
                ::close(fds[0]);
                ::close(fds[1]);
                return false;
            }
            ::close(fds[i]);
            fds[i] = moved;
        }
    }
    return true;
}

// write(2) that cannot raise SIGPIPE in this process: the signal is blocked
// on this thread for the call and a SIGPIPE it caused is taken back.
ssize_t writeNoSigPipe(int fd, const char *data, size_t size)
{
    sigset_t pipeSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // Remembered before the write, so that a SIGPIPE which was already waiting for this process is
    // not mistaken for one caused here.
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    ssize_t n;
    do {
        n = ::write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    const int savedErrno = errno;
    if (n < 0 && savedErrno == EPIPE && !wasPending) {
        // The zero time-out makes this a pure pick-up of the pending signal. It has to happen
        // before the old mask returns, because unblocking would deliver the signal.
        const timespec zero{0, 0};
        sigtimedwait(&pipeSet, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // The callers decide by errno between a full pipe and a broken one, and the signal calls above
    // may have changed it.
    errno = savedErrno;
    return n;
}

// Returns a descriptor that polls as readable once the process has ended, or -1 when the system
// offers none; watchChild() and wait() then fall back to checking at intervals.
int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        return int(fd);
    }
#endif
    return -1;
}

bool isExecutableFile(const std::string &path)
{
    struct stat st;
    // The regular-file test is needed because folders commonly pass the X_OK check as well.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The file to execute: a name with "/" as it is, anything else the first
// executable of that name in the folders of PATH. Empty when none is found.
std::string resolveProgram(const VString &program)
{
    const std::string name = program.toStdString();
    if (name.find('/') != std::string::npos)
        return name;
    // The search uses the PATH of this process, even when the child is given an environment of its
    // own. Only an unset PATH gets the default list; a PATH that is set but empty means the
    // current folder.
    VByteArray path = vgetenv("PATH");
    if (path.isNull())
        path = VByteArray("/usr/local/bin:/usr/bin:/bin");
    const std::string folders(path.constData(), size_t(path.size()));
    size_t start = 0;
    // The comparison includes the end position so that a trailing colon still yields its empty
    // entry: "/bin:" gives "/bin" and then, with start equal to the size, an empty folder that
    // stands for ".".
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (folder.empty())
            folder = ".";
        const std::string candidate = folder + "/" + name;
        if (isExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return std::string();
}

// NUL-terminated copies of texts and the pointer array execve wants.
struct CStringArray
{
    std::vector<std::string> storage;
    std::vector<char *> pointers;

    void add(std::string text) { storage.push_back(std::move(text)); }
    char **get()
    {
        // The pointers are collected only now, when all texts are in place: adding to the vector
        // can move its strings and would leave earlier pointers dangling. The result is valid as
        // long as this object lives and nothing more is added.
        pointers.clear();
        for (std::string &s : storage)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
        return pointers.data();
    }
};

CStringArray environmentArray(const VStringList &explicitEnvironment, bool given)
{
    CStringArray env;
    // The flag, not the list, decides: an empty list with given set to true produces an empty
    // environment, while false copies the entries of this process.
    if (!given) {
        for (const VByteArray &entry : vEnvironmentEntries())
            env.add(std::string(entry.constData(), size_t(entry.size())));
    } else {
        for (const VString &entry : explicitEnvironment)
            env.add(entry.toStdString());
    }
    return env;
}

CStringArray argumentArray(const VString &program, const VStringList &arguments)
{
    CStringArray argv;
    // argv[0] is the program name as the caller wrote it, not the path that resolveProgram()
    // found.
    argv.add(program.toStdString());
    for (const VString &argument : arguments)
        argv.add(argument.toStdString());
    return argv;
}

VString errnoText(int error)
{
    return VString::fromUtf8(std::strerror(error));
}

} // namespace

// The state behind one VProcess. The set-up part survives from run to run, the descriptors and
// notifiers belong to the current child, and the output queues and exit values stay readable after
// its end until the next start.
struct VProcess::Private
{
    explicit Private(VProcess *q) : q(q) {}

    VProcess *q;
    // Set to false by the destructor. Functions copy the shared pointer before emitting a signal,
    // so the flag can still be read after a handler has destroyed this object.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // Set-up.
    VString program;
    VStringList arguments;
    VString workingDirectory;
    VStringList environment;
    bool environmentGiven = false; // false: the child inherits ours
    ProcessChannelMode channelMode = SeparateChannels;
    VString outputFile;
    bool outputFileAppend = false;
    bool ownProcessGroup = false;

    // The running child.
    pid_t pid = 0;
    // Recorded at the start because setOwnProcessGroup() may be called while the child runs, and
    // killProcessGroup() must know how this child was really started.
    bool pidLeadsGroup = false; // the child was started in a group of its own
    // All descriptors use -1 for "not open", which closeFd(), drain(), flushInput() and wait()
    // test for.
    int pidFd = -1;
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    VSocketNotifier *stdinNotifier = nullptr;
    VSocketNotifier *stdoutNotifier = nullptr;
    VSocketNotifier *stderrNotifier = nullptr;
    VSocketNotifier *pidNotifier = nullptr;
    VTimer *reapTimer = nullptr;
    // Set by closeWriteChannel(): no further input is accepted, and the pipe is closed as soon as
    // the queued bytes are written.
    bool closeInputWhenWritten = false;

    ByteQueue outBuffer;
    ByteQueue errBuffer;
    ByteQueue writeBuffer;

    ProcessState state = NotRunning;
    ProcessError error = UnknownError;
    ExitStatus exitStatus = NormalExit;
    int exitCode = 0;
    // Selects which queue the device functions read. It also indexes readEvents, so the two
    // channel values have to be 0 and 1.
    ProcessChannel readChannel = StandardOutput;

    // Progress counters the waits look at.
    unsigned long long readEvents[2] = {0, 0}; // reads that got bytes, per channel
    unsigned long long writeEvents = 0;        // flushes that wrote bytes

    ByteQueue &buffer(ProcessChannel channel)
    {
        return channel == StandardOutput ? outBuffer : errBuffer;
    }
    int &fdOf(ProcessChannel channel) { return channel == StandardOutput ? stdoutFd : stderrFd; }
    VSocketNotifier *&notifierOf(ProcessChannel channel)
    {
        return channel == StandardOutput ? stdoutNotifier : stderrNotifier;
    }

    void setState(ProcessState s)
    {
        // The new value is stored before the signal, so handlers see it through state(). Nothing
        // here touches the object after the emission; callers that continue have to check their
        // guard.
        if (state == s)
            return;
        state = s;
        q->stateChanged(s);
    }
    void setError(ProcessError e, const VString &text)
    {
        // Only records the error. Emitting errorOccurred() is left to the caller, and neither a
        // read error nor a time-out does so.
        error = e;
        q->setErrorString(text);
    }

    void startChild(OpenMode mode);
    void failToStart(const VString &text);
    void watchChild();

    // Reads what a pipe has now (at most `budget` bytes); emits the ready
    // signals. Returns false when the object was destroyed meanwhile.
    bool drain(ProcessChannel channel, size_t budget);
    void closeChannel(ProcessChannel channel);
    // Writes queued input as far as the pipe takes it. Returns false when
    // the object was destroyed meanwhile.
    bool flushInput();
    void closeInput();
    void updateInputNotifier();
    // Reaps the child when it has ended; then drains the pipes and reports
    // the end. Returns true when the child was reaped.
    bool tryReap();
    // `status` as waitpid gives it; -1 when it is unknown.
    void finish(int status);
    void releaseChild();
    // Switches a notifier off and deletes it later: it may be the one whose
    // signal is being delivered.
    static void retire(VSocketNotifier *&notifier)
    {
        if (!notifier)
            return;
        // Deletion waits for the event loop, so the notifier has to be disabled at once: the
        // caller is about to close the descriptor it watches, and the number may be reused.
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    }

    enum class WaitFor { ReadyRead, BytesWritten, Finished };
    bool wait(WaitFor what, int msecs);
};

// --- starting ------------------------------------------------------------------------

void VProcess::Private::failToStart(const VString &text)
{
    // Resources and the open mode are reset before the signal. The state changes only afterwards,
    // so a handler of errorOccurred() still sees Starting and a start() from there is refused with
    // a warning.
    releaseChild();
    q->setOpenMode(NotOpen);
    const std::shared_ptr<bool> guard = alive;
    setError(FailedToStart, text);
    q->errorOccurred(FailedToStart);
    if (!*guard)
        return;
    setState(NotRunning);
}

void VProcess::Private::startChild(OpenMode mode)
{
    // Output left over from an earlier run is discarded here, in the channel queues as well as in
    // the read-ahead of the device base.
    outBuffer.clear();
    errBuffer.clear();
    writeBuffer.clear();
    q->discardReadBuffer();
    closeInputWhenWritten = false;
    error = UnknownError;
    exitStatus = NormalExit;
    exitCode = 0;
    q->setErrorString(VString());
    q->setOpenMode(mode);

    // Taken before the first signal and used for every check in this function.
    const std::shared_ptr<bool> guard = alive;
    setState(Starting);
    if (!*guard)
        return;

    if (program.isEmpty()) {
        failToStart(VString("No program defined"));
        return;
    }
    const std::string path = resolveProgram(program);
    if (path.empty()) {
        failToStart(VString("Process failed to start: ") + errnoText(ENOENT) + VString(" (") +
                    program + VString(")"));
        return;
    }

    // Which pipes exist follows from the mode: SeparateChannels makes both, MergedChannels only
    // the output pipe, ForwardedChannels neither, and ForwardedOutputChannel only the error pipe.
    // An output file replaces the output pipe. A channel without a pipe or file is simply
    // inherited from this process.
    const bool pipeOut = outputFile.isEmpty() && channelMode != ForwardedChannels &&
                         channelMode != ForwardedOutputChannel;
    const bool pipeErr = channelMode == SeparateChannels || channelMode == ForwardedOutputChannel;
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    auto closePipes = [&] {
        for (int *p : {inPipe, outPipe, errPipe}) {
            closeFd(p[0]);
            closeFd(p[1]);
        }
    };
    if (!makePipe(inPipe) || (pipeOut && !makePipe(outPipe)) || (pipeErr && !makePipe(errPipe))) {
        const int e = errno;
        closePipes();
        failToStart(VString("Process failed to start: ") + errnoText(e));
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they are added, and several of the steps below
    // depend on that order.
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
    const std::string outputPath = outputFile.toStdString();
    if (!outputFile.isEmpty()) {
        const int flags = O_WRONLY | O_CREAT | (outputFileAppend ? O_APPEND : O_TRUNC);
        // The file is opened before the change of folder below, so a relative name refers to the
        // folder of this process. The permissions 0666 are reduced by the umask.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), flags, 0666);
    } else if (pipeOut) {
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    }
    // Comes after standard output has been set up, so that standard error follows it into the pipe
    // or the file; earlier it would copy the inherited output.
    if (channelMode == MergedChannels)
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    else if (pipeErr)
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    const std::string dir = workingDirectory.toStdString();
    if (!workingDirectory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Has to be the last action: the pipe ends are numbered 3 or higher and the dup2 actions need
    // them open. It keeps descriptors opened elsewhere without close-on-exec out of the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

    // The child starts with no blocked signals and the default action for
    // the signals a parent commonly ignores or catches.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int sig :
         {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownProcessGroup) {
        // Group 0: the child's own pid names its new group.
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    CStringArray argv = argumentArray(program, arguments);
    CStringArray envp = environmentArray(environment, environmentGiven);
    pid_t child = 0;
    // The error is the return value, not errno. The arrays argv and envp have to live until this
    // call returns.
    const int spawnError =
        posix_spawn(&child, path.c_str(), &actions, &attr, argv.get(), envp.get());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);

    if (spawnError != 0) {
        closePipes();
        VString text = VString("Process failed to start: ") + errnoText(spawnError);
        // ENOENT for a file that was just found to be executable points to the working directory,
        // so the message names it.
        if (!workingDirectory.isEmpty() && spawnError == ENOENT && isExecutableFile(path))
            text += VString(" (working directory ") + workingDirectory + VString(")");
        failToStart(text);
        return;
    }

    pid = child;
    pidLeadsGroup = ownProcessGroup;
    // The child's ends must be closed here. While this process held a write end of an output pipe,
    // reading it would not reach end of file after the child's exit.
    closeFd(inPipe[0]);
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    stdinFd = inPipe[1];
    stdoutFd = outPipe[0];
    stderrFd = errPipe[0];
    // Only this side becomes non-blocking. The two ends of a pipe have separate status flags, so
    // the child still sees ordinary blocking descriptors. drain() and flushInput() rely on EAGAIN
    // to stop.
    for (const int fd : {stdinFd, stdoutFd, stderrFd})
        if (fd >= 0)
            setNonBlocking(fd);
    // The notifiers are in place before Running is announced, so a handler can already write input
    // or wait.
    watchChild();

    setState(Running);
    if (!*guard)
        return;
    q->started();
}

void VProcess::Private::watchChild()
{
    pidFd = openPidFd(pid);
    if (stdoutFd >= 0) {
        stdoutNotifier = new VSocketNotifier(stdoutFd, VSocketNotifier::Read, q);
        VObject::connect(stdoutNotifier, &VSocketNotifier::activated, q,
                         [this](int) { drain(StandardOutput, kReadBudget); });
    }
    if (stderrFd >= 0) {
        stderrNotifier = new VSocketNotifier(stderrFd, VSocketNotifier::Read, q);
        VObject::connect(stderrNotifier, &VSocketNotifier::activated, q,
                         [this](int) { drain(StandardError, kReadBudget); });
    }
    stdinNotifier = new VSocketNotifier(stdinFd, VSocketNotifier::Write, q);
    // An empty pipe is writable nearly all the time, so an enabled notifier would fire without
    // pause. updateInputNotifier() turns it on while input is queued.
    stdinNotifier->setEnabled(false);
    VObject::connect(stdinNotifier, &VSocketNotifier::activated, q, [this](int) { flushInput(); });
    if (pidFd >= 0) {
        pidNotifier = new VSocketNotifier(pidFd, VSocketNotifier::Read, q);
        VObject::connect(pidNotifier, &VSocketNotifier::activated, q, [this](int) { tryReap(); });
    } else {
        // Without a process descriptor a repeating timer asks for the exit status instead;
        // tryReap() returns at once while the child is still running.
        reapTimer = new VTimer(q);
        VObject::connect(reapTimer, &VTimer::timeout, q, [this] { tryReap(); });
        reapTimer->start(kReapPollMs);
    }
}

// --- reading and writing -------------------------------------------------------------

bool VProcess::Private::drain(ProcessChannel channel, size_t budget)
{
    // A closed channel counts as success, which lets finish() and wait() call this without
    // checking whether the pipe still exists.
    int &fd = fdOf(channel);
    if (fd < 0)
        return true;
    ByteQueue &queue = buffer(channel);
    size_t total = 0;
    bool ended = false;
    char chunk[kReadChunk];
    // The budget is tested before each read, so the last chunk can carry the total past it by less
    // than one chunk. Sixteen full chunks of 65536 bytes reach the usual budget of 1048576
    // exactly.
    while (total < budget) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            queue.append(chunk, size_t(n));
            total += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        ended = true; // end of file, or an error that ends the pipe as well
        if (n < 0) {
            setError(ReadError, VString("Error reading from process: ") + errnoText(errno));
        }
        break;
    }
    // A pipe at end of file stays readable, so its notifier would keep firing. Closing before the
    // signals also means that the handlers find the channel in its final state.
    if (ended)
        closeChannel(channel);
    if (total == 0)
        return true;
    // Counted before the signals, so wait() notices the new bytes even if a handler consumes them
    // immediately. End of file without bytes changes no counter and emits nothing.
    ++readEvents[channel];
    const std::shared_ptr<bool> guard = alive;
    if (channel == StandardOutput)
        q->readyReadStandardOutput();
    else
        q->readyReadStandardError();
    if (!*guard)
        return false;
    // The channel signal is emitted for both channels, readyRead() only for the selected one and
    // only while the device is open for reading.
    if (channel == readChannel && q->isReadable()) {
        q->readyRead();
        if (!*guard)
            return false;
    }
    return true;
}

void VProcess::Private::closeChannel(ProcessChannel channel)
{
    // The notifier is switched off before its descriptor closes; the reverse order could leave it
    // watching a number that was given to another file.
    retire(notifierOf(channel));
    closeFd(fdOf(channel));
}

void VProcess::Private::updateInputNotifier()
{
    if (stdinNotifier)
        stdinNotifier->setEnabled(stdinFd >= 0 && !writeBuffer.empty());
}

void VProcess::Private::closeInput()
{
    // Input still queued is thrown away. flushInput() and closeWriteChannel() call this on an
    // empty queue, except after a write error, when the rest can no longer be delivered.
    retire(stdinNotifier);
    closeFd(stdinFd);
    writeBuffer.clear();
}

bool VProcess::Private::flushInput()
{
    if (stdinFd < 0)
        return true;
    vint64 written = 0;
    bool failed = false;
    int failure = 0;
    // Writes until the queue is empty or the pipe is full. If 100000 bytes are queued and the pipe
    // takes 65536, the second write gets EAGAIN, bytesWritten() reports 65536, and the remaining
    // 34464 wait for the notifier.
    while (!writeBuffer.empty()) {
        const size_t n = std::min<size_t>(writeBuffer.size(), kReadChunk);
        const ssize_t r = writeNoSigPipe(stdinFd, writeBuffer.data(), n);
        if (r > 0) {
            writeBuffer.drop(size_t(r));
            written += r;
            continue;
        }
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        failed = true;
        failure = errno;
        break;
    }
    // The pipe and its notifier are brought into their final state before any signal, because a
    // handler may queue more input or destroy the object.
    if (failed) {
        closeInput();
    } else if (writeBuffer.empty() && closeInputWhenWritten) {
        closeInput();
    } else {
        updateInputNotifier();
    }
    const std::shared_ptr<bool> guard = alive;
    // Bytes written before a failure are still reported, ahead of the error.
    if (written > 0) {
        ++writeEvents;
        q->bytesWritten(written);
        if (!*guard)
            return false;
    }
    if (failed) {
        setError(WriteError, VString("Error writing to process: ") + errnoText(failure));
        q->errorOccurred(WriteError);
        if (!*guard)
            return false;
    }
    return true;
}

// --- the end of the child ------------------------------------------------------------

bool VProcess::Private::tryReap()
{
    // Required before waitpid: a pid of 0 would ask for any child in this process group and could
    // take an exit status that belongs to other code.
    if (pid <= 0)
        return false;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // The child exists and has not ended; a later notification or timer tick asks again.
    if (r == 0)
        return false;
    if (r < 0) {
        // Somebody else reaped it (SIGCHLD set to SIG_IGN, say): the child is
        // gone but its status is lost, which is not reported as a success.
        vWarning("VProcess: the exit status of \"%s\" was lost (reaped elsewhere)",
                 program.toStdString().c_str());
        finish(-1);
        return true;
    }
    finish(status);
    return true;
}

void VProcess::Private::finish(int status)
{
    // Cleared first: the child is reaped and the system may reuse its number, so a kill() or
    // terminate() from one of the handlers below must not signal it.
    pid = 0;
    const std::shared_ptr<bool> guard = alive;
    // What the child wrote before it ended is in the pipes now: take it
    // (bounded, in case a descendant keeps writing into them).
    for (const ProcessChannel channel : {StandardOutput, StandardError}) {
        // The bound is 16 times 1 MiB for each channel. Output arriving later is lost, since
        // releaseChild() closes the pipes even if a descendant still holds the other end.
        if (!drain(channel, 16 * kReadBudget))
            return;
    }
    releaseChild();

    // Tested before the wait macros, which are meaningful only for a real status.
    if (status == -1) {
        exitStatus = NormalExit;
        exitCode = -1;
        setError(UnknownError, VString("The exit status of the process was lost"));
    } else if (WIFSIGNALED(status)) {
        // For a child ended by SIGKILL the exit code is the signal number 9 with CrashExit; for
        // one that called exit(3) it is 3 with NormalExit.
        exitStatus = CrashExit;
        exitCode = WTERMSIG(status);
    } else {
        exitStatus = NormalExit;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    }
    if (exitStatus == CrashExit) {
        setError(Crashed, VString("Process crashed"));
        q->errorOccurred(Crashed);
        if (!*guard)
            return;
    }
    // The state is already NotRunning when finished() is emitted, so a handler of that signal can
    // start the process again.
    setState(NotRunning);
    if (!*guard)
        return;
    q->finished(exitCode, exitStatus);
}

void VProcess::Private::releaseChild()
{
    // Frees all resources of a run and can be called repeatedly. It leaves pid and state to the
    // callers and keeps both output queues, so what the child wrote can be read after its end.
    // Notifiers go first, before the descriptors they watch are closed.
    for (VSocketNotifier **n : {&stdinNotifier, &stdoutNotifier, &stderrNotifier, &pidNotifier})
        retire(*n);
    if (reapTimer) {
        reapTimer->stop();
        reapTimer->deleteLater();
        reapTimer = nullptr;
    }
    closeFd(stdinFd);
    closeFd(stdoutFd);
    closeFd(stderrFd);
    closeFd(pidFd);
    writeBuffer.clear();
}

// --- blocking waits ------------------------------------------------------------------

bool VProcess::Private::wait(WaitFor what, int msecs)
{
    const VDeadlineTimer deadline(msecs < 0 ? -1 : msecs);
    const std::shared_ptr<bool> guard = alive;
    // The condition is a change of these counters, so bytes already queued before the call do not
    // satisfy a wait for new ones.
    const unsigned long long readsBefore = readEvents[readChannel];
    const unsigned long long writesBefore = writeEvents;
    for (;;) {
        switch (what) {
        case WaitFor::ReadyRead:
            if (readEvents[readChannel] != readsBefore)
                return true;
            // A closed channel ends the wait only once the child is gone as well; until then the
            // loop keeps serving the other channels and the exit.
            if (fdOf(readChannel) < 0 && pid <= 0)
                return false;
            break;
        case WaitFor::BytesWritten:
            if (writeEvents != writesBefore)
                return true;
            // With nothing queued, or no pipe to write to, no write can happen.
            if (stdinFd < 0 || writeBuffer.empty())
                return false;
            break;
        case WaitFor::Finished:
            if (pid <= 0)
                return true;
            break;
        }
        if (pid <= 0 && stdoutFd < 0 && stderrFd < 0)
            return false;

        // At most one entry each for input, output, error and process descriptor. An index of -1
        // marks one that is not polled in this round.
        pollfd fds[4];
        int count = 0;
        int inIndex = -1, outIndex = -1, errIndex = -1, pidIndex = -1;
        // Polled only while input is queued; a writable pipe with nothing to send would make poll
        // return immediately again and again.
        if (stdinFd >= 0 && !writeBuffer.empty()) {
            inIndex = count;
            fds[count++] = {stdinFd, POLLOUT, 0};
        }
        // Both outputs are served whatever is being waited for: a child blocked on a full output
        // pipe would otherwise not reach its end, and waiting for Finished would hang.
        if (stdoutFd >= 0) {
            outIndex = count;
            fds[count++] = {stdoutFd, POLLIN, 0};
        }
        if (stderrFd >= 0) {
            errIndex = count;
            fds[count++] = {stderrFd, POLLIN, 0};
        }
        if (pidFd >= 0) {
            pidIndex = count;
            fds[count++] = {pidFd, POLLIN, 0};
        }
        const vint64 remaining = deadline.remainingTime();
        // Capped at 1073741824 milliseconds to fit poll's int. A longer wait just takes another
        // round, since the remaining time is computed afresh each time.
        int timeout = remaining < 0 ? -1 : int(std::min<vint64>(remaining, 1 << 30));
        // Without a process descriptor nothing wakes poll at the child's end, so it sleeps no
        // longer than 10 ms between checks.
        if (pid > 0 && pidFd < 0)
            timeout = timeout < 0 ? kReapPollMs : std::min(timeout, kReapPollMs);
        const int r = ::poll(fds, nfds_t(count), timeout);
        // A failed poll is retried; the short pause keeps the retries from using a full processor.
        if (r < 0 && errno != EINTR)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (r > 0) {
            // Any event counts, including a hang-up or an error: the write or read that follows
            // then finds the cause and closes the channel. A handler run by one step may close
            // descriptors polled for a later one, which flushInput() and drain() check again.
            if (inIndex >= 0 && fds[inIndex].revents && !flushInput())
                return false;
            if (!*guard)
                return false;
            if (outIndex >= 0 && fds[outIndex].revents && !drain(StandardOutput, kReadBudget))
                return false;
            if (errIndex >= 0 && fds[errIndex].revents && !drain(StandardError, kReadBudget))
                return false;
        }
        // Reaping comes after the pipes have been served in this round; finish() then collects
        // what is left in them.
        if (pid > 0 && (pidFd < 0 || (pidIndex >= 0 && r > 0 && fds[pidIndex].revents))) {
            tryReap();
            if (!*guard)
                return false;
        }
        // Checked at the end of a round, so a time-out of 0 still polls once and handles what is
        // ready.
        if (deadline.hasExpired()) {
            // One last look at the condition, then report the time-out.
            const bool met =
                (what == WaitFor::ReadyRead && readEvents[readChannel] != readsBefore) ||
                (what == WaitFor::BytesWritten && writeEvents != writesBefore) ||
                (what == WaitFor::Finished && pid <= 0 && state == NotRunning);
            if (met)
                return true;
            // The child is left running, and errorOccurred() is not emitted for a time-out.
            setError(Timedout, VString("Process operation timed out"));
            return false;
        }
    }
}

// --- VProcess ------------------------------------------------------------------------

VProcess::VProcess(VObject *parent) : VIODevice(parent), m_p(std::make_unique<Private>(this)) {}

// Marks the object dead before anything else, so that functions further up the call stack stop
// when control returns to them. A running child is killed and reaped directly, without tryReap(),
// so no end-of-process signals come from a half-destroyed object.
VProcess::~VProcess()
{
    *m_p->alive = false;
    if (m_p->pid > 0) {
        vWarning("VProcess: destroyed while process (\"%s\") is still running.",
                 m_p->program.toStdString().c_str());
        ::kill(m_p->pid, SIGKILL);
        // SIGKILL ends any child that is not stuck in the kernel; give up
        // after a while rather than hang (the child stays a zombie then).
        const VDeadlineTimer deadline(5000);
        int status = 0;
        // A result of 0 means the child has not ended yet; both a reaped child and an error end
        // the loop.
        while (::waitpid(m_p->pid, &status, WNOHANG) == 0 && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_p->pid = 0;
    }
    m_p->releaseChild();
}

void VProcess::setProgram(const VString &program)
{
    m_p->program = program;
}

VString VProcess::program() const
{
    return m_p->program;
}

void VProcess::setArguments(const VStringList &arguments)
{
    m_p->arguments = arguments;
}

VStringList VProcess::arguments() const
{
    return m_p->arguments;
}

void VProcess::setWorkingDirectory(const VString &dir)
{
    m_p->workingDirectory = dir;
}

VString VProcess::workingDirectory() const
{
    return m_p->workingDirectory;
}

void VProcess::setEnvironment(const VStringList &environment)
{
    // An empty list returns to inheriting the environment of this process. To give the child a
    // truly empty one, use setProcessEnvironment().
    m_p->environment = environment;
    m_p->environmentGiven = !environment.isEmpty();
}

VStringList VProcess::environment() const
{
    return m_p->environment;
}

void VProcess::setProcessEnvironment(const VProcessEnvironment &environment)
{
    m_p->environment = environment.toStringList();
    // Set even when the environment has no entries, so the child then really starts without
    // variables.
    m_p->environmentGiven = true;
}

VProcessEnvironment VProcess::processEnvironment() const
{
    if (!m_p->environmentGiven)
        return VProcessEnvironment::systemEnvironment();
    VProcessEnvironment env;
    for (const VString &entry : m_p->environment) {
        const vsizetype eq = entry.indexOf(u'=');
        // Splits at the first equals sign, so "A=b=c" becomes A with the value "b=c". Entries
        // without a name or without the sign are skipped.
        if (eq > 0)
            env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    return env;
}

void VProcess::setProcessChannelMode(ProcessChannelMode mode)
{
    m_p->channelMode = mode;
}

VProcess::ProcessChannelMode VProcess::processChannelMode() const
{
    return m_p->channelMode;
}

void VProcess::setOwnProcessGroup(bool own)
{
    m_p->ownProcessGroup = own;
}

bool VProcess::ownProcessGroup() const
{
    return m_p->ownProcessGroup;
}

void VProcess::setStandardOutputFile(const VString &fileName, OpenMode mode)
{
    // Used by the next start; an empty name goes back to the pipe or to forwarding. Without Append
    // in the mode, an existing file is truncated.
    m_p->outputFile = fileName;
    m_p->outputFileAppend = mode.testAnyFlag(Append);
}

void VProcess::start(const VString &program, const VStringList &arguments, OpenMode mode)
{
    // Tested before the program and arguments are stored, so a refused call leaves those of the
    // running child untouched.
    if (m_p->state != NotRunning) {
        vWarning("VProcess::start: Process is already running");
        return;
    }
    m_p->program = program;
    m_p->arguments = arguments;
    m_p->startChild(mode);
}

void VProcess::start(OpenMode mode)
{
    if (m_p->state != NotRunning) {
        vWarning("VProcess::start: Process is already running");
        return;
    }
    m_p->startChild(mode);
}

bool VProcess::open(OpenMode mode)
{
    // The start is complete when this returns, so the state tells directly whether it worked.
    start(mode);
    return m_p->state == Running;
}

void VProcess::close()
{
    aboutToClose();
    // The child is killed and then waited for without limit, so the usual end is played through
    // with its signals before the remaining output is discarded.
    if (m_p->pid > 0) {
        ::kill(m_p->pid, SIGKILL);
        waitForFinished(-1);
    }
    m_p->releaseChild();
    m_p->outBuffer.clear();
    m_p->errBuffer.clear();
    discardReadBuffer();
    setOpenMode(NotOpen);
}

vint64 VProcess::bytesAvailable() const
{
    // Unread bytes can sit in two places: read ahead by the device base, or still in the queue of
    // the selected channel.
    return VIODevice::bytesAvailable() + vint64(m_p->buffer(m_p->readChannel).size());
}

vint64 VProcess::bytesToWrite() const
{
    return vint64(m_p->writeBuffer.size());
}

VProcess::ProcessState VProcess::state() const
{
    return m_p->state;
}

VProcess::ProcessError VProcess::error() const
{
    return m_p->error;
}

VProcess::ExitStatus VProcess::exitStatus() const
{
    return m_p->exitStatus;
}

int VProcess::exitCode() const
{
    return m_p->exitCode;
}

vint64 VProcess::processId() const
{
    return m_p->pid;
}

VProcess::ProcessChannel VProcess::readChannel() const
{
    return m_p->readChannel;
}

void VProcess::setReadChannel(ProcessChannel channel)
{
    if (channel == m_p->readChannel)
        return;
    // Bytes the device base has read ahead belong to the old channel.
    const vint64 ahead = bufferedSize();
    if (ahead > 0) {
        std::string bytes(size_t(ahead), '\0');
        const vint64 got = VIODevice::read(bytes.data(), ahead);
        if (got > 0)
            m_p->buffer(m_p->readChannel).prepend(bytes.data(), size_t(got));
    }
    m_p->readChannel = channel;
}

VByteArray VProcess::readAllStandardOutput()
{
    // The selected channel may have bytes in the device's read-ahead, so it has to be read through
    // readAll(); emptying the queue alone would miss them. The other channel is taken straight
    // from its queue.
    if (m_p->readChannel == StandardOutput && isReadable())
        return readAll();
    return m_p->outBuffer.takeAll();
}

VByteArray VProcess::readAllStandardError()
{
    if (m_p->readChannel == StandardError && isReadable())
        return readAll();
    return m_p->errBuffer.takeAll();
}

void VProcess::closeWriteChannel()
{
    // With input still queued only the request is noted, and flushInput() closes the pipe after
    // the last byte. The child then sees end of file.
    m_p->closeInputWhenWritten = true;
    if (m_p->writeBuffer.empty())
        m_p->closeInput();
}

bool VProcess::waitForStarted(int)
{
    // The time-out is unused because startChild() has already succeeded or failed when start()
    // returns.
    return m_p->state == Running;
}

bool VProcess::waitForReadyRead(int msecs)
{
    // After the end of the child nothing more can arrive, and output that is already queued does
    // not make this true.
    if (m_p->state == NotRunning && m_p->fdOf(m_p->readChannel) < 0)
        return false;
    return m_p->wait(Private::WaitFor::ReadyRead, msecs);
}

bool VProcess::waitForBytesWritten(int msecs)
{
    if (m_p->state == NotRunning)
        return false;
    return m_p->wait(Private::WaitFor::BytesWritten, msecs);
}

bool VProcess::waitForFinished(int msecs)
{
    if (m_p->state == NotRunning)
        return false;
    return m_p->wait(Private::WaitFor::Finished, msecs);
}

void VProcess::terminate()
{
    // A pid of 0 would address the whole process group of the caller, so nothing is sent without a
    // child.
    if (m_p->pid > 0)
        ::kill(m_p->pid, SIGTERM);
}

void VProcess::kill()
{
    if (m_p->pid > 0)
        ::kill(m_p->pid, SIGKILL);
}

void VProcess::killProcessGroup()
{
    // The child is not reaped yet, so its pid still names its group.
    if (m_p->pid > 0)
        ::kill(m_p->pidLeadsGroup ? -m_p->pid : m_p->pid, SIGKILL);
}

vint64 VProcess::readData(char *data, vint64 maxSize)
{
    if (maxSize <= 0)
        return 0;
    // An empty queue gives 0, not an error; this function does not touch the pipe.
    return vint64(m_p->buffer(m_p->readChannel).take(data, size_t(maxSize)));
}

vint64 VProcess::writeData(const char *data, vint64 size)
{
    // Input is refused as soon as closing has been requested, even while earlier bytes are still
    // being written.
    if (m_p->stdinFd < 0 || m_p->closeInputWhenWritten) {
        setErrorString(VString("The process's input channel is closed"));
        return -1;
    }
    // The bytes are only queued and the whole size is reported as accepted. The writing happens in
    // flushInput(), called by the notifier or by a wait, and bytesWritten() tells the real
    // progress.
    m_p->writeBuffer.append(data, size_t(size));
    m_p->updateInputNotifier();
    return size;
}

// --- detached start and execute ------------------------------------------------------

bool VProcess::startDetached(vint64 *pid)
{
    // Only the program, arguments and working directory are used; channel, environment and process
    // group settings have no effect on a detached start.
    return startDetached(m_p->program, m_p->arguments, m_p->workingDirectory, pid);
}

bool VProcess::startDetached(const VString &program, const VStringList &arguments,
                             const VString &workingDirectory, vint64 *pid)
{
    // The path and both arrays are prepared before the fork. In a process with several threads the
    // forked child may not allocate memory, since another thread could have held the allocator's
    // lock.
    const std::string path = resolveProgram(program);
    if (path.empty())
        return false;
    CStringArray argv = argumentArray(program, arguments);
    CStringArray envp = environmentArray(VStringList(), false);
    char **argvp = argv.get();
    char **envpp = envp.get();
    const std::string dir = workingDirectory.toStdString();
    const bool changeDir = !workingDirectory.isEmpty();

    // The intermediate child starts the program in a new session and ends
    // at once, so the program is nobody's child here. The report pipe
    // carries the program's pid, then (only when exec fails) its errno.
    int report[2];
    // Close-on-exec turns success into silence: a successful exec closes the program's copy of the
    // write end, and the reader gets end of file instead of an errno.
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (middle == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            // The blocked signals of the calling thread would otherwise pass through fork and exec
            // into the program.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            int e = 0;
            if (changeDir && ::chdir(dir.c_str()) != 0)
                e = errno;
            if (e == 0) {
                ::execve(path.c_str(), argvp, envpp);
                e = errno;
            }
            // Reached only when the folder change or the exec failed. The process then leaves with
            // _exit, which skips exit handlers and buffered output copied from the parent.
            [[maybe_unused]] ssize_t w = ::write(report[1], &e, sizeof e);
            ::_exit(127);
        }
        const pid_t sent = grandchild;
        [[maybe_unused]] ssize_t w = ::write(report[1], &sent, sizeof sent);
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = 0;
    // Reaps the intermediate process, which ends right after its report, so it does not stay
    // behind as a zombie.
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t started = -1;
    int execError = 0;
    // A failed second fork reports -1, which the test for a positive pid rejects.
    bool ok = ::read(report[0], &started, sizeof started) == ssize_t(sizeof started) && started > 0;
    // Two complete values mean failure, whichever of the two processes wrote first; a single value
    // followed by end of file means the program is running.
    if (ok && ::read(report[0], &execError, sizeof execError) == ssize_t(sizeof execError))
        ok = false; // the exec failed
    ::close(report[0]);
    if (ok && pid)
        *pid = started;
    return ok;
}

int VProcess::execute(const VString &program, const VStringList &arguments)
{
    VProcess process;
    process.setProcessChannelMode(ForwardedChannels);
    process.start(program, arguments);
    // -2 stands for a program that could not be started, -1 for one that crashed; otherwise the
    // result is the program's exit code.
    if (process.state() != Running && process.error() == FailedToStart)
        return -2;
    // The input pipe exists even in the forwarded mode. Closing it gives the program end of file;
    // one that reads its input would otherwise wait for bytes that do not come, and so would this
    // function.
    process.closeWriteChannel();
    if (!process.waitForFinished(-1))
        return -2;
    return process.exitStatus() == NormalExit ? process.exitCode() : -1;
}
