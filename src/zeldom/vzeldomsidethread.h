#pragma once

// SideThread: work run beside the calling thread. It starts on a thread of
// its own when the system gives one; join() waits for it, or does the work on
// the calling thread when no thread was given (or none was asked for). Either
// way the work has run once when join() returns; the destructor joins.
//
//   SideThread digester([&] { digest = hash(tree); });
//   collectComments(tree);        // meanwhile
//   digester.join();

#include <functional>

#include <pthread.h>

namespace VZelJS {
namespace Dom {

class SideThread
{
public:
    explicit SideThread(std::function<void()> work, bool onThread = true);
    ~SideThread();
    SideThread(const SideThread &) = delete;
    SideThread &operator=(const SideThread &) = delete;

    void join();

private:
    std::function<void()> m_work;
    pthread_t m_thread{};
    bool m_started = false;
    bool m_done = false;
};

} // namespace Dom
} // namespace VZelJS
