/*
 * Runs a callable on a pthread or, failing that, inside join(): m_started picks between the two,
 * and m_done makes a second join, such as the destructor's, return at once.
 */
#include "zeldom/vzeldomsidethread.h"

#include <memory>
#include <utility>
#include <vector>

namespace VZelJS {
namespace Dom {

SideThread::SideThread(std::function<void()> work, bool onThread) : m_work(std::move(work))
{
    if (!onThread)
        return;
    const auto run = [](void *self) -> void * {
        static_cast<SideThread *>(self)->m_work();
        return nullptr;
    };
    // The thread receives the bare address of this object, which must therefore stay in place
    // until join(). A nonzero result leaves m_started false.
    m_started = pthread_create(&m_thread, nullptr, run, this) == 0;
}

SideThread::~SideThread()
{
    join();
}

void SideThread::join()
{
    if (m_done)
        return;
    m_done = true;
    if (m_started)
        pthread_join(m_thread, nullptr);
    else
        m_work();
}

namespace Detail {

void runInPieces(std::size_t count, void (*call)(const void *piece, std::size_t k),
                 const void *piece)
{
    std::vector<std::unique_ptr<SideThread>> threads;
    for (std::size_t k = 1; k < count; ++k)
        threads.push_back(std::make_unique<SideThread>([call, piece, k] { call(piece, k); }));
    if (count > 0)
        call(piece, 0);
    for (const std::unique_ptr<SideThread> &t : threads)
        t->join();
}

} // namespace Detail

} // namespace Dom
} // namespace VZelJS
