#pragma once

// FileWriter: writes a file safely. The new text goes to a fresh temporary
// file beside the target, created for its owner alone; the target is left
// alone when the new text is byte for byte what it holds already.
// Otherwise the temporary file, holding the whole new text, gets the
// target's owner (where permitted) and mode, its text is synced to the disk, a backup (when asked
// for) becomes a second name of the old text, and one rename puts the new text in the target's
// place: at every moment the target's name names a whole file, the old text or the new one, and a
// crash at any point leaves it so. The folder is synced after the rename. With `expectedTarget` the
// target is replaced only while it still holds what the caller read (an edit saved meanwhile is
// never overwritten). Problems are collected in `warnings` (logged by the destructor unless
// silentWarnings).
//
//   FileWriter fw;
//   fw.write(u"view.zel"_s, [&](VTextStream &ts) { ts << text; return true; }, 1);
//   if (fw.status == FileWriter::Status::Failed) ...fw.warnings...

#include "zeldom/vzeldomfwd.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vstringview.h"

#include <functional>
#include <optional>

class VTextStream;

namespace VZelJS {
namespace Dom {

// What a file held when it was read: its size, its modification time and a
// digest of its bytes.
//
//   const std::optional<FileSnapshot> read = FileSnapshot::of(path, bytes);
//   ... later: if (!read->matches(path)) the file changed meanwhile.
struct FileSnapshot
{
    vint64 size = -1;
    vint64 modifiedSeconds = 0;
    vint64 modifiedNanoseconds = 0;
    vuint64 digest = 0;

    // The file at `path` as it is now, whose bytes are `bytes` (just read
    // from it); nothing when it cannot be looked at.
    static std::optional<FileSnapshot> of(const VString &path, const VByteArray &bytes);
    // Whether the file at `path` still has this size and modification time
    // and bytes of this digest.
    bool matches(const VString &path) const;
    // The digest of bytes (the same for the same bytes in every process).
    static vuint64 digestOf(const char *data, vint64 size);
};

class FileWriter
{
public:
    enum class Status {
        Writing = 0,
        Written = 1,
        SkippedUnchanged = 2,
        Unchanged = SkippedUnchanged,
        Failed = 3,
        // The target no longer held what expectedTarget says: it was left
        // as it is.
        TargetChanged = 4,
    };

    // The steps of a write that replaces its target, in their order.
    enum class Step {
        TempFileCreated, // the temporary file exists, empty, for its owner alone
        TextWritten,     // the new text is complete in it, still for its owner alone
        OwnerAndModeSet, // it has the target's owner (where permitted) and mode
        TextSynced,      // the new text is on the disk
        TargetChecked,   // the target still holds what expectedTarget says
        BackupMade,      // the backup is a second name of the old text
        Replaced,        // the temporary file has the target's name
        FolderSynced,    // the rename is on the disk
    };

    FileWriter();
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    // Writes the target through `write`, which gets the temporary file's text
    // stream and returns whether it wrote everything; keeps up to nBackups
    // backups of a replaced target.
    Status write(const VString &targetFile, FunctionRef<bool(VTextStream &)> write,
                 int nBackups = 2);

    // Writing to the stream a callback gets, for code that does not include
    // the stream's header (it clashes with the DOM's value headers).
    static void writeToStream(VTextStream &stream, VStringView text);
    // Flushes the stream; whether everything written so far reached the file.
    static bool flushStream(VTextStream &stream);

    bool silentWarnings = false;
    Status status = Status::Failed;
    VString targetFile;
    VStringList warnings;
    // When set, the target is replaced only while it matches this (what the
    // caller read of it).
    std::optional<FileSnapshot> expectedTarget;
    // Called after each step a write gets through, with the temporary file's
    // name: a test stops a write there (as a crash would) or looks at the
    // files.
    std::function<void(Step, const VString &tempFile)> afterStep;

private:
    // Whether the temporary file can be read back and equals the target.
    bool sameAsTarget();
    // Gives the temporary file the target's owner (where permitted) and
    // mode; false when the mode could not be set.
    bool takeOwnerAndMode(vuint32 uid, vuint32 gid, vuint32 mode);
    // Makes the newest backup a second name of the target, after moving the
    // older ones along.
    void backUpTarget(int nBackups);
    void reached(Step step);
    Status fail(const VString &warning);
    void closeTempFile();

    bool m_removeTempFile = false;
    int m_tempFd = -1;
    VString m_tempFile;
};

} // namespace Dom
} // namespace VZelJS
