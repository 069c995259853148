#pragma once

// Internals of the object model shared by its implementation files.

#include "vyr/core/veventdispatcher.h"
#include "vyr/core/vmetaobject.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vpointer.h"
#include "vyr/core/vstring.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class VConnectionData
{
public:
    std::atomic<bool> connected{true};
    VObject *sender = nullptr;
    int signalIndex = -1;
    VObject *receiver = nullptr; // receiver or context; null for a context-less callable
    std::unique_ptr<VyrPrivate::SlotObject> slot;
    VyrPrivate::ArgumentCopier copier = nullptr;
    Vyr::ConnectionType type = Vyr::AutoConnection;
};

using VConnectionPtr = std::shared_ptr<VConnectionData>;
using VConnectionList = std::vector<VConnectionPtr>;

struct VObjectData
{
    VObject *parent = nullptr;
    VObjectList children;
    VString name;
    std::shared_ptr<VEventDispatcher> dispatcher;
    std::atomic<VWeakBlock *> weak{nullptr};

    // Guarded by the connection-graph mutex.
    std::vector<std::shared_ptr<const VConnectionList>> outgoing; // by signal index
    VConnectionList incoming; // connections with this object as receiver or context
    std::atomic<unsigned long long> connectedMask{0};
    std::atomic<bool> hadConnections{false}; // skip the graph lock when never connected

    std::atomic<int> postedEvents{0};
    std::atomic<int> timers{0};
    std::atomic<bool> blockSignals{false};
    bool deletingChildren = false;
    bool destroying = false;
    std::atomic<bool> deleteLaterPosted{false};

    static VObjectData *of(const VObject *o) { return o->v_data; }
};

namespace VyrPrivate {

// The mutex that guards every object's connection lists.
std::mutex &connectionGraphMutex();

// The sender of the call running on this thread (for VObject::sender()).
struct SenderScope
{
    SenderScope(VObject *receiver, VObject *sender, int signalIndex);
    ~SenderScope();
    VObject *previousReceiver;
    VObject *previousSender;
    int previousIndex;
};

void warning(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace VyrPrivate
