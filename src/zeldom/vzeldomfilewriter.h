#pragma once

// FileWriter: writes a file safely. The new text goes to a fresh temporary
// file beside the target; the target is left alone when the new text is
// byte for byte what it holds already; otherwise the old target becomes a
// backup (or, without backups, is set aside and removed once replaced) and
// the temporary file takes its name, but only once the new text is complete
// and was written without error. A failure leaves the old text at the
// target's name or in its newest backup. Problems are
// collected in `warnings` (logged by the destructor unless silentWarnings).
//
//   FileWriter fw;
//   fw.write(u"view.zel"_s, [&](VTextStream &ts) { ts << text; return true; }, 1);
//   if (fw.status == FileWriter::Status::Failed) ...fw.warnings...

#include "zeldom/vzeldomfwd.h"

#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vstringview.h"

#include <memory>

class VFile;
class VTextStream;

namespace VZelJS {
namespace Dom {

class FileWriter
{
public:
    enum class Status {
        Writing = 0,
        Written = 1,
        SkippedUnchanged = 2,
        Unchanged = SkippedUnchanged,
        Failed = 3,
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

private:
    // Whether the temporary file can be read back and equals the target.
    bool sameAsTarget();
    // Moves the target out of the way of the new text: into the backups, or
    // without backups to a fresh name that is returned (to be removed once
    // the new text is in place, or renamed back when it could not be).
    VString replaceTarget(int nBackups);

    bool m_removeTempFile = false;
    std::unique_ptr<VFile> m_tempFile;
};

} // namespace Dom
} // namespace VZelJS
