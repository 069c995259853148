/*
 * Gives an event a type number and an accepted flag, and lets subclasses add what goes with it,
 * such as a timer id, a child or a stored call. type() tells the built-in kinds apart, so a
 * subclass has to pass the base the type that matches it.
 */
#pragma once

// Events delivered to VObject::event(): sent synchronously with
// VCoreApplication::sendEvent or posted into the receiver's thread with
// VCoreApplication::postEvent.

#include <memory>

class VObject;
class VConnectionData;
struct VCallable;
struct VWeakBlock;

namespace VyrPrivate {
class ArgumentPack;
}

class VEvent
{
public:
    enum Type {
        None = 0,
        Timer = 1,
        Leave = 11,
        Quit = 20,
        MetaCall = 43,
        SockAct = 50,
        DeferredDelete = 52,
        ChildAdded = 68,
        ChildRemoved = 71,
        User = 1000,
        MaxUser = 65535
    };

    explicit VEvent(Type type) : m_type(type) {}
    // Takes numbers from registerEventType(), which are plain ints without an enumerator of their
    // own.
    explicit VEvent(int type) : m_type(Type(type)) {}
    VEvent(const VEvent &) = default;
    VEvent &operator=(const VEvent &) = default;
    virtual ~VEvent();

    Type type() const { return m_type; }
    bool isAccepted() const { return m_accepted; }
    void setAccepted(bool accepted) { m_accepted = accepted; }
    void accept() { m_accepted = true; }
    void ignore() { m_accepted = false; }
    bool spontaneous() const { return false; }

    // A fresh number for a custom event type (User and above).
    static int registerEventType(int hint = -1);

private:
    Type m_type;
    // Events start out accepted, so declining one takes an explicit ignore() or
    // setAccepted(false).
    bool m_accepted = true;
};

class VTimerEvent : public VEvent
{
public:
    explicit VTimerEvent(int timerId) : VEvent(Timer), m_id(timerId) {}
    int timerId() const { return m_id; }

private:
    int m_id;
};

class VChildEvent : public VEvent
{
public:
    VChildEvent(Type type, VObject *child) : VEvent(type), m_child(child) {}
    VObject *child() const { return m_child; }
    bool added() const { return type() == ChildAdded; }
    bool removed() const { return type() == ChildRemoved; }

private:
    VObject *m_child;
};

class VDeferredDeleteEvent : public VEvent
{
public:
    VDeferredDeleteEvent() : VEvent(DeferredDelete) {}
    // The dispatcher's delivery depth when the deletion was asked for.
    int depth = 0;
};

// A queued signal call or a posted callable (invokeMethod).
class VMetaCallEvent : public VEvent
{
public:
    VMetaCallEvent(std::shared_ptr<VConnectionData> connection, VyrPrivate::ArgumentPack *args,
                   VObject *sender, int signalIndex);
    explicit VMetaCallEvent(std::unique_ptr<VCallable> callable);
    // Defined in the .cpp file, where ArgumentPack and VCallable are complete types, as the
    // unique_ptr members need in order to delete them.
    ~VMetaCallEvent() override;

    void placeMetaCall(VObject *receiver);

private:
    std::shared_ptr<VConnectionData> m_connection;
    std::unique_ptr<VyrPrivate::ArgumentPack> m_args;
    std::unique_ptr<VCallable> m_callable;
    // A reference to the sender's liveness block, released in the destructor. The unique_ptr
    // members make the event uncopyable, so that happens once.
    VWeakBlock *m_sender = nullptr;
    // May dangle once the sender is gone; use it only after m_sender->isAlive().
    VObject *m_senderObject = nullptr;
    int m_signalIndex = -1;
};
