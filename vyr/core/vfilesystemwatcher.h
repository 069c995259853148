#pragma once

// VFileSystemWatcher: reports changes of watched files and folders.
//
// - A watched file reports fileChanged(path) when its content or attributes
//   change, when it is replaced by a rename onto it, and when it is removed
//   or renamed away (it is then no longer watched). A watched folder reports
//   directoryChanged(path) when entries are added, removed or renamed in it,
//   and when it is removed itself.
// - Changes that arrive together are reported once per path.
// - Paths are kept as they were given. addPath/addPaths and
//   removePath/removePaths may be called from any thread; the signals are
//   emitted from the event processing of the thread the watcher belongs to.

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <memory>

class VFileSystemWatcher : public VObject
{
    V_OBJECT(VFileSystemWatcher, VObject)
public:
    explicit VFileSystemWatcher(VObject *parent = nullptr);
    explicit VFileSystemWatcher(const VStringList &paths, VObject *parent = nullptr);
    ~VFileSystemWatcher() override;

    // False when the path does not exist, cannot be watched or is watched
    // already.
    bool addPath(const VString &path);
    // The paths that were not added.
    VStringList addPaths(const VStringList &paths);
    bool removePath(const VString &path);
    // The paths that were not removed (not watched).
    VStringList removePaths(const VStringList &paths);

    VStringList files() const;
    VStringList directories() const;

    void fileChanged(const VString &path) V_SIGNAL_BODY(fileChanged, path);
    void directoryChanged(const VString &path) V_SIGNAL_BODY(directoryChanged, path);

private:
    struct Private;
    std::unique_ptr<Private> m_p;

    V_META_BEGIN
    V_SIGNAL(fileChanged)
    V_SIGNAL(directoryChanged)
    V_META_END
};
