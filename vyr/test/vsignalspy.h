#pragma once

// VSignalSpy: records the emissions of one signal through a direct
// connection (so emissions on any thread are recorded, in order).
//
//   VSignalSpy spy(server, &VLanguageServer::readNextMessage);
//   VSignalSpy spy2(window, "contextMenuOpened()");   // by signature
//   VVERIFY(spy.isValid());
//   VTRY_COMPARE(spy.count(), 1);
//   int first = spy.value<int>(0, 0);                  // emission 0, argument 0
//
// Each emission's arguments are kept as copies in a std::vector<std::any>
// (empty for argument types that cannot be copied).

#include "vyr/core/vmetaobject.h"
#include "vyr/core/vobject.h"

#include <any>
#include <mutex>
#include <string>
#include <vector>

class VSignalSpy
{
public:
    using Arguments = std::vector<std::any>;

    template<class S, class F>
    requires VyrPrivate::MemberFunction<F>::isMember VSignalSpy(const S *object, F signal)
    {
        using C = typename VyrPrivate::MemberFunction<F>::Class;
        static_assert(std::is_base_of_v<C, S>, "the object does not have this signal");
        init(object, object ? C::staticMetaObject()->indexOfSignal(signal) : -1);
    }
    // The signal given by its signature, "name(Type1,Type2)" (the string form
    // with a leading code digit is accepted too).
    VSignalSpy(const VObject *object, const char *signature);
    ~VSignalSpy();
    VSignalSpy(const VSignalSpy &) = delete;
    VSignalSpy &operator=(const VSignalSpy &) = delete;

    // False when the object is null or has no such signal.
    bool isValid() const { return m_valid; }
    // The normalised signature of the spied signal.
    const char *signal() const { return m_signature.c_str(); }

    int count() const;
    int size() const { return count(); }
    int length() const { return count(); }
    bool isEmpty() const { return count() == 0; }

    Arguments at(int index) const;
    Arguments first() const { return at(0); }
    Arguments last() const { return at(count() - 1); }
    Arguments takeFirst();
    void clear();

    // Argument `argument` of emission `emission` as T (T() when out of range
    // or of another type).
    template<class T> T value(int emission, int argument) const
    {
        Arguments a = at(emission);
        if (argument < 0 || argument >= int(a.size()))
            return T();
        if (const T *p = std::any_cast<T>(&a[size_t(argument)]))
            return *p;
        return T();
    }

    // Processes events until a new emission is recorded or timeoutMs has
    // passed; true when one came.
    bool wait(int timeoutMs = 5000);

private:
    class Recorder;
    void init(const VObject *object, int signalIndex);
    void record(void **argv);

    mutable std::mutex m_mutex;
    std::vector<Arguments> m_emissions;
    VyrPrivate::AnyRecorder m_recorder = nullptr;
    VMetaObject::Connection m_connection;
    std::string m_signature;
    bool m_valid = false;
};
