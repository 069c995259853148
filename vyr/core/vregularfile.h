#pragma once

// VRegularFile: reading a file that comes from outside the program (a user's
// folder, a checked-out repository, a path on a command line). Such a folder
// can hold anything, so only a regular file is read (links are followed
// first): a named pipe, a device, a socket or a folder is refused before
// anything is read from it, and so is a file larger than the cap (also one
// that grows past it while it is read). The file is opened without waiting
// (a named pipe would wait for a writer) and told by what was opened, so a
// file swapped for a pipe in between cannot block. No read takes more memory
// than the cap. A name starting with ':' is a file compiled into the program.
//
//   VByteArray bytes;
//   VRegularFile::Failure failure;
//   if (!VRegularFile::read(path, &bytes, &failure))
//       warn(VRegularFile::message(path, failure)); // "<path>: Not a regular file"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vstring.h"

class VRegularFile
{
public:
    // The most bytes read of one file unless a reader asks for less:
    // 128 MiB, far above any real document.
    static constexpr vint64 defaultMaximumSize = vint64(128) << 20;

    // Why a file was not read: the file error code (VFile::FileError) and
    // the system's or our own text.
    struct Failure
    {
        int code = 0;
        VString text;
    };

    // Reads the whole of the regular file at `path` into `bytes`; false with
    // `failure` filled (when given) when it is no regular file, cannot be
    // opened or read, or holds more than `maxSize` bytes.
    static bool read(const VString &path, VByteArray *bytes, Failure *failure = nullptr,
                     vint64 maxSize = defaultMaximumSize);
    // The same, decoded from UTF-8 (invalid bytes read as U+FFFD).
    static bool readText(const VString &path, VString *text, Failure *failure = nullptr,
                         vint64 maxSize = defaultMaximumSize);

    // "<path>: <failure's text>", the form every reader reports a failure in.
    static VString message(const VString &path, const Failure &failure);
};
