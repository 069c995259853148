#pragma once

// Files the compiler-library tests write into their temporary folders.

#include "vyr/core/vdir.h"
#include "vyr/core/vstring.h"

#include <fstream>
#include <string>

// Writes `content` to `path` as is, making the folders on the way.
inline void write(const VString &path, const std::string &content)
{
    VDir().mkpath(path.left(path.lastIndexOf(u'/')));
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << content;
}
