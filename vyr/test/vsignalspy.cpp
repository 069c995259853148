/*
 * Records each emission of one signal as a list of copied arguments. Both constructors end in
 * init(), which connects a Recorder that forwards every call to record(). Emissions may come from
 * other threads, so the list is read and changed under the mutex. A spy that could not connect
 * stays usable, invalid and empty.
 */
#include "vyr/test/vsignalspy.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/velapsedtimer.h"
#include "vyr/core/vlogging.h"

class VSignalSpy::Recorder final : public VyrPrivate::SlotObject
{
public:
    explicit Recorder(VSignalSpy *spy) : spy(spy) {}
    void call(VObject *, void **argv) override { spy->record(argv); }

private:
    VSignalSpy *spy;
};

VSignalSpy::VSignalSpy(const VObject *object, const char *signature)
{
    if (!object || !signature) {
        init(nullptr, -1);
        return;
    }
    int index = object->metaObject()->indexOfSignal(signature);
    if (index < 0)
        vWarning("VSignalSpy: no such signal: %s::%s", object->metaObject()->className(),
                 VMetaObject::normalizedSignature(signature).c_str());
    init(object, index);
}

VSignalSpy::~VSignalSpy()
{
    // The recorder holds a plain pointer to this spy, so the connection must end before the
    // members are destroyed.
    VObject::disconnect(m_connection);
}

void VSignalSpy::init(const VObject *object, int signalIndex)
{
    if (!object || signalIndex < 0)
        return;
    const VyrPrivate::MethodRecord *r = object->metaObject()->methodRecord(signalIndex);
    if (!r)
        return;
    // Both are set before connecting, since an emission on another thread may reach record() as
    // soon as the connection exists.
    m_signature = r->signature;
    m_recorder = r->recorder;
    m_connection = VObject::connectIndex(object, signalIndex, nullptr, new Recorder(this),
                                         Vyr::DirectConnection, true);
    m_valid = bool(m_connection);
}

void VSignalSpy::record(void **argv)
{
    // The arguments are copied before the lock is taken, which keeps the mutex free while their
    // copy constructors run.
    Arguments args;
    if (m_recorder)
        m_recorder(argv, args);
    std::lock_guard lock(m_mutex);
    m_emissions.push_back(std::move(args));
}

int VSignalSpy::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_emissions.size());
}

VSignalSpy::Arguments VSignalSpy::at(int index) const
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= int(m_emissions.size()))
        return {};
    return m_emissions[size_t(index)];
}

VSignalSpy::Arguments VSignalSpy::takeFirst()
{
    std::lock_guard lock(m_mutex);
    if (m_emissions.empty())
        return {};
    Arguments a = std::move(m_emissions.front());
    m_emissions.erase(m_emissions.begin());
    return a;
}

void VSignalSpy::clear()
{
    std::lock_guard lock(m_mutex);
    m_emissions.clear();
}

bool VSignalSpy::wait(int timeoutMs)
{
    // Only emissions after this point count; one recorded before the call does not end the wait.
    int before = count();
    VElapsedTimer clock;
    clock.start();
    while (count() == before) {
        // The wait is cut into slices of at most 50 ms, so the count is looked at again between
        // them: 120 ms left asks for 50, and 20 ms left asks for 20.
        vint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        VCoreApplication::processEvents(VEventLoop::WaitForMoreEvents,
                                        int(std::min<vint64>(left, 50)));
    }
    return true;
}
