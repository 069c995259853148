#pragma once

// SideThread: work run beside the calling thread. It starts on a thread of
// its own when the system gives one; join() waits for it, or does the work on
// the calling thread when no thread was given (or none was asked for). Either
// way the work has run once when join() returns; the destructor joins.
//
//   SideThread digester([&] { digest = hash(tree); });
//   collectComments(tree);        // meanwhile
//   digester.join();
//
// runInPieces(count, piece): piece(k) for every k below count, piece(0) on the
// calling thread and each other on a SideThread of its own, started before
// piece(0); returns when all have run (a piece whose thread was not given runs
// on the calling thread after piece(0)).

#include <cstddef>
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

namespace Detail {
void runInPieces(std::size_t count, void (*call)(const void *piece, std::size_t k),
                 const void *piece);
} // namespace Detail

template<class Piece> void runInPieces(std::size_t count, const Piece &piece)
{
    Detail::runInPieces(
        count, [](const void *p, std::size_t k) { (*static_cast<const Piece *>(p))(k); }, &piece);
}

} // namespace Dom
} // namespace VZelJS
