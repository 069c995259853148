/*
 * Implements the object tree, signal connections and the delivery of calls between threads. A
 * connection is one shared record, listed by its sender per signal and by its receiver, so either
 * end can remove it on destruction. One mutex guards these lists; a published list is replaced,
 * not edited, so an emission takes a reference, lets go of the mutex and walks a stable snapshot.
 * It then calls each slot at once or posts an event that the receiver's event() runs. Removed
 * connections are collected and released after the mutex, because destroying a slot object may run
 * foreign code.
 */
#include "vyr/core/vobject.h"

#include "vyr/core/vcoreevent.h"
#include "vyr/core/vdebug.h"
#include "vyr/core/veventdispatcher.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vobject_p.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

// The slot call that the current thread is making. SenderScope fills it and sender() reads it; as
// the variable is thread_local, no lock is needed.
struct CallContext
{
    VObject *receiver = nullptr;
    VObject *sender = nullptr;
    int signalIndex = -1;
};
thread_local CallContext tlsCall;

using DeadConnections = std::vector<VConnectionPtr>;
using DeadLists = std::vector<std::shared_ptr<const VConnectionList>>;

// Signals share 64 bits: index 70 lands on bit 6, together with index 6. A set bit therefore only
// says that a receiver is possible.
unsigned long long bitOf(int index)
{
    return 1ull << (unsigned(index) % 64u);
}

// Rebuilds the mask from all lists. A bit cannot simply be cleared when one signal loses its last
// connection, since signal 67 may still need the bit it shares with signal 3. Call it under the
// graph mutex, or a connection added meanwhile could lose its bit.
void recomputeMask(VObjectData *d)
{
    unsigned long long mask = 0;
    for (size_t i = 0; i < d->outgoing.size(); ++i) {
        if (d->outgoing[i] && !d->outgoing[i]->empty())
            mask |= bitOf(int(i));
    }
    d->connectedMask.store(mask, std::memory_order_release);
}

// Drops the receiver's side of a connection; the graph mutex must be held. A connection made
// without a context has a null receiver and is not listed on that side.
void removeIncoming(VObject *receiver, const VConnectionData *c)
{
    if (!receiver)
        return;
    auto &in = VObjectData::of(receiver)->incoming;
    auto it =
        std::find_if(in.begin(), in.end(), [c](const VConnectionPtr &p) { return p.get() == c; });
    if (it != in.end())
        in.erase(it);
}

// Replaces the list of one signal of sender by the entries that keep(c)
// accepts; the removed ones are marked disconnected and collected. Under the
// graph lock.
template<class Keep>
bool filterSignal(VObjectData *sd, size_t index, Keep keep, DeadConnections &dead,
                  DeadLists &deadLists)
{
    if (index >= sd->outgoing.size() || !sd->outgoing[index])
        return false;
    const VConnectionList &old = *sd->outgoing[index];
    // An emission may still be walking the old list, so the survivors go into a new one: removing
    // B from [A, B, C] leaves the old list as it was and publishes [A, C].
    auto kept = std::make_shared<VConnectionList>();
    bool removed = false;
    for (const VConnectionPtr &c : old) {
        if (keep(c)) {
            kept->push_back(c);
        } else {
            removed = true;
            // Emissions test this flag before each call, so one that still walks the old list
            // skips the slot from here on.
            c->connected.store(false, std::memory_order_release);
            removeIncoming(c->receiver, c.get());
            dead.push_back(c);
        }
    }
    // The mask is not updated here; callers run recomputeMask() afterwards, which lets
    // disconnectImpl() filter many signals and rebuild once.
    if (removed) {
        // This reference keeps the old list, and the slots it holds, from being destroyed while
        // the mutex is held.
        deadLists.push_back(sd->outgoing[index]);
        if (kept->empty())
            sd->outgoing[index].reset();
        else
            sd->outgoing[index] = std::move(kept);
    }
    return removed;
}

} // namespace

VObjectPrivate::~VObjectPrivate() = default;

// With a single mutex, unlinking both ends of a connection takes one lock and there is no lock
// order to respect. It is not recursive, so no slot may run and no slot object may be destroyed
// under it: either could connect or disconnect and lock it again.
std::mutex &VyrPrivate::connectionGraphMutex()
{
    static std::mutex m;
    return m;
}

// Saves the outer call so that nested emissions unwind correctly. If a slot of B, called by A,
// emits to C, sender() in C gives B; once that call returns, B sees A again.
VyrPrivate::SenderScope::SenderScope(VObject *receiver, VObject *sender, int signalIndex)
    : previousReceiver(tlsCall.receiver), previousSender(tlsCall.sender),
      previousIndex(tlsCall.signalIndex)
{
    tlsCall.receiver = receiver;
    tlsCall.sender = sender;
    tlsCall.signalIndex = signalIndex;
}

VyrPrivate::SenderScope::~SenderScope()
{
    tlsCall.receiver = previousReceiver;
    tlsCall.sender = previousSender;
    tlsCall.signalIndex = previousIndex;
}

void VyrPrivate::warning(const char *format, ...)
{
    char buffer[1024];
    va_list ap;
    va_start(ap, format);
    // Longer messages are cut to 1023 characters plus the terminator. The text is then passed on
    // through "%s", so a percent sign in it is not read as a format.
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    vWarning("%s", buffer);
}

// --- weak blocks ----------------------------------------------------------------

VWeakBlock *VWeakBlock::acquire(const VObject *obj)
{
    if (!obj)
        return nullptr;
    VObjectData *d = VObjectData::of(obj);
    // Once destruction has begun, the destructor will not mark another block dead, so none is
    // attached to the object. The caller gets a separate block that is dead from the start.
    if (d->destroying) {
        auto *dead = new VWeakBlock;
        dead->alive.store(false);
        return dead;
    }
    VWeakBlock *b = d->weak.load(std::memory_order_acquire);
    if (!b) {
        auto *fresh = new VWeakBlock; // its first reference belongs to the object
        // Two threads may race to attach the first block. On failure the exchange loads the
        // winner's block into b, and the unused one is deleted.
        if (d->weak.compare_exchange_strong(b, fresh, std::memory_order_acq_rel))
            b = fresh;
        else
            delete fresh;
    }
    // This reference is the caller's, on top of the object's own, so the block can outlive the
    // object.
    b->addRef();
    return b;
}

// --- VObject ----------------------------------------------------------------------

VObject::VObject(VObject *parent) : v_data(new VObjectData)
{
    // Ties the object to the dispatcher current at construction. Timers, posted events and the
    // choice between direct and queued calls go through it.
    v_data->dispatcher = VEventDispatcher::currentShared();
    if (parent)
        setParent(parent);
}

// The delegated constructor runs first, so v_data exists and the parent is linked before d_ptr and
// q_ptr are set.
VObject::VObject(VObjectPrivate &dd, VObject *parent) : VObject(parent)
{
    d_ptr.reset(&dd);
    dd.q_ptr = this;
}

VObject::~VObject()
{
    VObjectData *d = v_data;
    // Set first, so that acquire() hands out dead blocks for the rest of the destructor.
    d->destroying = true;

    // Guarded pointers read null from now on.
    if (VWeakBlock *b = d->weak.exchange(nullptr, std::memory_order_acq_rel)) {
        b->alive.store(false, std::memory_order_release);
        b->release();
    }

    // Every connection with this object as sender, receiver or context.
    if (d->hadConnections.load(std::memory_order_acquire)) {
        // Both are declared outside the locked block, so their contents are released after the
        // mutex.
        DeadConnections dead;
        DeadLists deadLists;
        {
            std::lock_guard lock(VyrPrivate::connectionGraphMutex());
            for (auto &list : d->outgoing) {
                if (!list)
                    continue;
                for (const VConnectionPtr &c : *list) {
                    c->connected.store(false, std::memory_order_release);
                    // A connection from this object to itself stays in d->incoming; the loop over
                    // incoming then finds it disconnected and skips it.
                    if (c->receiver != this)
                        removeIncoming(c->receiver, c.get());
                    dead.push_back(c);
                }
                deadLists.push_back(std::move(list));
            }
            d->outgoing.clear();
            d->connectedMask.store(0, std::memory_order_release);
            // Moved out before the loop, because filterSignal() calls removeIncoming() on this
            // object and would otherwise erase from the vector being walked.
            VConnectionList incoming = std::move(d->incoming);
            d->incoming.clear();
            for (const VConnectionPtr &c : incoming) {
                if (!c->connected.load(std::memory_order_acquire))
                    continue;
                VObjectData *sd = VObjectData::of(c->sender);
                const VConnectionData *raw = c.get();
                filterSignal(
                    sd, size_t(c->signalIndex),
                    [raw](const VConnectionPtr &p) { return p.get() != raw; }, dead, deadLists);
                recomputeMask(sd);
            }
            // The local vector dies while the mutex is still held; these copies carry the slots
            // past that point.
            for (const VConnectionPtr &c : incoming)
                dead.push_back(c);
        }
        // The slot objects (and what they captured) go outside the lock.
    }

    // Queued calls, posted events and timers addressed to it.
    if (d->postedEvents.load(std::memory_order_acquire) > 0)
        d->dispatcher->removePostedEvents(this);
    // The dispatcher has to forget the object before it is freed, or a later timer would reach a
    // dangling pointer. The counter spares objects without timers the call.
    if (d->timers.load(std::memory_order_acquire) > 0)
        d->dispatcher->unregisterTimersOf(this);

    // Then its children.
    d->deletingChildren = true;
    // Deleting a child can run code that deletes a sibling or adds a child. A deleted sibling
    // leaves a null entry, and size() is read again on each pass, so an appended child is deleted
    // too.
    for (vsizetype i = 0; i < d->children.size(); ++i) {
        VObject *child = d->children.at(i);
        if (!child)
            continue;
        d->children[i] = nullptr;
        // With its parent cleared, the child's destructor does not call setParent() and leaves
        // this list alone.
        VObjectData::of(child)->parent = nullptr;
        delete child;
    }
    d->children.clear();
    d->deletingChildren = false;

    if (d->parent)
        setParent(nullptr);

    delete d;
    v_data = nullptr;
}

const VMetaObject *VObject::staticMetaObject()
{
    static const VMetaObject mo("VObject", nullptr, VyrPrivate::MetaObjectRecord{});
    return &mo;
}

const VMetaObject *VObject::metaObject() const
{
    return staticMetaObject();
}

bool VObject::inherits(const char *className) const
{
    if (!className)
        return false;
    // The walk starts at the object's own class, so an object inherits its own class name too.
    // Names are compared by text, not by pointer.
    for (const VMetaObject *m = metaObject(); m; m = m->superClass()) {
        if (std::string_view(m->className()) == className)
            return true;
    }
    return false;
}

bool VObject::event(VEvent *e)
{
    switch (e->type()) {
    case VEvent::MetaCall:
        static_cast<VMetaCallEvent *>(e)->placeMetaCall(this);
        return true;
    case VEvent::DeferredDelete:
        // The object is gone after this line. An override that forwards here must not touch its
        // members afterwards.
        delete this;
        return true;
    case VEvent::Timer:
        timerEvent(static_cast<VTimerEvent *>(e));
        return true;
    case VEvent::ChildAdded:
    case VEvent::ChildRemoved:
        return true;
    default:
        return false;
    }
}

void VObject::timerEvent(VTimerEvent *) {}

VString VObject::objectName() const
{
    return v_data->name;
}

void VObject::setObjectName(const VString &name)
{
    v_data->name = name;
}

VObject *VObject::parent() const
{
    return v_data->parent;
}

void VObject::setParent(VObject *parent)
{
    VObjectData *d = v_data;
    // An unchanged parent returns early, so the child keeps its place in the list.
    if (parent == d->parent)
        return;
    if (d->parent) {
        VObjectData *pd = VObjectData::of(d->parent);
        vsizetype i = pd->children.indexOf(this);
        if (i >= 0) {
            // The parent's destructor is walking this list by index. A null keeps the positions
            // fixed, and the loop passes over it.
            if (pd->deletingChildren)
                pd->children[i] = nullptr;
            else
                pd->children.removeAt(i);
        }
    }
    d->parent = parent;
    if (parent)
        VObjectData::of(parent)->children.append(this);
}

const VObjectList &VObject::children() const
{
    return v_data->children;
}

bool VObject::nameMatches(const VObject *obj, const VString *name)
{
    return !name || name->isEmpty() || obj->v_data->name == *name;
}

void VObject::collectChildren(const VString *name, bool recursive, bool (*match)(VObject *, void *),
                              void *out, bool firstOnly) const
{
    // Depth first, in child order; returns through `found` when firstOnly.
    struct Walker
    {
        const VString *name;
        bool recursive;
        bool (*match)(VObject *, void *);
        void *out;
        bool firstOnly;
        bool walk(const VObject *parent)
        {
            // The loop walks its own copy, so a match() that reparents a child does not disturb
            // it.
            const VObjectList children = parent->v_data->children;
            for (VObject *c : children) {
                if (!c)
                    continue;
                // firstOnly is tested last, so match() still records each object through `out`
                // when all are wanted. A true result unwinds every level of the recursion.
                if (nameMatches(c, name) && match(c, out) && firstOnly)
                    return true;
                if (recursive && walk(c))
                    return true;
            }
            return false;
        }
    };
    Walker{name, recursive, match, out, firstOnly}.walk(this);
}

VThread *VObject::thread() const
{
    return v_data->dispatcher->thread();
}

void VObject::deleteLater()
{
    VObjectData *d = v_data;
    // The exchange lets one caller through even when two threads call at once, so a single delete
    // event is posted.
    if (d->deleteLaterPosted.exchange(true))
        return;
    auto *e = new VDeferredDeleteEvent;
    // Records how deeply event delivery is nested at the time of the call. A call from another
    // thread has no level on this dispatcher and uses 0.
    e->depth = d->dispatcher->isCurrentThread() ? d->dispatcher->deliveryDepth() : 0;
    d->dispatcher->postEvent(this, e);
}

int VObject::startTimer(int intervalMs, Vyr::TimerType type)
{
    if (intervalMs < 0) {
        vWarning("VObject::startTimer: timers cannot have a negative interval");
        return 0;
    }
    return v_data->dispatcher->registerTimer(this, intervalMs, false, int(type));
}

void VObject::killTimer(int id)
{
    // Ignores 0, which startTimer() returns for a negative interval.
    if (id > 0)
        v_data->dispatcher->unregisterTimer(id);
}

bool VObject::blockSignals(bool block)
{
    // Returns the former state, so a caller can restore it and nested blocking works.
    return v_data->blockSignals.exchange(block);
}

bool VObject::signalsBlocked() const
{
    return v_data->blockSignals.load();
}

VObject *VObject::sender() const
{
    // Null unless this thread is running a slot with this object as its receiver. A slot connected
    // without a context records a null receiver, so sender() finds no match there.
    return tlsCall.receiver == this ? tlsCall.sender : nullptr;
}

int VObject::senderSignalIndex() const
{
    return tlsCall.receiver == this && tlsCall.sender ? tlsCall.signalIndex : -1;
}

bool VObject::isSignalConnected(const VMetaMethod &signal) const
{
    if (!signal.isValid() || signal.methodType() != VMetaMethod::Signal)
        return false;
    return isSignalConnectedIndex(signal.methodIndex());
}

bool VObject::isSignalConnectedIndex(int index) const
{
    if (index < 0)
        return false;
    // A clear bit answers without taking the mutex. A set bit may belong to another signal, such
    // as index 65 when asking for 1, so the list decides.
    if (!(v_data->connectedMask.load(std::memory_order_acquire) & bitOf(index)))
        return false;
    std::lock_guard lock(VyrPrivate::connectionGraphMutex());
    return size_t(index) < v_data->outgoing.size() && v_data->outgoing[size_t(index)] &&
           !v_data->outgoing[size_t(index)]->empty();
}

// --- connections --------------------------------------------------------------------

VMetaObject::Connection VObject::connectImpl(const VObject *sender, const VMetaObject *signalClass,
                                             const VyrPrivate::MemberKey &signalKey,
                                             const VObject *receiver, VyrPrivate::SlotObject *slot,
                                             Vyr::ConnectionType type, bool noContext)
{
    // Frees the slot when the lookup fails; otherwise release() hands it to connectIndex(), which
    // takes ownership in turn.
    std::unique_ptr<VyrPrivate::SlotObject> owned(slot);
    int index = signalClass->indexOfMember(signalKey, VMetaMethod::Signal);
    if (index < 0) {
        vWarning("VObject::connect: the signal is not listed in the meta block of %s (V_SIGNAL)",
                 signalClass->className());
        return VMetaObject::Connection();
    }
    return connectIndex(sender, index, receiver, owned.release(), type, noContext);
}

VMetaObject::Connection VObject::connectIndex(const VObject *sender, int signalIndex,
                                              const VObject *context, VyrPrivate::SlotObject *slot,
                                              Vyr::ConnectionType type, bool noContext)
{
    // From here each early return destroys the slot, so callers must not use the pointer again
    // after a failure.
    std::unique_ptr<VyrPrivate::SlotObject> owned(slot);
    if (!sender) {
        vWarning("VObject::connect: cannot connect a null sender");
        return VMetaObject::Connection();
    }
    if (!context && !noContext) {
        vWarning("VObject::connect: cannot connect to a null receiver");
        return VMetaObject::Connection();
    }
    const VyrPrivate::MethodRecord *record = sender->metaObject()->methodRecord(signalIndex);
    if (!record || record->kind != VMetaMethod::Signal) {
        vWarning("VObject::connect: %s has no signal with index %d",
                 sender->metaObject()->className(), signalIndex);
        return VMetaObject::Connection();
    }
    // This only warns: the connection is still made, and activate() drops a queued call when there
    // is no copier.
    if (type == Vyr::QueuedConnection && !record->copier && !record->invoker &&
        !record->parameterTypes.empty())
        vWarning("VObject::connect: the arguments of %s cannot be copied for queued calls",
                 record->signature.c_str());

    auto c = std::make_shared<VConnectionData>();
    c->sender = const_cast<VObject *>(sender);
    c->signalIndex = signalIndex;
    c->receiver = const_cast<VObject *>(context);
    c->slot = std::move(owned);
    c->copier = record->copier;
    c->type = type;

    DeadLists deadLists;
    {
        std::lock_guard lock(VyrPrivate::connectionGraphMutex());
        VObjectData *sd = sender->v_data;
        if (sd->outgoing.size() <= size_t(signalIndex))
            sd->outgoing.resize(size_t(signalIndex) + 1);
        auto &slotList = sd->outgoing[size_t(signalIndex)];
        // The copy is extended and then published, so an emission already under way keeps its old
        // list and meets the new connection only on the next emission.
        auto fresh = slotList ? std::make_shared<VConnectionList>(*slotList)
                              : std::make_shared<VConnectionList>();
        fresh->push_back(c);
        if (slotList)
            deadLists.push_back(slotList);
        slotList = std::move(fresh);
        // Adding a connection can only set a bit, so no rebuild of the mask is needed.
        sd->connectedMask.fetch_or(bitOf(signalIndex), std::memory_order_acq_rel);
        sd->hadConnections.store(true, std::memory_order_release);
        if (context) {
            context->v_data->incoming.push_back(c);
            context->v_data->hadConnections.store(true, std::memory_order_release);
        }
    }
    return VMetaObject::Connection(c);
}

bool VObject::disconnect(const VMetaObject::Connection &connection)
{
    const VConnectionPtr &c = connection.d;
    if (!c)
        return false;
    DeadConnections dead;
    DeadLists deadLists;
    std::lock_guard lock(VyrPrivate::connectionGraphMutex());
    // Tested under the mutex before c->sender is used: a destroyed sender has cleared the flag,
    // and its pointer would dangle.
    if (!c->connected.load(std::memory_order_acquire))
        return false;
    VObjectData *sd = VObjectData::of(c->sender);
    const VConnectionData *raw = c.get();
    bool removed = filterSignal(
        sd, size_t(c->signalIndex), [raw](const VConnectionPtr &p) { return p.get() != raw; }, dead,
        deadLists);
    recomputeMask(sd);
    // dead and deadLists cannot hold the last references: the handle keeps one.
    return removed;
}

bool VObject::disconnectImpl(const VObject *sender, int signalIndex, const VObject *receiver,
                             const VyrPrivate::MemberKey *slotKey)
{
    if (!sender)
        return false;
    DeadConnections dead;
    DeadLists deadLists;
    bool removed = false;
    {
        std::lock_guard lock(VyrPrivate::connectionGraphMutex());
        VObjectData *sd = sender->v_data;
        // A null receiver or a null slotKey matches anything; with both null, every connection of
        // the chosen signals goes.
        auto keep = [receiver, slotKey](const VConnectionPtr &c) {
            if (receiver && c->receiver != receiver)
                return true;
            if (slotKey && !(c->slot && c->slot->key == *slotKey))
                return true;
            return false;
        };
        if (signalIndex >= 0) {
            removed = filterSignal(sd, size_t(signalIndex), keep, dead, deadLists);
        } else {
            // A negative index means all signals. filterSignal() stands before ||, so it still
            // runs for the remaining signals once `removed` is true.
            for (size_t i = 0; i < sd->outgoing.size(); ++i)
                removed = filterSignal(sd, i, keep, dead, deadLists) || removed;
        }
        recomputeMask(sd);
    }
    return removed;
}

// --- emission -----------------------------------------------------------------------

bool VMetaObject::hasReceivers(VObject *sender, int signalIndex)
{
    // May say true because of another signal that shares the bit; activate() then finds no list to
    // walk or an empty loop. Blocked signals count as having no receivers, so their emissions are
    // dropped, not held back.
    VObjectData *d = VObjectData::of(sender);
    return (d->connectedMask.load(std::memory_order_acquire) & bitOf(signalIndex)) &&
           !d->blockSignals.load(std::memory_order_relaxed);
}

void VMetaObject::activate(VObject *sender, int signalIndex, void **argv)
{
    if (!sender || signalIndex < 0 || !hasReceivers(sender, signalIndex))
        return;
    VObjectData *sd = VObjectData::of(sender);
    // The mutex is held just long enough to take a reference to the list. Slots run without it, so
    // they may connect, disconnect or emit.
    std::shared_ptr<const VConnectionList> list;
    {
        std::lock_guard lock(VyrPrivate::connectionGraphMutex());
        if (size_t(signalIndex) < sd->outgoing.size())
            list = sd->outgoing[size_t(signalIndex)];
    }
    if (!list)
        return;
    VEventDispatcher *here = VEventDispatcher::currentIfAny();
    for (const VConnectionPtr &c : *list) {
        // A slot called earlier in this loop may have removed this connection, though the snapshot
        // still lists it.
        if (!c->connected.load(std::memory_order_acquire))
            continue;
        VObject *receiver = c->receiver;
        bool direct = true;
        // Without a receiver there is no dispatcher to post to, so the slot is called directly
        // whatever the connection type.
        if (receiver) {
            switch (c->type) {
            case Vyr::DirectConnection:
                direct = true;
                break;
            case Vyr::QueuedConnection:
                direct = false;
                break;
            default:
                // Other types decide at each emission: direct if the receiver uses the current
                // thread's dispatcher, queued otherwise.
                direct = VObjectData::of(receiver)->dispatcher.get() == here;
                break;
            }
        }
        if (direct) {
            VyrPrivate::SenderScope scope(receiver, sender, signalIndex);
            c->slot->call(receiver, argv);
            continue;
        }
        if (!c->copier) {
            vWarning("VMetaObject: cannot queue a call of a signal whose arguments cannot be "
                     "copied");
            continue;
        }
        // argv points at the emitter's arguments, which may be gone when the event runs, so they
        // are copied now, once per queued connection.
        VyrPrivate::ArgumentPack *pack = c->copier(argv);
        VObjectData::of(receiver)->dispatcher->postEvent(
            receiver, new VMetaCallEvent(c, pack, sender, signalIndex));
    }
}

bool VMetaObject::postCall(VObject *context, std::unique_ptr<VCallable> call)
{
    // Posts even when the context belongs to the current thread. The true result means posted, not
    // executed.
    VObjectData::of(context)->dispatcher->postEvent(context, new VMetaCallEvent(std::move(call)));
    return true;
}

bool VMetaObject::isInThreadOf(const VObject *obj)
{
    return VObjectData::of(obj)->dispatcher.get() == VEventDispatcher::currentIfAny();
}

// --- Connection handle ----------------------------------------------------------------

VMetaObject::Connection::Connection() = default;
VMetaObject::Connection::Connection(const Connection &) = default;
VMetaObject::Connection &VMetaObject::Connection::operator=(const Connection &) = default;
VMetaObject::Connection::~Connection() = default;
VMetaObject::Connection::Connection(std::shared_ptr<VConnectionData> data) : d(std::move(data)) {}

VMetaObject::Connection::operator bool() const
{
    // Reads false for an empty handle and for a removed connection. Copies of a handle share one
    // record, so they change together.
    return d && d->connected.load(std::memory_order_acquire);
}

// --- description ----------------------------------------------------------------------

VString vObjectDescription(const VObject *obj)
{
    if (!obj)
        return VString("VObject(0x0)");
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void *>(obj));
    // The result looks like VObject(0x55d0, name = "main"); the name part is left out when empty,
    // and the form of the address depends on the platform's %p.
    VString s = VString(obj->metaObject()->className()) + VString("(") + VString(address);
    if (!obj->objectName().isEmpty())
        s += VString(", name = \"") + obj->objectName() + VString("\"");
    s += VString(")");
    return s;
}

VDebug operator<<(VDebug debug, const VObject *obj)
{
    VDebugStateSaver saver(debug);
    // The description carries its own quotes around the name, so the stream must not add more.
    debug.noquote().nospace() << vObjectDescription(obj);
    return debug;
}
