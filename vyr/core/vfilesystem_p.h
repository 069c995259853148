#pragma once

// Helpers shared by the file and folder classes (not part of the interface).

#include "vyr/core/vdir.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <string>

namespace VyrPrivate {

// The path as the system takes it (UTF-8).
std::string nativePath(const VString &path);
// The system's text for an errno value.
VString systemErrorText(int errnum);
// Whether the path names a compiled-in resource (":..." ).
inline bool isResourcePath(const VString &path)
{
    return !path.isEmpty() && path.at(0) == VChar(u':');
}
// The template with its last "XXXXXX" replaced by random letters and digits;
// without one, `separator` (when not null) and six of them are appended.
// A relative template is made absolute in the current folder.
VString fillTemplate(const VString &templatePath, const char *separator);
// The program's name, for default templates ("vyr" when unknown).
VString programName();
// Renames from -> to, failing with EEXIST when `to` exists (file or folder).
// Returns 0 or the errno value.
int renameNoReplace(const std::string &from, const std::string &to);

// The folder-listing helpers (defined with VDir).
// `dir` + "/" + `name` (no doubled separator).
VString joinPath(const VString &dir, const VString &name);
// "." or "..".
bool isDotEntry(const VString &name);
// Whether a wildcard of the list matches the whole name.
bool matchesAny(const VStringList &filters, const VString &name, bool caseSensitive);
// Whether a folder entry passes the listing filters (see VDir).
bool accepted(const VFileInfo &info, const VString &name, const VStringList &nameFilters,
              VDir::Filters filters);

} // namespace VyrPrivate
