/*
 * Watches files and folders through one inotify descriptor and turns its events into signals, one
 * per changed path for each batch. The notifier calls readEvents(), which drains the descriptor,
 * collects the changed paths, checks with stat what each path names now, renews or drops its
 * watch, and only then emits. Two maps, by watch descriptor and by path, hold the state; they are
 * changed together under one mutex, which is released before a signal is emitted.
 */
#include "vyr/core/vfilesystemwatcher.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vsocketnotifier.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// An unlinked file that is still open somewhere sends IN_ATTRIB at once but IN_DELETE_SELF only
// after its last user closes it, so the attribute bit also lets a removal show early.
constexpr uint32_t kFileMask = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
// IN_MODIFY is absent, so writing to a file inside a watched folder is not reported for the
// folder. IN_ONLYDIR makes the add fail if the path stopped being a folder after stat looked at
// it.
constexpr uint32_t kDirMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                              IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR;

struct Entry
{
    VString path;
    bool isDir;
};

struct Watched
{
    int wd;
    bool isDir;
    dev_t dev; // the object watched, to notice when another one takes its name
    ino_t ino;
};

} // namespace

// While the lock is free, each path in byPath stands in one list of byWatch, under the same
// descriptor, and no list is empty.
struct VFileSystemWatcher::Private
{
    VFileSystemWatcher *q;
    int fd = -1;
    VSocketNotifier *notifier = nullptr;

    mutable std::mutex mutex;
    // A list is needed because inotify gives one descriptor per object: two hard links to one
    // file, both watched, share it.
    std::map<int, std::vector<Entry>> byWatch; // watch descriptor -> paths
    std::map<VString, Watched> byPath;

    // Adds the watch of one path; the lock is held.
    bool addLocked(const VString &path)
    {
        if (fd < 0 || path.isEmpty() || byPath.count(path))
            return false;
        const std::string native = path.toStdString();
        struct stat st;
        // stat follows symbolic links, as the watch does, so the device and inode kept are those
        // of the target.
        if (::stat(native.c_str(), &st) != 0)
            return false;
        const bool isDir = S_ISDIR(st.st_mode);
        const int wd = ::inotify_add_watch(fd, native.c_str(), isDir ? kDirMask : kFileMask);
        if (wd < 0)
            return false;
        byWatch[wd].push_back({path, isDir});
        byPath[path] = {wd, isDir, st.st_dev, st.st_ino};
        return true;
    }

    // Removes the watch of one path; the lock is held.
    bool removeLocked(const VString &path)
    {
        const auto it = byPath.find(path);
        if (it == byPath.end())
            return false;
        const int wd = it->second.wd;
        byPath.erase(it);
        const auto w = byWatch.find(wd);
        if (w != byWatch.end()) {
            std::vector<Entry> &entries = w->second;
            std::erase_if(entries, [&](const Entry &e) { return e.path == path; });
            // The system's watch goes only with the last path that shares it; removing it earlier
            // would silence the others.
            if (entries.empty()) {
                byWatch.erase(w);
                ::inotify_rm_watch(fd, wd);
            }
        }
        return true;
    }

    void readEvents();
};

void VFileSystemWatcher::Private::readEvents()
{
    // The changed paths in the order first seen, each once.
    std::vector<Entry> changed;
    auto note = [&](const Entry &e) {
        for (const Entry &c : changed)
            if (c.path == e.path)
                return;
        changed.push_back(e);
    };

    // Events vary in length, a header plus len bytes of name, so the buffer is aligned for the
    // header and walked by offset.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // The descriptor does not block, so an empty queue ends the loop with EAGAIN.
        if (n <= 0)
            break;
        std::lock_guard lock(mutex);
        for (ssize_t offset = 0; offset < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            // An overflow event carries the descriptor -1, so it must be handled before the
            // lookup, which would skip it.
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: every path may have changed.
                for (const auto &[path, info] : byPath)
                    note({path, info.isDir});
                continue;
            }
            const auto w = byWatch.find(event->wd);
            if (w == byWatch.end())
                continue;
            for (const Entry &e : w->second)
                note(e);
            if (event->mask & IN_IGNORED) {
                // The system dropped the watch (its object is gone).
                for (const Entry &e : w->second) {
                    const auto p = byPath.find(e.path);
                    if (p != byPath.end() && p->second.wd == event->wd)
                        byPath.erase(p);
                }
                byWatch.erase(w);
            }
        }
    }
    if (changed.empty())
        return;

    // A changed path may name another object now (removed, renamed away,
    // replaced by a rename onto it): watch what stands there now, or let
    // the path go.
    std::vector<bool> watchedNow(changed.size());
    {
        std::lock_guard lock(mutex);
        for (size_t i = 0; i < changed.size(); ++i) {
            const Entry &e = changed[i];
            struct stat st;
            const bool exists = ::stat(e.path.toStdString().c_str(), &st) == 0 &&
                                bool(S_ISDIR(st.st_mode)) == e.isDir;
            const auto it = byPath.find(e.path);
            // Device and inode together identify an object. When a program saves by renaming a new
            // file onto the path, the name stays but the inode differs, so the old watch is
            // dropped and a new one added.
            const bool same = exists && it != byPath.end() && it->second.dev == st.st_dev &&
                              it->second.ino == st.st_ino;
            if (!same) {
                removeLocked(e.path);
                if (exists)
                    addLocked(e.path);
            }
            watchedNow[i] = byPath.count(e.path) != 0;
        }
    }

    for (size_t i = 0; i < changed.size(); ++i) {
        const Entry &e = changed[i];
        // A path that is no longer watched is still reported, since that is how its removal is
        // announced.
        if (watchedNow[i]) {
            // A slot may have stopped watching paths that come later.
            std::lock_guard lock(mutex);
            if (!byPath.count(e.path))
                continue;
        }
        // Slots run without the lock: the mutex is not recursive, and a slot may call addPath() or
        // removePath().
        if (e.isDir)
            q->directoryChanged(e.path);
        else
            q->fileChanged(e.path);
    }
}

VFileSystemWatcher::VFileSystemWatcher(VObject *parent)
    : VObject(parent), m_p(std::make_unique<Private>())
{
    m_p->q = this;
    m_p->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // fd stays negative here, which makes addLocked() refuse each path later.
    if (m_p->fd < 0) {
        vWarning("VFileSystemWatcher: cannot watch files: %s", std::strerror(errno));
        return;
    }
    m_p->notifier = new VSocketNotifier(m_p->fd, VSocketNotifier::Read, this);
    VObject::connect(m_p->notifier, &VSocketNotifier::activated, this,
                     [this](int) { m_p->readEvents(); });
}

VFileSystemWatcher::VFileSystemWatcher(const VStringList &paths, VObject *parent)
    : VFileSystemWatcher(parent)
{
    addPaths(paths);
}

VFileSystemWatcher::~VFileSystemWatcher()
{
    // The notifier goes before the descriptor it listens to is closed. Closing the descriptor also
    // ends the watches made on it.
    delete m_p->notifier;
    if (m_p->fd >= 0)
        ::close(m_p->fd);
}

bool VFileSystemWatcher::addPath(const VString &path)
{
    std::lock_guard lock(m_p->mutex);
    return m_p->addLocked(path);
}

VStringList VFileSystemWatcher::addPaths(const VStringList &paths)
{
    // One lock covers the whole list. A path given twice is refused the second time: {"a", "a"}
    // with a watchable, new "a" returns {"a"}.
    VStringList refused;
    std::lock_guard lock(m_p->mutex);
    for (const VString &path : paths)
        if (!m_p->addLocked(path))
            refused.append(path);
    return refused;
}

bool VFileSystemWatcher::removePath(const VString &path)
{
    std::lock_guard lock(m_p->mutex);
    return m_p->removeLocked(path);
}

VStringList VFileSystemWatcher::removePaths(const VStringList &paths)
{
    VStringList notRemoved;
    std::lock_guard lock(m_p->mutex);
    for (const VString &path : paths)
        if (!m_p->removeLocked(path))
            notRemoved.append(path);
    return notRemoved;
}

VStringList VFileSystemWatcher::files() const
{
    // The result follows the key order of the map, not the order in which paths were added.
    VStringList result;
    std::lock_guard lock(m_p->mutex);
    for (const auto &[path, info] : m_p->byPath)
        if (!info.isDir)
            result.append(path);
    return result;
}

VStringList VFileSystemWatcher::directories() const
{
    VStringList result;
    std::lock_guard lock(m_p->mutex);
    for (const auto &[path, info] : m_p->byPath)
        if (info.isDir)
            result.append(path);
    return result;
}
