// The object model on one thread: meta objects, signals and connections,
// sender(), destruction order, child search, guarded pointers, deleteLater.

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vcoreevent.h"
#include "vyr/core/vdebug.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vpointer.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vvariant.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <functional>
#include <string>

using Log = VList<std::string>;

namespace Fixture {

// Idle starts at 0, Busy is set to 4 and Gone follows with 5.
#define FIXTURE_MODES(X) X(Idle) X(Busy, 4) X(Gone)
class Emitter : public VObject
{
    // The class name is given with its namespace, so className() returns "Fixture::Emitter".
    // Special uses the plain form and is reported without a namespace.
    V_OBJECT_NAMED(Emitter, VObject, "Fixture::Emitter")
public:
    V_ENUM_IN_CLASS(Mode, FIXTURE_MODES)

    explicit Emitter(VObject *parent = nullptr) : VObject(parent) {}

    // Calling a signal like a function is what emits it. Three separate member functions are
    // declared here, running on from one another because V_SIGNAL_BODY takes no semicolon; reset()
    // follows them as an ordinary virtual function.
    void valueChanged(int value, const VString &text)
        V_SIGNAL_BODY(valueChanged, value, text) void pinged()
            V_SIGNAL_BODY(pinged) void forwarded(int value) V_SIGNAL_BODY(forwarded, value)

                virtual void reset()
    {
        log.append("Emitter::reset");
    }
    // Left out of the meta block, so it does not count as a method of the class.
    // senderInsideSlot() calls it from a lambda.
    V_TEST_HELPER void noteSender();

    Log log;
    VObject *lastSender = nullptr;
    // Stays -1 while no signal has been noted; 0 would be a real index, that of valueChanged.
    int lastSignalIndex = -1;

private:
    // Private to C++ callers, yet listed below, so it can still be run by name through the meta
    // object.
    void hidden() { log.append("Emitter::hidden"); }

    // The order of the entries sets the method indices: valueChanged 0, pinged 1, forwarded 2,
    // reset 3, hidden 4. The tests compare these numbers, so moving an entry breaks them.
    V_META_BEGIN
    V_SIGNAL(valueChanged)
    V_SIGNAL(pinged)
    V_SIGNAL(forwarded)
    V_SLOT(reset)
    V_SLOT(hidden)
    V_ENUM_ENTRY(Mode)
    V_META_END
};

// The answers belong to this object and hold only while a connection is calling it as receiver or
// context.
void Emitter::noteSender()
{
    lastSender = sender();
    lastSignalIndex = senderSignalIndex();
}

// Adds no entries of its own, so its meta object shows the five methods and the enumeration of
// Emitter.
class Special : public Emitter
{
    V_OBJECT(Special, Emitter)
public:
    using Emitter::Emitter;
    void reset() override { log.append("Special::reset"); }
    // Has the shape of a signal but is listed in no meta block. callableForms() uses it to provoke
    // a refused connection.
    void extra(int) {}
    // No meta block of its own for `reset`: the base's entry calls this override.
};

// A receiver that records what it gets.
class Receiver : public VObject
{
    // Has no meta block: slots connected by member pointer need no entry.
    V_OBJECT(Receiver, VObject)
public:
    // The log is borrowed and must outlive the receiver. The tests let several receivers share one
    // log, so the order of calls across objects becomes visible.
    explicit Receiver(Log *log, std::string name, VObject *parent = nullptr)
        : VObject(parent), out(log), tag(std::move(name))
    {}
    // Writes tag, number and text, such as "b:7:x", and then keeps the sender, which is known only
    // during the call.
    void onValue(int v, const VString &text)
    {
        out->append(tag + ":" + std::to_string(v) + ":" + text.toStdString());
        lastSender = sender();
        lastIndex = senderSignalIndex();
    }
    // Takes one argument, while valueChanged has two; the surplus text is dropped by the
    // connection.
    void onValueOnly(int v) { out->append(tag + ":" + std::to_string(v)); }
    void onPing() { out->append(tag + ":ping"); }

    Log *out;
    std::string tag;
    VObject *lastSender = nullptr;
    int lastIndex = -1;
};

// Checks, from its destructor, what the destruction order guarantees.
class Witness : public VObject
{
    V_OBJECT(Witness, VObject)
public:
    // Keeps the parent twice: the guard should read null by the time the destructor runs, and the
    // plain pointer still allows a question about its connections.
    Witness(Emitter *parent, Log *log) : VObject(parent), guard(parent), out(log), owner(parent) {}
    // Runs while the parent is being destroyed, because the parent owns this object. The log
    // therefore has to belong to someone else.
    ~Witness() override
    {
        out->append(std::string("parent guard null: ") + (guard.isNull() ? "yes" : "no"));
        out->append(std::string("parent still connected: ") +
                    (owner->isSignalConnected(&Emitter::pinged) ? "yes" : "no"));
    }
    VPointer<Emitter> guard;
    Log *out;
    Emitter *owner;
};

} // namespace Fixture

using namespace Fixture;

class TestVObject : public VObject
{
    V_OBJECT(TestVObject, VObject)
public:
    void metaObjectTable();
    void signatureLookup_data();
    void signatureLookup();
    void invokeThroughBaseEntry();
    void enumerations();
    void connectionOrder();
    void callableForms();
    void disconnectForms_data();
    void disconnectForms();
    void receiverDisconnectedDuringEmission();
    void signalToSignal();
    void senderInsideSlot();
    void destructionEndsConnections();
    void destructionOrder();
    void childSearch();
    void guardedPointer();
    void deleteLaterIsDeferred();
    void deleteLaterWaitsForOuterHandler();
    void blockedSignals();
    void description();

    V_META_BEGIN
    V_SLOT(metaObjectTable)
    V_SLOT(signatureLookup_data)
    V_SLOT(signatureLookup)
    V_SLOT(invokeThroughBaseEntry)
    V_SLOT(enumerations)
    V_SLOT(connectionOrder)
    V_SLOT(callableForms)
    V_SLOT(disconnectForms_data)
    V_SLOT(disconnectForms)
    V_SLOT(receiverDisconnectedDuringEmission)
    V_SLOT(signalToSignal)
    V_SLOT(senderInsideSlot)
    V_SLOT(destructionEndsConnections)
    V_SLOT(destructionOrder)
    V_SLOT(childSearch)
    V_SLOT(guardedPointer)
    V_SLOT(deleteLaterIsDeferred)
    V_SLOT(deleteLaterWaitsForOuterHandler)
    V_SLOT(blockedSignals)
    V_SLOT(description)
    V_META_END
};

// Declaration order, kinds, parameter counts and the base chain.
void TestVObject::metaObjectTable()
{
    const VMetaObject *mo = Special::staticMetaObject();
    VCOMPARE(std::string(mo->className()), std::string("Special"));
    VCOMPARE(std::string(mo->superClass()->className()), std::string("Fixture::Emitter"));
    // Compares addresses, which works because a class has one meta object.
    VCOMPARE(mo->superClass()->superClass(), VObject::staticMetaObject());
    VVERIFY(mo->inherits(Emitter::staticMetaObject()));

    Log names, kinds;
    // The count includes inherited methods: Special lists none itself, and the five come from
    // Emitter.
    for (int i = 0; i < mo->methodCount(); ++i) {
        VMetaMethod m = mo->method(i);
        VCOMPARE(m.methodIndex(), i);
        names.append(m.methodSignature());
        kinds.append(m.methodType() == VMetaMethod::Signal ? "signal" : "slot");
    }
    // The signature text is normalised, so `const VString &` reads VString. The outer parentheses
    // keep the commas in the braces from splitting the macro arguments.
    VCOMPARE(names, (Log{"valueChanged(int,VString)", "pinged()", "forwarded(int)", "reset()",
                         "hidden()"}));
    VCOMPARE(kinds, (Log{"signal", "signal", "signal", "slot", "slot"}));
    VCOMPARE(mo->method(0).parameterCount(), 2);
    VCOMPARE(std::string(mo->method(0).parameterTypeName(1)), std::string("VString"));
    // One past the last index gives an invalid method that can be tested, not an error.
    VVERIFY(!mo->method(mo->methodCount()).isValid());

    Special s;
    VCOMPARE(s.metaObject(), mo);
    VVERIFY(s.inherits("Fixture::Emitter"));
    VVERIFY(!s.inherits("Receiver"));
}

void TestVObject::signatureLookup_data()
{
    VTest::addColumn<std::string>("text");
    VTest::addColumn<int>("signalIndex");
    VTest::addColumn<int>("methodIndex");

    VTest::newRow("normalised") << std::string("valueChanged(int,VString)") << 0 << 0;
    VTest::newRow("spaces and const reference")
        << std::string(" valueChanged ( int , const VString & )") << 0 << 0;
    // The leading digit is skipped, so the string form finds the same signal as the plain
    // signature.
    VTest::newRow("string form with code digit") << std::string("2pinged()") << 1 << 1;
    VTest::newRow("name only") << std::string("forwarded") << 2 << 2;
    // Name and parameters must both fit; a signature with the wrong count does not fall back to
    // the name.
    VTest::newRow("wrong arity") << std::string("forwarded(int,int)") << -1 << -1;
    VTest::newRow("wrong type") << std::string("forwarded(VString)") << -1 << -1;
    // The two lookups differ here: reset() has method index 3 but is no signal.
    VTest::newRow("slot is no signal") << std::string("reset()") << -1 << 3;
    VTest::newRow("private slot") << std::string("hidden()") << -1 << 4;
    VTest::newRow("unknown") << std::string("nothing()") << -1 << -1;
}

// Signals and methods are found by signature text, and by member pointer.
void TestVObject::signatureLookup()
{
    VFETCH(std::string, text);
    VFETCH(int, signalIndex);
    VFETCH(int, methodIndex);
    const VMetaObject *mo = Special::staticMetaObject();
    VCOMPARE(mo->indexOfSignal(text.c_str()), signalIndex);
    VCOMPARE(mo->indexOfMethod(text.c_str()), methodIndex);
    // A member pointer of the base class finds the same index in the derived class's table.
    VCOMPARE(mo->indexOfSignal(&Emitter::forwarded), 2);
    VCOMPARE(VMetaMethod::fromSignal(&Emitter::pinged).methodIndex(), 1);
}

// A slot listed by the base runs the derived override; private slots run too.
void TestVObject::invokeThroughBaseEntry()
{
    Special s;
    const VMetaObject *mo = s.metaObject();
    VVERIFY(mo->method(mo->indexOfMethod("reset")).invoke(&s));
    VVERIFY(mo->method(mo->indexOfMethod("hidden")).invoke(&s));
    // Methods with parameters are not invoked this way.
    VVERIFY(!mo->method(mo->indexOfMethod("forwarded")).invoke(&s));
    // Without an object the call is refused and reports false.
    VVERIFY(!mo->method(mo->indexOfMethod("reset")).invoke(nullptr));
    // The two refused calls left no trace, so the log holds just the successful ones.
    VCOMPARE(s.log, (Log{"Special::reset", "Emitter::hidden"}));
    VVERIFY(VMetaObject::invokeMethod(&s, "reset()", Vyr::DirectConnection));
    VCOMPARE(s.log.size(), 3);
    // The expected warning has to be announced before the call that prints it.
    VTest::ignoreMessage(VtWarningMsg,
                         "VMetaObject::invokeMethod: no such method Special::missing");
    VVERIFY(!VMetaObject::invokeMethod(&s, "missing", Vyr::DirectConnection));
}

void TestVObject::enumerations()
{
    const VMetaObject *mo = Special::staticMetaObject();
    // Special declares no enumeration; the one counted is inherited from Emitter.
    VCOMPARE(mo->enumeratorCount(), 1);
    int i = mo->indexOfEnumerator("Mode");
    VCOMPARE(i, 0);
    const VMetaEnum *e = mo->enumerator(i);
    VVERIFY(e);
    VCOMPARE(std::string(e->valueToKey(4)), std::string("Busy"));
    // Gone has no number of its own and follows Busy: 4 + 1 = 5.
    VCOMPARE(e->keyToValue("Gone"), 5);
    VCOMPARE(mo->indexOfEnumerator("Other"), -1);
}

// Every receiver runs, in the order of the connections; duplicates run twice.
void TestVObject::connectionOrder()
{
    Log log;
    Emitter e;
    Receiver a(&log, "a"), b(&log, "b");
    // `b` is connected first although `a` was built first, so the result shows the order of
    // connection and not of construction.
    VVERIFY(VObject::connect(&e, &Emitter::valueChanged, &b, &Receiver::onValue));
    VVERIFY(VObject::connect(&e, &Emitter::valueChanged, &a, &Receiver::onValueOnly));
    VVERIFY(VObject::connect(&e, &Emitter::valueChanged, &b, &Receiver::onValue));
    e.valueChanged(7, VString("x"));
    // The same pair was connected twice, and the copies are not merged: `b` appears at its first
    // and at its third place.
    VCOMPARE(log, (Log{"b:7:x", "a:7", "b:7:x"}));
}

// Callables with and without a context, taking fewer arguments than the signal.
void TestVObject::callableForms()
{
    Log log;
    Emitter e;
    Receiver ctx(&log, "ctx");
    // The lambda takes one of the two arguments; the one in `c3` takes none. The arguments that
    // are left out are the trailing ones.
    auto c1 = VObject::connect(&e, &Emitter::valueChanged, &ctx,
                               [&](int v) { log.append("context:" + std::to_string(v)); });
    auto c2 = VObject::connect(&e, &Emitter::valueChanged, [&](int v, const VString &s) {
        log.append("free:" + std::to_string(v) + s.toStdString());
    });
    auto c3 = VObject::connect(&e, &Emitter::valueChanged, [&] { log.append("none"); });
    VVERIFY(c1);
    VVERIFY(c2);
    VVERIFY(c3);
    e.valueChanged(3, VString("y"));
    VCOMPARE(log, (Log{"context:3", "free:3y", "none"}));
    // A signal that is not listed in the meta block cannot be connected.
    VTest::ignoreMessage(VtWarningMsg, "VObject::connect: the signal is not listed in the meta "
                                       "block of Special (V_SIGNAL)");
    Special s;
    // The failed connection gives a handle that tests false, and the announced warning is the
    // other sign of the failure.
    VVERIFY(!VObject::connect(&s, &Special::extra, [] {}));
}

void TestVObject::disconnectForms_data()
{
    VTest::addColumn<std::string>("form");
    VTest::addColumn<Log>("expected");
    // Connected in order: a.onValue, b.onValue, a.onValueOnly, callable.
    VTest::newRow("by handle") << std::string("handle") << Log{"a:1:t", "a:1", "callable"};
    // With no receiver named, the callable without a context goes too, so the log stays empty.
    VTest::newRow("every receiver") << std::string("all") << Log{};
    // Both slots of `a` go at once, while `b` and the callable stay.
    VTest::newRow("every connection to one receiver")
        << std::string("receiver") << Log{"b:1:t", "callable"};
    VTest::newRow("one pair") << std::string("pair") << Log{"b:1:t", "a:1", "callable"};
}

void TestVObject::disconnectForms()
{
    VFETCH(std::string, form);
    VFETCH(Log, expected);
    Log log;
    Emitter e;
    Receiver a(&log, "a"), b(&log, "b");
    VObject::connect(&e, &Emitter::valueChanged, &a, &Receiver::onValue);
    // The handle belongs to the second connection, so removing it takes "b:1:t" out of the middle
    // of the log.
    auto handle = VObject::connect(&e, &Emitter::valueChanged, &b, &Receiver::onValue);
    VObject::connect(&e, &Emitter::valueChanged, &a, &Receiver::onValueOnly);
    VObject::connect(&e, &Emitter::valueChanged, [&] { log.append("callable"); });

    // Stays false for a form that no branch below knows, so a mistyped row fails at the check.
    bool done = false;
    if (form == "handle")
        done = VObject::disconnect(handle);
    else if (form == "all")
        done = VObject::disconnect(&e, &Emitter::valueChanged, nullptr, nullptr);
    else if (form == "receiver")
        done = VObject::disconnect(&e, &Emitter::valueChanged, &a, nullptr);
    else if (form == "pair")
        done = VObject::disconnect(&e, &Emitter::valueChanged, &a, &Receiver::onValue);
    VVERIFY(done);
    e.valueChanged(1, VString("t"));
    VCOMPARE(log, expected);
    // The signal counts as connected exactly as long as a row still expects output.
    VCOMPARE(e.isSignalConnected(&Emitter::valueChanged), !expected.isEmpty());
    // A second disconnection of the same thing finds nothing.
    if (form == "handle") {
        VVERIFY(!handle);
        VVERIFY(!VObject::disconnect(handle));
    }
}

// A receiver disconnected by an earlier receiver of the same emission is not called.
void TestVObject::receiverDisconnectedDuringEmission()
{
    Log log;
    Emitter e;
    Receiver later(&log, "later");
    // Declared before the lambda that captures it by reference. It is empty at that point and is
    // filled below, before the signal is emitted.
    VMetaObject::Connection laterConnection;
    VObject::connect(&e, &Emitter::pinged, [&] {
        log.append("first");
        VObject::disconnect(laterConnection);
        // Connected during the emission: runs from the next emission on.
        VObject::connect(&e, &Emitter::pinged, [&] { log.append("new"); });
    });
    laterConnection = VObject::connect(&e, &Emitter::pinged, &later, &Receiver::onPing);
    e.pinged();
    // Neither "later" nor "new" may appear: the first lost its connection during the emission, and
    // the second was connected too late for it.
    VCOMPARE(log, (Log{"first"}));
}

void TestVObject::signalToSignal()
{
    Log log;
    Emitter source, relay;
    Receiver r(&log, "r");
    // A signal can stand in the place of a slot: emitting it on `source` emits it on `relay`,
    // which passes 9 on to the receiver.
    VObject::connect(&source, &Emitter::forwarded, &relay, &Emitter::forwarded);
    VObject::connect(&relay, &Emitter::forwarded, &r, &Receiver::onValueOnly);
    source.forwarded(9);
    VCOMPARE(log, (Log{"r:9"}));
}

void TestVObject::senderInsideSlot()
{
    Log log;
    Emitter e;
    Receiver r(&log, "r");
    VObject::connect(&e, &Emitter::valueChanged, &r, &Receiver::onValue);
    e.valueChanged(1, VString());
    // The slot stored the pointer during the emission, so it can be checked after the call has
    // returned.
    VCOMPARE(r.lastSender, static_cast<VObject *>(&e));
    VCOMPARE(r.lastIndex, e.metaObject()->indexOfSignal("valueChanged(int,VString)"));
    // Outside a connection there is no sender.
    r.onValue(2, VString());
    VCOMPARE(r.lastSender, static_cast<VObject *>(nullptr));
    VCOMPARE(r.lastIndex, -1);
    // With a context object the callable's context sees the sender.
    Emitter ctx;
    // The context object is what makes this work: the sender is asked of `ctx`, and the lambda
    // runs on its behalf.
    VObject::connect(&e, &Emitter::pinged, &ctx, [&ctx] { ctx.noteSender(); });
    e.pinged();
    VCOMPARE(ctx.lastSender, static_cast<VObject *>(&e));
}

// Connections end with their sender, receiver and context object.
void TestVObject::destructionEndsConnections()
{
    Log log;
    // The objects live on the heap so that they can be destroyed one at a time, in a chosen order.
    auto *e = new Emitter;
    auto *r = new Receiver(&log, "r");
    auto *ctx = new Emitter;
    auto toReceiver = VObject::connect(e, &Emitter::pinged, r, &Receiver::onPing);
    auto toContext = VObject::connect(e, &Emitter::pinged, ctx, [&] { log.append("ctx"); });
    VObject::connect(e, &Emitter::pinged, [&] { log.append("free"); });
    e->pinged();
    VCOMPARE(log, (Log{"r:ping", "ctx", "free"}));
    delete r;
    delete ctx;
    // A handle turns false when its receiver or context is deleted; nobody has to disconnect it.
    VVERIFY(!toReceiver);
    VVERIFY(!toContext);
    log.clear();
    e->pinged();
    // Just the callable without a context is left, as its connection depends on the sender alone.
    VCOMPARE(log, (Log{"free"}));
    auto fromSender = VObject::connect(e, &Emitter::pinged, [] {});
    delete e;
    VVERIFY(!fromSender);
}

// Guarded pointers read null and connections are gone before the children die.
void TestVObject::destructionOrder()
{
    Log log;
    auto *parent = new Emitter;
    // Gives the signal a connection, so that "no" in the log means it was removed and not that it
    // never existed.
    VObject::connect(parent, &Emitter::pinged, [] {});
    // No variable is needed, because the parent owns the object and deletes it.
    new Witness(parent, &log);
    delete parent;
    VCOMPARE(log, (Log{"parent guard null: yes", "parent still connected: no"}));
}

// Depth first, in child order, by type and name; an empty name matches all.
void TestVObject::childSearch()
{
    Log log;
    VObject root;
    // The tree is root with `a` and `b`, and `a` holds `a1` and `a2`. All but `a2` are named
    // "tomato", so type and name can be told apart in the searches.
    auto *a = new Emitter(&root);
    a->setObjectName(VString("tomato"));
    auto *a1 = new Receiver(&log, "a1", a);
    a1->setObjectName(VString("tomato"));
    auto *b = new Receiver(&log, "b", &root);
    b->setObjectName(VString("tomato"));
    auto *a2 = new Special(a);

    VCOMPARE(root.children().size(), 2);
    // `a` has the name but the wrong type. `a1` comes before `b` because the children of `a` are
    // visited before its next sibling.
    VCOMPARE(root.findChild<Receiver *>(VString("tomato")), a1);
    VCOMPARE(root.findChild<Emitter *>(), static_cast<Emitter *>(a));
    // The only Special is `a2`, which has no name, so both conditions are never met together.
    VCOMPARE(root.findChild<Special *>(VString("tomato")), static_cast<Special *>(nullptr));
    VCOMPARE(root.findChildren<VObject *>(VString("tomato")), (VList<VObject *>{a, a1, b}));
    // A Special is also an Emitter, so the derived `a2` is found too.
    VCOMPARE(root.findChildren<Emitter *>(), (VList<Emitter *>{a, a2}));

    // Reparenting moves the child; deleting a child removes it from its parent.
    a1->setParent(&root);
    VCOMPARE(a->children().size(), 1);
    // A moved child goes to the end of the new parent's list, behind `b`.
    VCOMPARE(root.children().last(), static_cast<VObject *>(a1));
    delete b;
    // Root had `a`, `b` and `a1`; two remain after `b` is gone.
    VCOMPARE(root.children().size(), 2);
    VCOMPARE(a1->parent(), &root);
}

void TestVObject::guardedPointer()
{
    auto *parent = new VObject;
    auto *child = new Emitter(parent);
    VPointer<Emitter> guard(child);
    VPointer<VObject> copy;
    // Assigned from the plain pointer and typed for the base class, yet it follows the same object
    // as the first guard.
    copy = guard.data();
    VPointer<VObject> none;
    VVERIFY(none.isNull());
    VCOMPARE(guard.data(), child);
    VVERIFY(guard == copy);
    // The child is deleted through its parent, and the guards notice it although nobody deleted
    // the child directly.
    delete parent;
    VVERIFY(guard.isNull());
    VVERIFY(copy.isNull());
    VCOMPARE(guard.data(), static_cast<Emitter *>(nullptr));
    VVERIFY(!guard);
}

// deleteLater never deletes inside the call; explicit delivery of deferred
// deletes does, and so does processing at the top level.
void TestVObject::deleteLaterIsDeferred()
{
    VPointer<VObject> p(new VObject);
    p->deleteLater();
    VVERIFY(!p.isNull());
    // Delivers one type of event only, so the pending deletion stays in the queue.
    VCoreApplication::sendPostedEvents(nullptr, VEvent::Type::MetaCall);
    VVERIFY(!p.isNull());
    // Asking for this event type by name carries the deletion out at once.
    VCoreApplication::sendPostedEvents(nullptr, VEvent::DeferredDelete);
    VVERIFY(p.isNull());

    VPointer<VObject> q(new VObject);
    q->deleteLater();
    q->deleteLater(); // asked twice, deleted once
    VCoreApplication::processEvents();
    VVERIFY(q.isNull());
}

// A deletion asked for inside a handler is not carried out by event processing
// nested in that handler, only after it returned.
void TestVObject::deleteLaterWaitsForOuterHandler()
{
    VPointer<Emitter> p(new Emitter);
    bool aliveAfterNested = false;
    // The queued call makes the lambda run from event processing, which gives the nested
    // processing an outer handler to wait for.
    VMetaObject::invokeMethod(
        p.data(),
        [&] {
            p->deleteLater();
            VCoreApplication::processEvents();
            // Recorded here and checked outside, after the handler has returned.
            aliveAfterNested = !p.isNull();
        },
        Vyr::QueuedConnection);
    VCoreApplication::processEvents(); // runs the handler
    VVERIFY(aliveAfterNested);
    // A second round is needed, because the first one was the very processing that ran the
    // handler.
    VCoreApplication::processEvents(); // back at the top level
    VVERIFY(p.isNull());
}

void TestVObject::blockedSignals()
{
    Log log;
    Emitter e;
    VObject::connect(&e, &Emitter::pinged, [&] { log.append("ping"); });
    // Returns the earlier state: false here, and true when the block is lifted below.
    VVERIFY(!e.blockSignals(true));
    e.pinged();
    VVERIFY(e.signalsBlocked());
    VVERIFY(e.blockSignals(false));
    e.pinged();
    // A blocked emission is dropped and not kept for later, so just the second one is logged.
    VCOMPARE(log, (Log{"ping"}));
}

// The printable form names the class, the address and the object name; the
// core answers no named property.
void TestVObject::description()
{
    Emitter e;
    e.setObjectName(VString("tomato"));
    VString text = vObjectDescription(&e);
    // The address differs from run to run, so the text is checked by its start and its end.
    VVERIFY(text.startsWith(VString("Fixture::Emitter(0x")));
    VVERIFY(text.endsWith(VString(", name = \"tomato\")")));
    VString streamed;
    {
        // The inner block ends the stream's life before the string is read, so whatever it writes
        // on destruction is included.
        VDebug stream(&streamed);
        stream << static_cast<const VObject *>(&e);
    }
    // Trimmed, because white space added around the text by the stream is not part of the
    // description.
    VCOMPARE(streamed.trimmed(), text);
    VCOMPARE(vObjectDescription(nullptr), VString("VObject(0x0)"));
    // An unknown property gives an invalid variant and no error.
    VVERIFY(!e.property("text").isValid());
}

VTEST_MAIN(TestVObject)
