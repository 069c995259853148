/*
 * Reads, checks and saves a compilation unit held as one block of 32-bit words. Bytes from outside
 * enter through fromBytes(), which copies them only after Unit::verify() accepts them; the
 * accessors then follow the stored offsets directly. Saving writes the same block unchanged, so a
 * saved unit can be read back through fromBytes().
 */
#include "vyr/zelcompiler/vkilncompileddata.h"

#include "vyr/core/vstringliteral.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Vyr::StringLiterals;

namespace VKiln::CompiledData {

namespace {

vuint32 readWord(const char *data, vsizetype offset)
{
    // Copying the bytes lets verify() read from a buffer of any alignment. The caller must ensure
    // that four bytes are there.
    LEUInt32 word;
    std::memcpy(&word.raw, data + offset, 4);
    return word.value();
}

} // namespace

const Function *Unit::functionAt(vuint32 index) const noexcept
{
    // Only the index is checked here, and the stored offset is followed as it stands. The returned
    // pointer points into the block, so it must not outlive the last owner of that block.
    if (index >= functionTableSize.value())
        return nullptr;
    return reinterpret_cast<const Function *>(reinterpret_cast<const char *>(this) +
                                              functionOffsetTable()[index].value());
}

VString Unit::stringAt(vuint32 index) const
{
    if (index >= stringTableSize.value())
        return VString();
    const char *base = reinterpret_cast<const char *>(this);
    const auto *offsets = reinterpret_cast<const LEUInt32 *>(base + offsetToStringTable.value());
    const char *record = base + offsets[index].value();
    // A string record is a length word, counted in UTF-16 units, followed by the units themselves
    // from byte 4 on.
    const vuint32 length = reinterpret_cast<const LEUInt32 *>(record)->value();
    std::u16string text(length, u'\0');
    char16_t *out = text.data();
    for (vuint32 i = 0; i < length; ++i) {
        char16_t unit;
        std::memcpy(&unit, record + 4 + 2 * i, 2);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        unit = char16_t(__builtin_bswap16(unit));
#endif
        out[i] = unit;
    }
    return VString(text.data(), vsizetype(length));
}

bool Unit::verify(const char *data, vsizetype size, VString *error)
{
    const auto fail = [error](const VString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!data || size < vsizetype(sizeof(Unit)))
        return fail(u"The compilation unit is shorter than its header"_s);
    if (readWord(data, 0) != Magic)
        return fail(u"The data is no compilation unit"_s);
    if (readWord(data, 4) != CurrentVersion)
        return fail(u"The compilation unit has an unknown version"_s);
    // Whole words are required because fromBytes() allocates size / 4 words but copies size bytes:
    // 42 bytes would get room for only 40.
    if (readWord(data, 8) != vuint64(size) || size % 4 != 0)
        return fail(u"The compilation unit's size does not match its data"_s);
    // A table of `count` words at `offset`, each the offset of a record of
    // at least `minimum` bytes; every offset and record aligned and inside.
    const auto tableFits = [&](vuint32 count, vuint32 offset, vuint32 minimum) {
        // The sum is done in 64 bits because a count of 0x40000000 times 4 would wrap to 0 in 32
        // bits and seem to fit. This test must come before the loop, which reads the table's
        // entries.
        if (offset % 4 != 0 || offset < sizeof(Unit) ||
            vuint64(offset) + 4ull * count > vuint64(size))
            return false;
        for (vuint32 i = 0; i < count; ++i) {
            const vuint32 record = readWord(data, offset + 4 * vsizetype(i));
            if (record % 4 != 0 || record < sizeof(Unit) ||
                vuint64(record) + minimum > vuint64(size))
                return false;
        }
        return true;
    };
    const vuint32 functions = readWord(data, 12);
    const vuint32 strings = readWord(data, 20);
    if (!tableFits(functions, readWord(data, 16), sizeof(Function)))
        return fail(u"The compilation unit's function table lies outside its data"_s);
    if (!tableFits(strings, readWord(data, 24), 4))
        return fail(u"The compilation unit's string table lies outside its data"_s);
    const vuint32 stringTable = readWord(data, 24);
    for (vuint32 i = 0; i < strings; ++i) {
        const vuint32 record = readWord(data, stringTable + 4 * vsizetype(i));
        // tableFits() has already shown that the length word lies inside the data, so it can be
        // read here. A record at 100 with length 5 needs 100 + 4 + 10 = 114 bytes.
        if (vuint64(record) + 4 + 2ull * readWord(data, record) > vuint64(size))
            return fail(u"A string of the compilation unit lies outside its data"_s);
    }
    const vuint32 functionTable = readWord(data, 16);
    for (vuint32 i = 0; i < functions; ++i) {
        const vuint32 record = readWord(data, functionTable + 4 * vsizetype(i));
        // The first word of a function record is its nameIndex, which must be below the string
        // count.
        if (readWord(data, record) >= strings)
            return fail(u"A function of the compilation unit names no string"_s);
    }
    // These are the source file and final URL indexes. A unit without strings always fails here,
    // since no index is below 0.
    if (readWord(data, 28) >= strings || readWord(data, 32) >= strings)
        return fail(u"The compilation unit's file names are no strings"_s);
    return true;
}

// The words are taken over without a verify() call, so the caller must supply a well-formed block.
// Copies of this object share the vector and never change it.
CompilationUnit::CompilationUnit(std::vector<vuint32> words)
    : m_words(std::make_shared<const std::vector<vuint32>>(std::move(words)))
{}

CompilationUnit CompilationUnit::fromBytes(const char *data, vsizetype size, VString *error)
{
    if (!Unit::verify(data, size, error))
        return CompilationUnit();
    std::vector<vuint32> words(size_t(size / 4));
    std::memcpy(words.data(), data, size_t(size));
    return CompilationUnit(std::move(words));
}

const Unit *CompilationUnit::unitData() const noexcept
{
    // A block shorter than the header counts as no unit, so stringAt() and functionCount() fall
    // back to their empty results.
    if (!m_words || m_words->size() * 4 < sizeof(Unit))
        return nullptr;
    return reinterpret_cast<const Unit *>(m_words->data());
}

vsizetype CompilationUnit::size() const noexcept
{
    return m_words ? vsizetype(m_words->size() * 4) : 0;
}

VByteArray CompilationUnit::bytes() const
{
    if (!m_words)
        return VByteArray();
    return VByteArray(reinterpret_cast<const char *>(m_words->data()), size());
}

VString CompilationUnit::stringAt(vuint32 index) const
{
    const Unit *unit = unitData();
    return unit ? unit->stringAt(index) : VString();
}

vuint32 CompilationUnit::functionCount() const noexcept
{
    const Unit *unit = unitData();
    return unit ? unit->functionTableSize.value() : 0;
}

bool SaveableUnitPointer::saveToDisk(const VString &fileName, VString *errorString) const
{
    const auto fail = [errorString](const VString &text) {
        if (errorString)
            *errorString = text;
        return false;
    };
    if (!data())
        return fail(u"There is no compilation unit to save"_s);
    const std::string target = fileName.toStdString();
    // The data goes to a second file first, so a failed write leaves an existing target as it was.
    const std::string temporary = target + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data()), std::streamsize(size()));
        // Closing flushes the buffered data, so the stream is tested only afterwards; a write that
        // fails during the flush would otherwise be missed.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return fail(u"Cannot write "_s + fileName);
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, target, code);
    if (code) {
        // The failure is already decided, so the removal may overwrite the code.
        std::filesystem::remove(temporary, code);
        return fail(u"Cannot write "_s + fileName);
    }
    return true;
}

} // namespace VKiln::CompiledData
