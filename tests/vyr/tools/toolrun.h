#pragma once

// A tool program of the build run once to its end, as the tool tests run
// them: its exit, exit code and both outputs.

#include "vyr/core/vprocess.h"
#include "vyr/core/vstringliteral.h"

struct ToolRun
{
    bool finished = false; // ended normally within the time-out
    int exitCode = -1;
    VByteArray out;
    VByteArray err;
};

// msecs: how long it may take; a tool still running then is killed and the
// run is not finished.
inline ToolRun runTool(const char *tool, const VStringList &arguments, int msecs = 30000)
{
    VProcess process;
    process.start(VString::fromUtf8(VYR_TOOLS_DIR) + u'/' + VString::fromUtf8(tool), arguments);
    ToolRun run;
    run.finished = process.waitForFinished(msecs) && process.exitStatus() == VProcess::NormalExit;
    if (process.state() != VProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
