/*
 * Keeps the application object in an atomic pointer and serves the static calls from it, from
 * process-wide settings or from event dispatchers. The constructor ties the object to the
 * dispatcher of the thread that creates it; exec() insists on that thread, and exit() ends the
 * loops of that dispatcher. Posting goes through the receiver's dispatcher, while processing
 * events and sending posted ones use the calling thread's. The names and the version share one
 * mutex, and the attributes are bits of one atomic word.
 */
#include "vyr/core/vcoreapplication.h"

#include "vyr/core/vcoreevent.h"
#include "vyr/core/veventdispatcher.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vobject_p.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vthread.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>

#include <unistd.h>

namespace {

std::atomic<VCoreApplication *> theApp{nullptr};
std::atomic<unsigned long long> attributes{0};

struct AppInfo
{
    std::mutex mutex;
    VString name, organization, version;
};

AppInfo &info()
{
    static AppInfo i;
    return i;
}

VString exePath()
{
    char buffer[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for it; otherwise buffer[n] would
    // land past the end when the path fills the buffer.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return VString();
    buffer[n] = '\0';
    return VString::fromUtf8(buffer, n);
}

} // namespace

struct VCoreApplication::Data
{
    // A reference to the caller's variable, so arguments() sees changes made to the count after
    // construction.
    int &argc;
    char **argv;
    std::shared_ptr<VEventDispatcher> dispatcher;
};

VCoreApplication::VCoreApplication(int &argc, char **argv)
    : a(new Data{argc, argv, VEventDispatcher::currentShared()})
{
    VCoreApplication *expected = nullptr;
    if (!theApp.compare_exchange_strong(expected, this))
        vWarning("VCoreApplication: there should be only one application object");
    if (!VThread::isMainThread())
        vWarning("VCoreApplication: not created in the main thread");
}

VCoreApplication::~VCoreApplication()
{
    VCoreApplication *expected = this;
    // Clears the pointer only if it names this object, so destroying a second one does not
    // unregister the first.
    theApp.compare_exchange_strong(expected, nullptr);
    delete a;
}

VCoreApplication *VCoreApplication::instance()
{
    return theApp.load();
}

VStringList VCoreApplication::arguments()
{
    VStringList list;
    VCoreApplication *app = instance();
    if (!app)
        return list;
    for (int i = 0; i < app->a->argc; ++i) {
        if (app->a->argv[i])
            list.append(VString::fromLocal8Bit(app->a->argv[i]));
    }
    return list;
}

VString VCoreApplication::applicationFilePath()
{
    return exePath();
}

VString VCoreApplication::applicationDirPath()
{
    VString path = exePath();
    vsizetype slash = path.lastIndexOf(VChar(u'/'));
    // "/usr/bin/app" has its last slash at 8 and gives "/usr/bin"; "/app" has it at 0, where
    // left() would leave nothing, so the root is returned by itself.
    return slash > 0 ? path.left(slash) : (slash == 0 ? VString("/") : VString());
}

VString VCoreApplication::applicationName()
{
    {
        // The inner block drops the lock before the executable's path is read. An empty stored
        // name counts as unset and falls through to the file name.
        std::lock_guard lock(info().mutex);
        if (!info().name.isEmpty())
            return info().name;
    }
    VString path = exePath();
    return path.mid(path.lastIndexOf(VChar(u'/')) + 1);
}

void VCoreApplication::setApplicationName(const VString &name)
{
    std::lock_guard lock(info().mutex);
    info().name = name;
}

VString VCoreApplication::organizationName()
{
    std::lock_guard lock(info().mutex);
    return info().organization;
}

void VCoreApplication::setOrganizationName(const VString &name)
{
    std::lock_guard lock(info().mutex);
    info().organization = name;
}

VString VCoreApplication::applicationVersion()
{
    std::lock_guard lock(info().mutex);
    return info().version;
}

void VCoreApplication::setApplicationVersion(const VString &version)
{
    std::lock_guard lock(info().mutex);
    info().version = version;
}

int VCoreApplication::exec()
{
    VCoreApplication *app = instance();
    if (!app) {
        vWarning("VCoreApplication::exec: there is no application object");
        return -1;
    }
    // exit() ends loops through the application's dispatcher, so the loop has to run on that
    // dispatcher's thread to be ended by it.
    if (!app->a->dispatcher->isCurrentThread()) {
        vWarning("VCoreApplication::exec: must be called from the main thread");
        return -1;
    }
    VEventLoop loop;
    return loop.exec();
}

void VCoreApplication::exit(int code)
{
    VCoreApplication *app = instance();
    if (app)
        app->a->dispatcher->exitLoops(code);
}

void VCoreApplication::quit()
{
    exit(0);
}

void VCoreApplication::processEvents(VEventLoop::ProcessEventsFlags flags)
{
    VEventDispatcher::current()->processEvents(int(flags),
                                               (flags & VEventLoop::WaitForMoreEvents) ? -1 : 0);
}

void VCoreApplication::processEvents(VEventLoop::ProcessEventsFlags flags, int maxTimeMs)
{
    using Clock = std::chrono::steady_clock;
    VEventDispatcher *d = VEventDispatcher::current();
    auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, maxTimeMs));
    bool wait = flags & VEventLoop::WaitForMoreEvents;
    for (;;) {
        // Rounding up keeps a remainder of 0.3 ms as 1 ms; truncating would turn it into 0 and end
        // the wait early.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            // Without waiting, a limit of zero or less still gets one pass that does not block.
            if (!wait)
                d->processEvents(int(flags), 0);
            return;
        }
        bool delivered = d->processEvents(int(flags), wait ? int(left) : 0);
        if (!wait && !delivered)
            return;
    }
}

bool VCoreApplication::sendEvent(VObject *receiver, VEvent *event)
{
    if (!receiver || !event)
        return false;
    return receiver->event(event);
}

void VCoreApplication::postEvent(VObject *receiver, VEvent *event, int priority)
{
    if (!receiver) {
        vWarning("VCoreApplication::postEvent: unexpected null receiver");
        // Ownership passed with the call, so the event is deleted even though nothing can receive
        // it.
        delete event;
        return;
    }
    VObjectData::of(receiver)->dispatcher->postEvent(receiver, event, priority);
}

void VCoreApplication::sendPostedEvents(VObject *receiver, int eventType)
{
    VEventDispatcher *d = VEventDispatcher::current();
    if (receiver && VObjectData::of(receiver)->dispatcher.get() != d) {
        vWarning("VCoreApplication::sendPostedEvents: the receiver belongs to another thread");
        return;
    }
    d->sendPostedEvents(receiver, eventType);
}

void VCoreApplication::removePostedEvents(VObject *receiver, int eventType)
{
    if (receiver)
        VObjectData::of(receiver)->dispatcher->removePostedEvents(receiver, eventType);
    else
        VEventDispatcher::current()->removePostedEvents(nullptr, eventType);
}

bool VCoreApplication::hasPendingEvents()
{
    return VEventDispatcher::current()->hasPendingEvents();
}

void VCoreApplication::setAttribute(Vyr::ApplicationAttribute attribute, bool on)
{
    // Reducing to 0..63 keeps the shift defined, and testAttribute() must reduce the same way to
    // find the bit. The atomic or/and changes one bit without losing a change made to another at
    // the same time.
    unsigned bit = unsigned(attribute) % 64u;
    if (on)
        attributes.fetch_or(1ull << bit);
    else
        attributes.fetch_and(~(1ull << bit));
}

bool VCoreApplication::testAttribute(Vyr::ApplicationAttribute attribute)
{
    unsigned bit = unsigned(attribute) % 64u;
    return attributes.load() & (1ull << bit);
}
