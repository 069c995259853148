#pragma once

// Reading a file that a user names: a document, a type description, a
// module-definition file, a list of files. It follows the framework's rule
// for files from outside (VRegularFile): only a regular file is read (links
// are followed first), a named pipe, a device, a socket or a folder is
// refused before anything is read from it, and so is a file larger than
// maxReadFileSize (also one that grows past it while it is read). Nothing
// blocks waiting for a writer and no read takes more memory than the limit.
//
//   VByteArray bytes;
//   FileReadFailure failure;
//   if (!readRegularFile(path, &bytes, &failure))
//       report(failure.code, failure.text);

#include "vyr/core/vbytearray.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vregularfile.h"
#include "vyr/core/vstring.h"

namespace VZelJS {
namespace Dom {

// The most bytes read of one file: 128 MiB, far above any real document.
inline constexpr vint64 maxReadFileSize = VRegularFile::defaultMaximumSize;

// Why a file was not read: the file error code (VFile::FileError) and the
// system's or our own text.
using FileReadFailure = VRegularFile::Failure;

// Reads the whole of the regular file at `path` into `bytes`; false with
// `failure` filled when it is no regular file, cannot be opened or read, or
// holds more than `maxSize` bytes.
bool readRegularFile(const VString &path, VByteArray *bytes, FileReadFailure *failure,
                     vint64 maxSize = maxReadFileSize);

// The offset of the first byte that does not start a well-formed UTF-8
// sequence (overlong forms, surrogates, values past U+10FFFF and cut
// sequences are ill-formed), or -1 when all of `bytes` is well-formed.
vsizetype firstInvalidUtf8Offset(const VByteArray &bytes);

} // namespace Dom
} // namespace VZelJS
