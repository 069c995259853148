#pragma once

// VZelToolingSettings: the INI settings of one tool of the Zel tool set.
//
// A tool named N reads ".N.ini": search(path) looks for it in the folder of
// `path` and in each parent folder, then for ".N.ini" and "N.ini" in the
// user's generic configuration location. The object keeps the keys its owner
// declared with addOption (with their defaults); its values are those
// defaults overlaid with every key of the settings file that serves the path
// searched last, or the defaults alone when no file serves it.
//
//   VZelToolingSettings settings(u"zells"_s);
//   settings.addOption(u"buildDir"_s, VString(u""_s));
//   if (settings.search(documentPath))
//       dirs = settings.valueAsAbsolutePathList(u"buildDir"_s, settings.currentSettingsFile());
//
// - Every folder a search walks through is remembered with the settings file
//   that serves it (or with none); a later search that reaches a remembered
//   folder stops there. The cache only grows: a settings file created in a
//   folder remembered without one is not seen by this object.
// - Values read from a file are texts; keys of a section "s" are seen as
//   "s/key". Each file is read once and its keys kept by its path, so
//   documents of several projects take turns without reading again, and
//   edits to a file read already are not picked up (a file found gone is
//   forgotten: it is read again when it is back).
// - No lock: one object serves one thread at a time.

#include "vyr/core/vhash.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vvariant.h"

class VZelToolingSettings
{
public:
    explicit VZelToolingSettings(const VString &toolName);

    // The absolute path of the settings file whose values are current; empty
    // before the first one and after a search that found none.
    VString currentSettingsFile() const { return m_currentSettingsFile; }

    // Declares `name` with its default, replacing any stored value (one read
    // from a file included). An invalid default declares nothing.
    void addOption(const VString &name, const VVariant &defaultValue);

    // Finds and reads the settings file that serves `path` (a file or a
    // folder, absolute or relative to the working folder). False when none
    // was found; the values are the declared defaults then.
    bool search(const VString &path);
    // Reads the settings file at `settingsFilePath` and makes its values
    // current; false, with nothing changed, when there is no file at that
    // path.
    bool read(const VString &settingsFilePath);

    // The stored value, invalid when `name` has none.
    VVariant value(const VString &name) const;
    // Whether `name` has a value whose text is not empty (a value without a
    // text form counts as set).
    bool isSet(const VString &name) const;
    // The value's text split at every ':', empty parts kept (an absent or
    // empty value gives one empty text).
    VStringList valueAsStringList(const VString &name) const;
    // valueAsStringList with relative entries resolved against the folder of
    // `baseFilePath`.
    VStringList valueAsAbsolutePathList(const VString &name, const VString &baseFilePath) const;
    // Replaces each relative entry of `paths` by the clean path of the entry
    // inside the folder that holds `filePath`; absolute entries stay.
    static void resolveRelativeImportPaths(const VString &filePath, VStringList &paths);

    // Writes every stored value to ".N.ini" in the working folder (a null
    // value as an empty text). False, with a warning, when writing failed.
    bool writeDefaults() const;

private:
    // Makes the values of the file at `absolutePath` (read at its first use)
    // current.
    bool readFile(const VString &absolutePath);
    // Makes the declared defaults alone current.
    void useDefaults();
    void remember(const VStringList &folders, const VString &settingsFile);

    VString m_toolName;
    VString m_currentSettingsFile;
    VHash<VString, VString> m_folderCache;                 // folder -> serving file, empty: none
    VHash<VString, VHash<VString, VVariant>> m_fileValues; // file -> its keys
    VHash<VString, VVariant> m_defaults;
    VHash<VString, VVariant> m_values; // the defaults, overlaid by the current file
};
