#pragma once

// VCoreApplication: the application object of a program without windows. At
// most one exists; it is made on the stack in main() and its thread is the
// main thread. Event delivery works without it (a program may have none):
// processEvents, sendEvent, postEvent and sendPostedEvents are static and act
// on the calling thread's dispatcher (postEvent on the receiver's thread).

#include "vyr/core/veventloop.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vobjectdefs.h"

class VString;
class VStringList;
class VEvent;

class VCoreApplication : public VObject
{
    V_OBJECT(VCoreApplication, VObject)
public:
    // Consumes no arguments; argc and argv must stay valid while it lives.
    VCoreApplication(int &argc, char **argv);
    ~VCoreApplication() override;

    static VCoreApplication *instance();

    static VStringList arguments();
    static VString applicationFilePath();
    static VString applicationDirPath();
    static VString applicationName();
    static void setApplicationName(const VString &name);
    static VString organizationName();
    static void setOrganizationName(const VString &name);
    static VString applicationVersion();
    static void setApplicationVersion(const VString &version);

    // Runs the main thread's event loop until quit() or exit().
    static int exec();
    // Ends every running loop of the main thread; exec() returns code. Any thread.
    static void exit(int code = 0);
    static void quit();

    static void processEvents(VEventLoop::ProcessEventsFlags flags = VEventLoop::AllEvents);
    // See VEventLoop::processEvents(flags, maxTimeMs).
    static void processEvents(VEventLoop::ProcessEventsFlags flags, int maxTimeMs);

    // Delivers event to receiver now, on the calling thread.
    static bool sendEvent(VObject *receiver, VEvent *event);
    // Queues event (taking ownership) into the receiver's thread and wakes it.
    // Higher priorities are delivered first.
    static void postEvent(VObject *receiver, VEvent *event, int priority = 0);
    // Delivers the calling thread's posted events now: for one receiver when
    // it is non-null, of one type when it is non-zero. Asked for by type, the
    // deferred deletes (VEvent::DeferredDelete) are all delivered.
    static void sendPostedEvents(VObject *receiver = nullptr, int eventType = 0);
    static void removePostedEvents(VObject *receiver, int eventType = 0);
    static bool hasPendingEvents();

    static void setAttribute(Vyr::ApplicationAttribute attribute, bool on = true);
    static bool testAttribute(Vyr::ApplicationAttribute attribute);

protected:
    struct Data;
    Data *a;
};
