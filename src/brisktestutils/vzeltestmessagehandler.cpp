/*
 * Installs a static function as the process's message handler and passes each message on to the
 * one object that currentCapture points at. The constructor sets that pointer and the destructor
 * clears it; the handler, the accessors and both of these take the same lock, so records may be
 * added on one thread and read on another.
 */
#include "brisktestutils/vzeltestmessagehandler.h"

#include <mutex>

namespace {

// The mutex may be gone when a message comes during the process's exit; the
// flag says so, and the handler then goes on without locking.
bool captureMutexAlive = false;

struct CaptureMutex
{
    CaptureMutex() { captureMutexAlive = true; }
    ~CaptureMutex() { captureMutexAlive = false; }
    std::mutex mutex;
};

CaptureMutex captureMutex;
VZelTestMessageHandler *currentCapture = nullptr;

class CaptureLock
{
public:
    // The outcome is kept in m_locked, so the destructor unlocks exactly when this constructor
    // locked, even if the flag has changed in between.
    CaptureLock() : m_locked(captureMutexAlive)
    {
        if (m_locked)
            captureMutex.mutex.lock();
    }
    ~CaptureLock()
    {
        if (m_locked)
            captureMutex.mutex.unlock();
    }
    CaptureLock(const CaptureLock &) = delete;
    CaptureLock &operator=(const CaptureLock &) = delete;

private:
    bool m_locked;
};

} // namespace

VZelTestMessageHandler::VZelTestMessageHandler()
{
    // Held over both steps, so a message from another thread waits until the pointer and the
    // previous handler are both stored.
    CaptureLock lock;
    currentCapture = this;
    m_previousHandler = vInstallMessageHandler(&VZelTestMessageHandler::messageHandler);
}

VZelTestMessageHandler::~VZelTestMessageHandler()
{
    CaptureLock lock;
    vInstallMessageHandler(m_previousHandler);
    currentCapture = nullptr;
}

void VZelTestMessageHandler::messageHandler(VyrMsgType, const VMessageLogContext &context,
                                            const VString &message)
{
    CaptureLock lock;
    // A thread may have entered the handler and waited for the lock while the capture was being
    // destroyed; its message is dropped.
    if (!currentCapture)
        return;
    if (currentCapture->m_includeCategories) {
        // A null category becomes empty text, so message "x" is then stored as ": x".
        currentCapture->m_messages.append(VString("%1: %2").arg(
            VString::fromUtf8(context.category ? context.category : ""), message));
    } else {
        currentCapture->m_messages.append(message);
    }
}

VStringList VZelTestMessageHandler::messages() const
{
    CaptureLock lock;
    return m_messages;
}

void VZelTestMessageHandler::clear()
{
    CaptureLock lock;
    m_messages.clear();
}

void VZelTestMessageHandler::setIncludeCategories(bool include)
{
    CaptureLock lock;
    m_includeCategories = include;
}
