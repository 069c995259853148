#pragma once

// VSettings: keys and values kept in an INI file.
//
//   VSettings settings(path, VSettings::IniFormat);
//   settings.value("IndentWidth").toInt();
//   settings.beginGroup("build"); settings.setValue("dir", "/tmp/b"); settings.endGroup();
//   settings.sync(); // writes when something changed (the destructor does too)
//
// - A key is a path of segments joined by "/" ("group/sub/key"); keys are
//   case-sensitive. Keys of the general section (under "[General]" or before
//   any section header) have no group; a key "k" under "[a/b]" is "a/b/k".
// - Values read from the file are texts (VVariant holding VString); a value
//   in double quotes is read without them, with the escapes \" \\ \n \r \t
//   and \xHH. Values set with setValue are kept as given and written as text:
//   booleans as "true"/"false", numbers in decimal, texts as they are, in
//   double quotes when they would not read back otherwise.
// - Characters of keys and group names that the file format gives a meaning
//   to ("=", "[", "]", ";", "#", "%", "\", quotes, controls, edge blanks) are
//   written as %XX escapes of their UTF-8 bytes and decoded when read; any
//   other text, "<SLASH>" for instance, is read literally. A group of its own
//   named "General" is written "[%General]".
// - Comments are lines that start with ";" or "#". A broken line is skipped
//   and reading goes on; status() then reports FormatError.
// - No locking: one object serves one thread.

#include "vyr/core/vmetaenum.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vvariant.h"

#include <memory>

class VSettings
{
public:
#define VYR_SETTINGS_STATUS(X) X(NoError, 0) X(AccessError, 1) X(FormatError, 2)
    V_ENUM_IN_CLASS(Status, VYR_SETTINGS_STATUS)
#undef VYR_SETTINGS_STATUS

    enum Format { IniFormat = 1 };

    explicit VSettings(const VString &fileName, Format format = IniFormat);
    // Writes pending changes.
    ~VSettings();
    VSettings(const VSettings &) = delete;
    VSettings &operator=(const VSettings &) = delete;

    VString fileName() const;
    Format format() const
    {
        return IniFormat;
    }
    // NoError, or the first problem met while reading or writing since the
    // last successful write (which clears it).
    Status status() const;
    // Whether sync() can write the file.
    bool isWritable() const;

    // Writes the keys to the file when they changed since the last read or
    // write. The file is replaced as a whole (through a temporary file).
    void sync();

    void beginGroup(const VString &prefix);
    void endGroup();
    // The current group ("a/b"), empty at the top.
    VString group() const;

    // Keys below the current group, relative to it, in sorted order.
    VStringList allKeys() const;
    // Keys directly in the current group.
    VStringList childKeys() const;
    // Groups directly below the current group.
    VStringList childGroups() const;

    bool contains(const VString &key) const;
    VVariant value(const VString &key, const VVariant &defaultValue = VVariant()) const;
    void setValue(const VString &key, const VVariant &value);
    // Removes the key and every key below it; an empty key removes the whole
    // current group.
    void remove(const VString &key);
    // Removes every key.
    void clear();

private:
    struct Data;
    std::unique_ptr<Data> d;
};
