#pragma once

// The value records of the language server's analysis and the position
// conversions they rest on. Offsets, lengths, rows and columns count UTF-16
// code units; rows and columns are 0-based, the source locations' lines and
// columns 1-based.
//
// Line breaks: a line feed ends a line; a carriage return followed by a line
// feed is a character of its line and the line feed ends it; any other
// carriage return ends a line by itself.
//
//   Location l = Location::from(path, code, 2, 1, 2);   // line 2, column 1
//   Usages u({l}, {});                                   // sorted

#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljssourcelocation.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include <compare>
#include <optional>
#include <utility>
#include <vector>

namespace VZelLSUtils {

// The end of a location: 0-based row and column.
struct RowAndColumn
{
    int row = 0;
    int column = 0;
    friend bool operator==(const RowAndColumn &, const RowAndColumn &) = default;
};

// The offset of a 0-based position. A column past its line gives the offset
// of the line's break, a row past the text the length (or the offset of a
// final break); negative values count as 0. The empty text gives 0.
vsizetype textOffsetFrom(const VString &text, int row, int column);
// The 0-based position of an offset. An offset at or past the end gives the
// column of the last character (one less than the column after it), never
// less than 0.
RowAndColumn textRowAndColumnFrom(const VString &text, vsizetype offset);

class Location
{
public:
    Location() = default;
    Location(const VString &filename, const VZelJS::SourceLocation &sourceLocation,
             RowAndColumn end)
        : m_filename(filename), m_sourceLocation(sourceLocation), m_end(end)
    {}

    // The end is the exact position of offset + length in `code`: a location
    // that reaches the end of the text ends after its last character.
    static Location from(const VString &fileName, const VZelJS::SourceLocation &sourceLocation,
                         const VString &code);
    // From a 1-based start line and character.
    static Location from(const VString &fileName, const VString &code, vsizetype startLine,
                         vsizetype startCharacter, vsizetype length);
    // The end computed from the text of the document `fileName` in the
    // environment of `someItem`; nothing when the DOM holds no such document.
    static std::optional<Location> tryFrom(const VString &fileName,
                                           const VZelJS::SourceLocation &sourceLocation,
                                           const VZelJS::Dom::DomItem &someItem);

    const VString &filename() const { return m_filename; }
    const VZelJS::SourceLocation &sourceLocation() const { return m_sourceLocation; }
    RowAndColumn end() const { return m_end; }

    // By file name, start offset, end offset; rows and lines take no part.
    friend bool operator<(const Location &a, const Location &b);
    friend bool operator==(const Location &a, const Location &b);

private:
    VString m_filename;
    VZelJS::SourceLocation m_sourceLocation;
    RowAndColumn m_end;
};

struct Edit
{
    Location location;
    VString replacement;

    static Edit from(const VString &fileName, const VString &code, vsizetype startLine,
                     vsizetype startCharacter, vsizetype length, const VString &newName);

    friend bool operator<(const Edit &a, const Edit &b);
    friend bool operator==(const Edit &a, const Edit &b);
};

struct FileRename
{
    VString oldFilename;
    VString newFilename;

    friend std::strong_ordering compareThreeWay(const FileRename &a, const FileRename &b);
    friend std::strong_ordering operator<=>(const FileRename &a, const FileRename &b)
    {
        return compareThreeWay(a, b);
    }
    friend bool operator==(const FileRename &a, const FileRename &b)
    {
        return compareThreeWay(a, b) == std::strong_ordering::equal;
    }
};

class Usages
{
public:
    Usages() = default;
    // Stores both lists and sorts them.
    Usages(const VList<Location> &usagesInFile, const VList<VString> &usagesInFilename);

    // Appends unless an equal location is present; does not sort.
    void appendUsage(const Location &location);
    // Appends unless the name is present; does not sort.
    void appendFilenameUsage(const VString &filename);
    void sort();
    bool isEmpty() const { return m_usagesInFile.isEmpty() && m_usagesInFilename.isEmpty(); }

    const VList<Location> &usagesInFile() const { return m_usagesInFile; }
    const VList<VString> &usagesInFilename() const { return m_usagesInFilename; }

    // Both lists equal element by element, in order.
    friend bool comparesEqual(const Usages &a, const Usages &b);
    friend bool operator==(const Usages &a, const Usages &b) { return comparesEqual(a, b); }

private:
    VList<Location> m_usagesInFile;
    VList<VString> m_usagesInFilename;
    // Records the place of `location`; false when it was recorded already.
    bool addPlace(const Location &location);
    // The places of the locations in m_usagesInFile, file by file.
    std::vector<std::pair<VString, VSet<vuint64>>> m_places;
};

class RenameUsages
{
public:
    RenameUsages() = default;
    // Stores both lists and sorts them.
    RenameUsages(const VList<Edit> &renameInFile, const VList<FileRename> &renameInFilename);

    const VList<Edit> &renameInFile() const { return m_renameInFile; }
    const VList<FileRename> &renameInFilename() const { return m_renameInFilename; }

    friend bool comparesEqual(const RenameUsages &a, const RenameUsages &b);
    friend bool operator==(const RenameUsages &a, const RenameUsages &b)
    {
        return comparesEqual(a, b);
    }

private:
    VList<Edit> m_renameInFile;
    VList<FileRename> m_renameInFilename;
};

// What an identifier is.
enum IdentifierType : vuint8 {
    UnknownIdentifier = 0,
    JavaScriptIdentifier = 1,
    PropertyIdentifier = 2,
    PropertyChangedSignalIdentifier = 3,
    PropertyChangedHandlerIdentifier = 4,
    SignalIdentifier = 5,
    SignalHandlerIdentifier = 6,
    MethodIdentifier = 7,
    FunctionExpressionIdentifier = 8,
    ObjectIdIdentifier = 9,
    SingletonIdentifier = 10,
    EnumerationIdentifier = 11,
    EnumerationValueIdentifier = 12,
    AttachedTypeIdentifier = 13,
    GroupedPropertyIdentifier = 14,
    ComponentIdentifier = 15,
    ModuleQualifierIdentifier = 16,
};

// ResolveOwnerType: a member resolves to the scope that defines it;
// ResolveActualType: to its own type.
enum ResolveOptions { ResolveOwnerType = 0, ResolveActualType = 1 };

// What an item means: its name (absent for values without one, such as the
// result of a call), the scope the resolution yields and the identifier kind.
struct ExpressionType
{
    std::optional<VString> name;
    VZelJSScope::ConstPtr semanticScope;
    IdentifierType type = UnknownIdentifier;
};

// What a name is in one scope: the name of the thing found (a property,
// signal or method, possibly not the name asked for) and its kind.
struct SignalOrProperty
{
    VString name;
    IdentifierType type = UnknownIdentifier;
};

// An item under a position with its node of the file-location tree.
struct ItemLocation
{
    VZelJS::Dom::DomItem domItem;
    VZelJS::Dom::FileLocations::Tree fileLocation;
};

// Why a request was refused.
struct RequestError
{
    int code = 0;
    VString message;
};

} // namespace VZelLSUtils
