#pragma once

// Removing what a test made. A test removes a file or folder it made only
// through removeMadeFolder, naming the folder it made for itself (a
// VTemporaryDir's path, say) and what inside it goes: a path that is empty
// (which would name the working folder), relative, or outside that folder is
// refused, so a member left unset by a test that ended early removes nothing.
//
//     VTemporaryDir own;
//     const VString artefacts = own.filePath(u"artefacts"_s);
//     ...
//     VVERIFY(VTest::removeMadeFolder(own.path(), artefacts));

#include "vyr/core/vstring.h"

namespace VTest {

// Removes `path` with everything in it (a link goes, its target stays) when
// `madeFolder` and `path` are absolute and `path` is `madeFolder` or lies
// inside it, both taken after "." and ".." are resolved; true when it is gone
// (also when it was not there). Refused: false, and a warning naming both.
bool removeMadeFolder(const VString &madeFolder, const VString &path);

} // namespace VTest
