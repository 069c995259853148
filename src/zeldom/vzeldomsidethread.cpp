#include "zeldom/vzeldomsidethread.h"

#include <utility>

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

} // namespace Dom
} // namespace VZelJS
