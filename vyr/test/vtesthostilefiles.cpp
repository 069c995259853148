/*
 * Makes file system entries that a reader should refuse and runs the reader against them under a
 * time limit. addHostileFileRows turns the list of kinds into table rows; a test then has
 * makeHostileFile put the running row's kind at a path and hands the read to endsWithin, together
 * with that path so that a read stuck on a named pipe can be released.
 */
#include "vyr/test/vtesthostilefiles.h"

#include "vyr/test/vtest.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace VTest {

VList<HostileFileRow> hostileFileRows()
{
    // 134217728 is 128 * 1024 * 1024, the default cap of makeHostileFile; a change of one needs
    // the other.
    return {
        {"link to /dev/zero", HostileFile::LinkToDevice, "Not a regular file"},
        {"named pipe", HostileFile::NamedPipe, "Not a regular file"},
        {"socket", HostileFile::Socket, "Not a regular file"},
        {"folder", HostileFile::Folder, "Not a regular file"},
        {"file over the cap", HostileFile::OverCap,
         "File larger than 134217728 bytes, the most that is read"},
        {"dangling link", HostileFile::DanglingLink, "No such file or directory"},
    };
}

void addHostileFileRows()
{
    addColumn<HostileFile>("kind");
    addColumn<VString>("reason");
    for (const HostileFileRow &row : hostileFileRows())
        newRow(row.name) << row.kind << VString::fromUtf8(row.reason);
}

bool makeHostileFile(HostileFile kind, const VString &path, vint64 cap)
{
    const std::string p = path.toStdString();
    switch (kind) {
    case HostileFile::LinkToDevice:
        return ::symlink("/dev/zero", p.c_str()) == 0;
    case HostileFile::NamedPipe:
        return ::mkfifo(p.c_str(), 0644) == 0;
    case HostileFile::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // >= keeps one byte of the zeroed sun_path as terminator, so the longest path is one byte
        // shorter than the array.
        if (p.size() >= sizeof address.sun_path)
            return false;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        p.copy(address.sun_path, p.size());
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd); // the socket's file stays
        return bound;
    }
    case HostileFile::Folder:
        return ::mkdir(p.c_str(), 0755) == 0;
    case HostileFile::OverCap: {
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        // Sets the length without writing data: a cap of 10 gives 11 bytes, one over the limit.
        const bool sized = ::ftruncate(fd, off_t(cap + 1)) == 0;
        ::close(fd);
        return sized;
    }
    case HostileFile::DanglingLink:
        return ::symlink((p + ".missing").c_str(), p.c_str()) == 0;
    }
    return false;
}

bool endsWithin(int msecs, const std::function<void()> &work, const VString &pipePath)
{
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    const bool inTime =
        done.wait_for(std::chrono::milliseconds(msecs)) == std::future_status::ready;
    if (!inTime && !pipePath.isEmpty()) {
        // A reader blocked opening the pipe for reading goes on once a
        // writer opens it; closing at once gives it the end of the data.
        const std::string p = pipePath.toStdString();
        // Repeated because the work may not have reached the pipe yet or may open it again.
        // O_NONBLOCK makes the open fail at once when no reader is there, rather than block this
        // thread too.
        while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    }
    // Joined in both cases, as destroying a joinable std::thread ends the process. inTime was
    // settled before, so work that ends late still gives false.
    thread.join();
    return inTime;
}

} // namespace VTest
