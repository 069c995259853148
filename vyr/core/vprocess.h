#pragma once

// VProcess: starts a program as a child process and talks to it through
// pipes.
//
//   VProcess process;
//   process.start("cmake", {"--version"});          // PATH is searched
//   if (!process.waitForFinished(30000)) ...        // false on time-out
//   VByteArray out = process.readAllStandardOutput();
//
// - start() does not wait for the child to do anything: it returns once the
//   program has been executed, after emitting stateChanged(Starting),
//   stateChanged(Running) and started(); or once it has failed to be, which
//   is reported at once as FailedToStart through error() and errorOccurred
//   (it is never hidden) and leaves the state NotRunning.
// - Both output pipes are drained continuously into the object's buffers,
//   whether anybody reads them or not, so a child that writes much never
//   blocks on a full pipe. The drain runs from the owning thread's event
//   processing (descriptor notifiers on the pipes) and inside every wait.
// - write() queues the bytes and never blocks; they go to the child's input
//   as the pipe takes them, from event processing and inside the waits.
//   closeWriteChannel() closes the child's input once the queue is written.
// - The waits (waitForStarted, waitForReadyRead, waitForBytesWritten,
//   waitForFinished) block the calling thread up to their time-out (-1: no
//   limit) and work without an event loop; the process's signals are
//   emitted from inside them. A child that floods its output or never ends
//   cannot keep a wait past its time-out.
// - The end of the child is seen through a process descriptor where the
//   system has them, else by polling; no SIGCHLD handler is installed.
// - A child ended by a signal (kill(), a crash) reports CrashExit, the
//   signal's number as exitCode(), and the error Crashed.
// - Signals are emitted on the thread the object belongs to; the object is
//   used from that thread only.
// - Destroying a running process kills the child and reaps it.

#include "vyr/core/viodevice.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vprocessenvironment.h"
#include "vyr/core/vstringlist.h"

#include <memory>

class VProcess : public VIODevice
{
    V_OBJECT(VProcess, VIODevice)
public:
#define VYR_PROCESS_ERROR(X)                                                                       \
    X(FailedToStart, 0)                                                                            \
    X(Crashed, 1) X(Timedout, 2) X(ReadError, 3) X(WriteError, 4) X(UnknownError, 5)
    V_ENUM_IN_CLASS(ProcessError, VYR_PROCESS_ERROR)
#undef VYR_PROCESS_ERROR

#define VYR_PROCESS_STATE(X) X(NotRunning, 0) X(Starting, 1) X(Running, 2)
    V_ENUM_IN_CLASS(ProcessState, VYR_PROCESS_STATE)
#undef VYR_PROCESS_STATE

#define VYR_PROCESS_CHANNEL(X) X(StandardOutput, 0) X(StandardError, 1)
    V_ENUM_IN_CLASS(ProcessChannel, VYR_PROCESS_CHANNEL)
#undef VYR_PROCESS_CHANNEL

    // SeparateChannels: output and error output each have a pipe.
    // MergedChannels: the child's error output goes into its output pipe.
    // Forwarded...: the channel goes to this program's own output.
#define VYR_PROCESS_CHANNEL_MODE(X)                                                                \
    X(SeparateChannels, 0)                                                                         \
    X(MergedChannels, 1)                                                                           \
    X(ForwardedChannels, 2) X(ForwardedErrorChannel, 3) X(ForwardedOutputChannel, 4)
    V_ENUM_IN_CLASS(ProcessChannelMode, VYR_PROCESS_CHANNEL_MODE)
#undef VYR_PROCESS_CHANNEL_MODE

#define VYR_PROCESS_EXIT_STATUS(X) X(NormalExit, 0) X(CrashExit, 1)
    V_ENUM_IN_CLASS(ExitStatus, VYR_PROCESS_EXIT_STATUS)
#undef VYR_PROCESS_EXIT_STATUS

    explicit VProcess(VObject *parent = nullptr);
    ~VProcess() override;

    // --- set-up (used by the next start) ---
    void setProgram(const VString &program);
    VString program() const;
    void setArguments(const VStringList &arguments);
    VStringList arguments() const;
    // Empty: the child starts in this process's working folder.
    void setWorkingDirectory(const VString &dir);
    VString workingDirectory() const;
    // "name=value" entries, passed as they are (duplicates included, in
    // order). An empty list (the default) passes this process's environment.
    void setEnvironment(const VStringList &environment);
    VStringList environment() const;
    void setProcessEnvironment(const VProcessEnvironment &environment);
    VProcessEnvironment processEnvironment() const;
    void setProcessChannelMode(ProcessChannelMode mode);
    ProcessChannelMode processChannelMode() const;
    // The child's output goes to the file (Truncate or Append) instead of
    // the pipe. An empty name restores the pipe.
    void setStandardOutputFile(const VString &fileName, OpenMode mode = Truncate);
    // Whether the child starts as the leader of a process group of its own,
    // which killProcessGroup() ends with every process that stayed in it
    // (false by default: the child stays in this process's group).
    void setOwnProcessGroup(bool own);
    bool ownProcessGroup() const;

    // --- running ---
    // A program without "/" is looked up on PATH.
    void start(const VString &program, const VStringList &arguments = VStringList(),
               OpenMode mode = ReadWrite);
    void start(OpenMode mode = ReadWrite);
    // Starts program() in its own session, not watched by this object.
    bool startDetached(vint64 *pid = nullptr);
    static bool startDetached(const VString &program, const VStringList &arguments = VStringList(),
                              const VString &workingDirectory = VString(), vint64 *pid = nullptr);
    // Runs the program with this program's output channels, waits for it and
    // returns its exit code; -2 when it could not be started, -1 when it
    // crashed.
    static int execute(const VString &program, const VStringList &arguments = VStringList());

    bool open(OpenMode mode = ReadWrite) override; // start(mode)
    // Kills a running child, waits for it and closes the pipes.
    void close() override;
    bool isSequential() const override
    {
        return true;
    }
    vint64 bytesAvailable() const override;
    vint64 bytesToWrite() const override;

    ProcessState state() const;
    ProcessError error() const;
    ExitStatus exitStatus() const;
    int exitCode() const;
    // The child's process id; 0 when none runs.
    vint64 processId() const;

    // The channel read(), readLine() and readAll() read.
    ProcessChannel readChannel() const;
    void setReadChannel(ProcessChannel channel);
    VByteArray readAllStandardOutput();
    VByteArray readAllStandardError();
    void closeWriteChannel();

    bool waitForStarted(int msecs = 30000);
    bool waitForReadyRead(int msecs = 30000) override;
    bool waitForBytesWritten(int msecs = 30000) override;
    bool waitForFinished(int msecs = 30000);

    // SIGTERM and SIGKILL.
    void terminate();
    void kill();
    // SIGKILL to the child's own process group (see setOwnProcessGroup);
    // the child alone when it has none.
    void killProcessGroup();

    // Signals.
    void started() V_SIGNAL_BODY(started);
    void finished(int exitCode, VProcess::ExitStatus exitStatus)
        V_SIGNAL_BODY(finished, exitCode, exitStatus);
    void errorOccurred(VProcess::ProcessError error) V_SIGNAL_BODY(errorOccurred, error);
    void stateChanged(VProcess::ProcessState newState) V_SIGNAL_BODY(stateChanged, newState);
    void readyReadStandardOutput() V_SIGNAL_BODY(readyReadStandardOutput);
    void readyReadStandardError() V_SIGNAL_BODY(readyReadStandardError);

protected:
    vint64 readData(char *data, vint64 maxSize) override;
    vint64 writeData(const char *data, vint64 size) override;

private:
    struct Private;
    friend struct Private;
    std::unique_ptr<Private> m_p;

    V_META_BEGIN
    V_SIGNAL(started)
    V_SIGNAL(finished)
    V_SIGNAL(errorOccurred)
    V_SIGNAL(stateChanged)
    V_SIGNAL(readyReadStandardOutput)
    V_SIGNAL(readyReadStandardError)
    V_SLOT(kill)
    V_SLOT(terminate)
    V_ENUM_ENTRY(ProcessError)
    V_ENUM_ENTRY(ProcessState)
    V_ENUM_ENTRY(ProcessChannel)
    V_ENUM_ENTRY(ProcessChannelMode)
    V_ENUM_ENTRY(ExitStatus)
    V_META_END
};
