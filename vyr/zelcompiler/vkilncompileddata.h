#pragma once

// VKiln::CompiledData: the binary compilation unit of one document.
//
// A unit is one contiguous, 4-byte aligned, little-endian block: a header
// (Unit), the function offset table, the function records, the string offset
// table and the strings. Every offset is counted from the unit's first byte,
// so a unit can be copied, written to disk and read back as it is:
//
//     const VKiln::CompiledData::Unit *unit = compilationUnit.unitData();
//     const Function *f = unit->functionAt(0);   // unit + functionOffsetTable()[0]
//     VString name = unit->stringAt(f->nameIndex);
//
// A CompilationUnit owns the block (shared: copies share one block) and is
// read-only after it is made; reading it from several threads is safe.

#include "vyr/core/vbytearray.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vstring.h"

#include <memory>
#include <vector>

namespace VKiln::CompiledData {

// A 32-bit unsigned number stored little-endian whatever the host.
struct LEUInt32
{
    vuint32 raw = 0;

    vuint32 value() const noexcept
    {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return __builtin_bswap32(raw);
#else
        return raw;
#endif
    }
    operator vuint32() const noexcept
    {
        return value();
    }
    static LEUInt32 from(vuint32 v) noexcept
    {
        LEUInt32 n;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        n.raw = __builtin_bswap32(v);
#else
        n.raw = v;
#endif
        return n;
    }
};
static_assert(sizeof(LEUInt32) == 4);

// One JavaScript function of the document: a method or the script of a
// binding, in the order of the unit's function table.
struct Function
{
    LEUInt32 nameIndex; // the method's or the bound property's name
    LEUInt32 line;      // where the function's text starts
    LEUInt32 column;
    LEUInt32 objectIndex;   // the object (in document pre-order) it belongs to
    LEUInt32 relativeIndex; // its index among that object's functions
    LEUInt32 kind;          // Kind
    enum Kind : vuint32 { Method = 0, Binding = 1, SignalHandler = 2 };
};
static_assert(sizeof(Function) == 24);

struct Unit
{
    static constexpr vuint32 Magic = 0x55434b56; // "VKCU"
    static constexpr vuint32 CurrentVersion = 1;

    LEUInt32 magic;
    LEUInt32 version;
    LEUInt32 unitSize;
    LEUInt32 functionTableSize;
    LEUInt32 offsetToFunctionTable;
    LEUInt32 stringTableSize;
    LEUInt32 offsetToStringTable;
    LEUInt32 sourceFileIndex;
    LEUInt32 finalUrlIndex;
    LEUInt32 reserved;

    // The function table: one offset (from the unit's start) per function.
    const LEUInt32 *functionOffsetTable() const noexcept
    {
        return reinterpret_cast<const LEUInt32 *>(reinterpret_cast<const char *>(this) +
                                                  offsetToFunctionTable.value());
    }
    const Function *functionAt(vuint32 index) const noexcept;
    // The string at `index` of the string table; empty past its end.
    VString stringAt(vuint32 index) const;

    // Checks that a block of `size` bytes is a well-formed unit: header,
    // tables and every record inside the block. Reading a unit from outside
    // (a file) goes through this first.
    static bool verify(const char *data, vsizetype size, VString *error);
};
static_assert(sizeof(Unit) == 40);

// The owner of a unit's block.
class CompilationUnit
{
public:
    CompilationUnit() = default;
    // Takes the words of a block made by the compiler.
    explicit CompilationUnit(std::vector<vuint32> words);
    // A copy of `size` bytes that verify() accepts; an empty unit (with
    // `error` set) otherwise.
    static CompilationUnit fromBytes(const char *data, vsizetype size, VString *error);

    // Null when there is no unit.
    const Unit *unitData() const noexcept;
    vsizetype size() const noexcept;
    VByteArray bytes() const;

    VString stringAt(vuint32 index) const;
    vuint32 functionCount() const noexcept;

private:
    // Words, so that the block is aligned for its records.
    std::shared_ptr<const std::vector<vuint32>> m_words;
};

// What a save function receives: the unit, ready to be written.
class SaveableUnitPointer
{
public:
    explicit SaveableUnitPointer(const CompilationUnit *unit) : m_unit(unit) {}

    const Unit *data() const noexcept { return m_unit ? m_unit->unitData() : nullptr; }
    vsizetype size() const noexcept { return m_unit ? m_unit->size() : 0; }
    // Writes the block to `fileName` (through a temporary file renamed over
    // it); false with `errorString` set when it cannot.
    bool saveToDisk(const VString &fileName, VString *errorString) const;

private:
    const CompilationUnit *m_unit;
};

} // namespace VKiln::CompiledData
