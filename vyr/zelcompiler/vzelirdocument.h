#pragma once

// ZelIR::Document: the intermediate form of one compiled Zel document.
//
// vCompileZelFile() (vzeljscompiler.h) fills it: the parsed program, the
// objects in document pre-order with their functions and bindings, the
// string table and the JavaScript compilation unit. Objects are the
// document's Zel objects and also its grouped ("font { ... }",
// "anchors.left") and attached ("Keys.enabled") property blocks, one per
// object and name, exactly as the import visitor builds scopes for them, so
// that an object's function indices are those of its scope:
//  - relative: an object's methods and script bindings in source order are
//    its functions 0..n-1;
//  - absolute: the unit's function table lists the objects in pre-order,
//    each object's functions in relative order
//    (runtimeFunctionIndices[relative] is the absolute index).
//
// The functions, bindings and absolute indices of all objects are kept in
// three flat tables of the document, object after object; an object holds
// the run of each table that is its own (Document::functionsOf() and the
// like read it). The string table's texts lie one after the other in one
// block of code units. A document is then a handful of blocks however many
// objects and texts it has.
//
// The document owns the syntax tree `program` points into; the caller owns
// the document. One thread fills it; afterwards it is read-only.
//
//     ZelIR::Document document(path, path, false);
//     VZelJSCompileError error;
//     if (vCompileZelFile(document, path, noop, nullptr, &error))
//         for (const ZelIR::Object &object : document.objects)
//             use(document.bindingsOf(object));

#include "vyr/core/vhash.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringview.h"
#include "vyr/zelcompiler/vkilncompileddata.h"

#include <memory>
#include <span>
#include <vector>

namespace VZelJS {
class Engine;
namespace AST {
class UiProgram;
}
} // namespace VZelJS

namespace ZelIR {

class DocumentWriter;

struct Location
{
    vuint32 line = 0;
    vuint32 column = 0;
    friend bool operator==(const Location &, const Location &) = default;
};

// A method of an object (signals have no function).
struct Function
{
    int nameIndex = 0;
    int index = -1; // relative
    Location location;
};

struct Binding
{
    enum Type {
        Type_Invalid = 0,
        Type_Boolean,
        Type_Number,
        Type_String,
        Type_Null,
        Type_Script,
        Type_Object,
        Type_Interceptor,
        Type_ValueSource,
        Type_AttachedProperty,
        Type_GroupProperty,
    };

    int propertyNameIndex = 0;
    Type type = Type_Invalid;
    // Type_Script: the relative function index of the script. Type_Object,
    // Type_Interceptor, Type_ValueSource, Type_AttachedProperty and
    // Type_GroupProperty: the index of the bound object in `objects`.
    // Type_String: the string's index. Otherwise 0.
    int value = 0;
    double number = 0;
    bool boolean = false;
    Location location;
};

// A run of one of the document's flat tables: `count` entries from `first`.
struct Range
{
    int first = 0;
    int count = 0;
    friend bool operator==(const Range &, const Range &) = default;
};

struct Object
{
    enum Kind { ZelObject = 0, GroupedProperty = 1, AttachedProperty = 2 };

    Kind kind = ZelObject;
    // The written type ("Item", "VB.Rectangle") of an object; the property
    // or attaching type name ("font", "Keys") of a block.
    int typeNameIndex = 0;
    int idIndex = 0;                  // 0: no id
    int inlineComponentNameIndex = 0; // the root object of an inline component
    Location location;
    Range functions;              // in Document::functions
    Range bindings;               // in Document::bindings, in source order
    Range runtimeFunctionIndices; // in Document::runtimeFunctionIndices
};

class Document
{
public:
    Document(const VString &fileName, const VString &finalUrl, bool debugMode);
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    VString fileName;
    VString finalUrl;
    bool debugMode = false;

    // The parsed document (null before a successful compile). It lives as
    // long as the document.
    VZelJS::AST::UiProgram *program = nullptr;

    VList<Object> objects;
    // The objects' functions, bindings and absolute function indices, the
    // entries of one object after those of the object before it.
    VList<Function> functions;
    VList<Binding> bindings;
    VList<int> runtimeFunctionIndices;
    VKiln::CompiledData::CompilationUnit javaScriptCompilationUnit;

    // The entries of `object` (one of `objects`) in the flat tables.
    std::span<const Function> functionsOf(const Object &object) const;
    std::span<const Binding> bindingsOf(const Object &object) const;
    std::span<const int> runtimeFunctionIndicesOf(const Object &object) const;

    // Appends `object` with its entries, which are appended to the flat
    // tables (its ranges are set here); returns its index.
    int appendObject(Object object, std::span<const Function> objectFunctions,
                     std::span<const Binding> objectBindings,
                     std::span<const int> objectRuntimeFunctionIndices);

    // The string table: index 0 is the empty text. stringView() reads a
    // text in place (valid until the table changes); strings() copies the
    // table out.
    int registerString(const VString &text);
    VString stringAt(int index) const;
    VStringView stringView(int index) const;
    int stringCount() const { return int(m_stringEnds.size()); }
    VList<VString> strings() const;

    // Forgets everything a compile filled (vCompileZelFile starts with it).
    void clear();

    // The engine owning the syntax tree; set by the compiler.
    void setEngine(std::unique_ptr<VZelJS::Engine> engine);

private:
    friend class DocumentWriter;

    std::unique_ptr<VZelJS::Engine> m_engine;
    // The texts' code units one after the other; text i ends where
    // m_stringEnds[i] says and starts where text i - 1 ends.
    std::vector<char16_t> m_stringUnits;
    std::vector<vsizetype> m_stringEnds;
    // The index of each text; made from the table on the first
    // registerString() after the compiler set the table whole.
    VHash<VString, int> m_stringIndices;
    bool m_stringIndicesStale = false;
};

// The compiler's access: it interns the texts itself and hands over the
// table whole, as the units and ends Document keeps.
class DocumentWriter
{
public:
    static void setStrings(Document &document, std::vector<char16_t> units,
                           std::vector<vsizetype> ends);
};

} // namespace ZelIR
