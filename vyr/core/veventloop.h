#pragma once

// VEventLoop: runs the calling thread's dispatcher until exit() or quit().
// Loops nest: a loop started inside a handler runs inside the running one,
// and quit() ends only its own loop.

#include "vyr/core/vflags.h"
#include "vyr/core/vobject.h"

#include <memory>

class VEventDispatcher;

class VEventLoop : public VObject
{
    V_OBJECT(VEventLoop, VObject)
public:
    enum ProcessEventsFlag {
        AllEvents = 0x00,
        ExcludeUserInputEvents = 0x01,
        ExcludeSocketNotifiers = 0x02,
        WaitForMoreEvents = 0x04
    };
    V_DECLARE_FLAGS(ProcessEventsFlags, ProcessEventsFlag)

    explicit VEventLoop(VObject *parent = nullptr);
    ~VEventLoop() override;

    // One round of the dispatcher: posted events, due timers, ready
    // descriptors; with WaitForMoreEvents it blocks until something arrives.
    bool processEvents(ProcessEventsFlags flags = AllEvents);
    // Keeps processing for at most maxTimeMs: without WaitForMoreEvents it
    // returns early once nothing is pending; with it, it blocks for new
    // events until the time is spent.
    void processEvents(ProcessEventsFlags flags, int maxTimeMs);

    // Runs until exit(); returns the code given to it.
    int exec(ProcessEventsFlags flags = AllEvents);
    // Ends exec() with code (any thread). Without a running exec() it does nothing.
    void exit(int code = 0);
    void quit();
    bool isRunning() const;
    void wakeUp();

private:
    friend class VEventDispatcher;
    void exitFlagOnly(int code);
    struct Data;
    std::unique_ptr<Data> l;

    V_META_BEGIN
    V_SLOT(quit)
    V_META_END
};

V_DECLARE_OPERATORS_FOR_FLAGS(VEventLoop::ProcessEventsFlags)
