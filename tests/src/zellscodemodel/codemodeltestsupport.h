#pragma once

// Helpers of the code-model tests: a capture of logged messages, files
// written whole, and a stand-in "cmake" on a private search path that logs
// its arguments.

#include "vyr/core/vdir.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vmessagelogcontext.h"
#include "vyr/core/vmutex.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <cstring>
#include <sys/stat.h>

namespace CodeModelTest {

// Collects "<category>: <text>" of every message of the chosen kind while it
// lives (one capture at a time); the runner's own handler is back afterwards.
class MessageCapture
{
public:
    explicit MessageCapture(VyrMsgType kind) : m_previous(vInstallMessageHandler(&handle))
    {
        VMutexLocker lock(&mutex());
        kindCaptured() = kind;
        captured().clear();
    }
    ~MessageCapture() { vInstallMessageHandler(m_previous); }

    VStringList messages() const
    {
        VMutexLocker lock(&mutex());
        return captured();
    }
    // The messages of one category, without the category.
    VStringList messages(const char *category) const
    {
        const VString prefix = VString::fromUtf8(category) + VString::fromUtf8(": ");
        VStringList result;
        for (const VString &m : messages()) {
            if (m.startsWith(prefix))
                result.append(m.mid(prefix.size()));
        }
        return result;
    }

private:
    static void handle(VyrMsgType type, const VMessageLogContext &context, const VString &text)
    {
        VMutexLocker lock(&mutex());
        if (type != kindCaptured())
            return;
        captured().append(VString::fromUtf8(context.category ? context.category : "default") +
                          VString::fromUtf8(": ") + text);
    }
    static VMutex &mutex()
    {
        static VMutex m;
        return m;
    }
    static VStringList &captured()
    {
        static VStringList list;
        return list;
    }
    static VyrMsgType &kindCaptured()
    {
        static VyrMsgType kind = VtWarningMsg;
        return kind;
    }

    VtMessageHandler m_previous;
};

inline bool writeText(const VString &path, const VString &text)
{
    VDir().mkpath(VFileInfo(path).absolutePath());
    VFile file(path);
    if (!file.open(VIODevice::WriteOnly | VIODevice::Truncate))
        return false;
    const VByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size();
}

inline VString readText(const VString &path)
{
    VFile file(path);
    if (!file.open(VIODevice::ReadOnly))
        return VString();
    return VString::fromUtf8(file.readAll());
}

// A "cmake" in `folder` that appends its arguments, one line per call, to
// `folder`/calls.log and then runs `body` (a shell fragment); `folder` goes
// in front of PATH while the object lives.
class FakeCMake
{
public:
    FakeCMake(const VString &folder, const VString &body) : m_folder(folder)
    {
        const VString script = VString::fromUtf8("#!/bin/sh\necho \"$*\" >> '") + logPath() +
                               VString::fromUtf8("'\n") + body + VString::fromUtf8("\n");
        m_ok = writeText(folder + VString::fromUtf8("/cmake"), script) &&
               ::chmod((folder + VString::fromUtf8("/cmake")).toUtf8().constData(), 0755) == 0;
        m_oldPath = vEnvironmentVariable("PATH");
        vSetEnv("PATH", folder + VString::fromUtf8(":") + m_oldPath);
    }
    ~FakeCMake() { vSetEnv("PATH", m_oldPath); }

    bool isValid() const { return m_ok; }
    VString logPath() const { return m_folder + VString::fromUtf8("/calls.log"); }
    // One entry per call: its arguments joined by blanks.
    VStringList calls() const
    {
        VStringList lines = readText(logPath()).split(VChar(u'\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    VString m_folder;
    VString m_oldPath;
    bool m_ok = false;
};

} // namespace CodeModelTest
