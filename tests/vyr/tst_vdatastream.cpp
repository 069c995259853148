// VDataStream: the bytes of every encoded type, reading them back, and the
// reads of damaged input (truncation, odd string lengths, counts above the
// data) with their start values and the sticky status.

#include "vyr/core/vbuffer.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vurl.h"
#include "vyr/network/vdatastream.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

// Checks a binary stream against fixed byte strings in both directions, then against input that
// ends early or announces more than it holds. Functions ending in _data fill a table, and the test
// with the same stem fetches its columns, so column names and types must agree on both sides.
// Codec hides the type of a value, which lets one table mix integers, texts, lists and URLs.
// Expected bytes are written as hexadecimal text with blanks between fields, and hex() drops the
// blanks before decoding. WideRecord counts its reads in a static member that outlives a row, so
// listCounts() resets it before each use.
VByteArray hex(const char *text)
{
    VByteArray digits(text);
    digits.replace(" ", "");
    return VByteArray::fromHex(digits);
}

// Holds a value only inside the two closures, so a table column of this one type can carry a value
// of any streamable type.
struct Codec
{
    std::function<void(VDataStream &)> write;
    // Reads one value and tells whether it equals the written one.
    std::function<bool(VDataStream &)> readBack;
};

// Both closures capture a copy of the value, because the argument is usually a temporary that is
// gone when the test runs the row. T is fixed here, so readBack extracts exactly the type that was
// written.
template<class T> Codec codec(const T &value)
{
    return Codec{[value](VDataStream &s) { s << value; },
                 [value](VDataStream &s) {
                     T read{};
                     s >> read;
                     // A failed read could leave a T that happens to equal the value, such as 0 or
                     // false, so the status counts as well.
                     return read == value && s.status() == VDataStream::Ok;
                 }};
}

// Encodes into a fresh buffer and returns its bytes. The byte order has to be set before the
// write, since it affects the bytes as they go out.
VByteArray written(const Codec &c, VDataStream::ByteOrder order = VDataStream::BigEndian)
{
    VBuffer buffer;
    buffer.open(VIODevice::WriteOnly);
    VDataStream stream(&buffer);
    stream.setByteOrder(order);
    c.write(stream);
    return buffer.data();
}

// A record that takes far more memory than its four bytes on the wire,
// counting the reads of it.
struct WideRecord
{
    vint32 value = 0;
    // Brings the record to 256 bytes in memory against 4 in the data, so reserving by an unchecked
    // count would cost 64 times the input.
    char padding[252] = {};
    static inline int reads = 0;
};

VDataStream &operator>>(VDataStream &stream, WideRecord &record)
{
    // Counted before the extraction, so the attempt that runs out of data is included.
    ++WideRecord::reads;
    return stream >> record.value;
}

} // namespace

class tst_VDataStream : public VObject
{
    V_OBJECT(tst_VDataStream, VObject)

    void encoding_data()
    {
        VTest::addColumn<Codec>("value");
        VTest::addColumn<VByteArray>("bytes");
        VTest::newRow("bool true") << codec(true) << hex("01");
        VTest::newRow("bool false") << codec(false) << hex("00");
        VTest::newRow("int8 -1") << codec(vint8(-1)) << hex("ff");
        VTest::newRow("uint8 128") << codec(vuint8(128)) << hex("80");
        VTest::newRow("int16 -2") << codec(vint16(-2)) << hex("fffe");
        VTest::newRow("uint16 0x1234") << codec(vuint16(0x1234)) << hex("1234");
        VTest::newRow("int32 1") << codec(vint32(1)) << hex("00000001");
        VTest::newRow("int32 -1") << codec(vint32(-1)) << hex("ffffffff");
        VTest::newRow("uint32") << codec(vuint32(0xdeadbeef)) << hex("deadbeef");
        VTest::newRow("int64") << codec(vint64(0x0102030405060708)) << hex("0102030405060708");
        VTest::newRow("int64 min") << codec(vint64(INT64_MIN)) << hex("8000000000000000");
        VTest::newRow("uint64 max") << codec(vuint64(UINT64_MAX)) << hex("ffffffffffffffff");
        VTest::newRow("float 1") << codec(1.0f) << hex("3f800000");
        VTest::newRow("float -2.5") << codec(-2.5f) << hex("c0200000");
        VTest::newRow("double 1.5") << codec(1.5) << hex("3ff8000000000000");
        VTest::newRow("bytes") << codec(VByteArray("ab")) << hex("00000002 6162");
        VTest::newRow("bytes empty") << codec(VByteArray("")) << hex("00000000");
        // A null array is marked by the length ffffffff, while an empty one has the length 0 and
        // no bytes after it.
        VTest::newRow("bytes null") << codec(VByteArray()) << hex("ffffffff");
        // The length of a string counts bytes, not characters: two UTF-16 units give 4.
        VTest::newRow("string") << codec(VString("Az")) << hex("00000004 0041 007a");
        VTest::newRow("string latin")
            << codec(VString::fromUtf8("\xc3\xa9")) << hex("00000002 00e9");
        // One character outside the 16-bit range becomes a surrogate pair, d83d and de00, and so
        // also has the length 4.
        VTest::newRow("string surrogates")
            << codec(VString::fromUtf8("\xf0\x9f\x98\x80")) << hex("00000004 d83d de00");
        VTest::newRow("string empty") << codec(VString("")) << hex("00000000");
        VTest::newRow("string null") << codec(VString()) << hex("ffffffff");
        // The leading 2 is the number of elements; each element then brings its own length in
        // bytes.
        VTest::newRow("string list") << codec(VStringList{VString("a"), VString("b")})
                                     << hex("00000002 00000002 0061 00000002 0062");
        VTest::newRow("float list")
            << codec(VList<float>{1.0f, 0.5f}) << hex("00000002 3f800000 3f000000");
        VTest::newRow("int list empty") << codec(VList<vint32>()) << hex("00000000");
        VTest::newRow("url") << codec(VUrl(VString("file:///x")))
                             << hex("00000012 0066 0069 006c 0065 003a 002f 002f 002f 0078");
        // The URL goes out as a string in its encoded form: the blank becomes %20, which makes 14
        // units and a length of 28, or 1c.
        VTest::newRow("url with space") << codec(VUrl(VString("http://h/a b")))
                                        << hex("0000001c 0068 0074 0074 0070 003a 002f 002f 0068 "
                                               "002f 0061 0025 0032 0030 0062");
    }
    void encoding()
    {
        VFETCH(Codec, value);
        VFETCH(VByteArray, bytes);
        VCOMPARE(written(value).toHex(), bytes.toHex());
        // Decoding starts from the expected bytes rather than from the output above, so an error
        // made alike in writing and reading cannot cancel itself out.
        VBuffer buffer;
        buffer.setData(bytes);
        buffer.open(VIODevice::ReadOnly);
        VDataStream stream(&buffer);
        VVERIFY(value.readBack(stream));
        // Nothing may be left over; a decoder that stopped short could still have produced an
        // equal value.
        VVERIFY(stream.atEnd());
    }

    void littleEndian()
    {
        VCOMPARE(written(codec(vint32(1)), VDataStream::LittleEndian).toHex(),
                 hex("01000000").toHex());
        // The order applies to the length and to each 16-bit unit: 2 becomes 02000000 and 0041
        // becomes 4100.
        VCOMPARE(written(codec(VString("A")), VDataStream::LittleEndian).toHex(),
                 hex("02000000 4100").toHex());
    }

    // Damaged input: every failure leaves the stream at its end, scalars at
    // their start values, texts null and lists empty.
    void damaged_data()
    {
        VTest::addColumn<VByteArray>("bytes");
        VTest::addColumn<int>("kind");
        VTest::addColumn<int>("status");
        // kind: 0 int32 (start -1), 1 string, 2 byte array, 3 string list,
        // 4 int32 list, 5 bool (start true)
        VTest::newRow("int32 from 2 bytes") << hex("0000") << 0 << int(VDataStream::ReadPastEnd);
        VTest::newRow("int32 from nothing") << VByteArray() << 0 << int(VDataStream::ReadPastEnd);
        VTest::newRow("bool from nothing") << VByteArray() << 5 << int(VDataStream::ReadPastEnd);
        // Three bytes are present, but they cannot be split into 16-bit units, so the error is
        // corrupt data and not a short read.
        VTest::newRow("odd string length")
            << hex("00000003 004100") << 1 << int(VDataStream::ReadCorruptData);
        VTest::newRow("string longer than data")
            << hex("00000010 0041") << 1 << int(VDataStream::ReadPastEnd);
        // 7ffffffe is even, so it passes the check for odd lengths and must fail on the missing
        // data instead.
        VTest::newRow("string of 2 GiB")
            << hex("7ffffffe 0041") << 1 << int(VDataStream::ReadPastEnd);
        VTest::newRow("string length cut") << hex("0000") << 1 << int(VDataStream::ReadPastEnd);
        VTest::newRow("bytes longer than data")
            << hex("00000005 6162") << 2 << int(VDataStream::ReadPastEnd);
        // fffffffe is the largest length that is not the null marker ffffffff, so it has to be
        // treated as a real length.
        VTest::newRow("bytes of 4 GiB minus 2")
            << hex("fffffffe 61") << 2 << int(VDataStream::ReadPastEnd);
        VTest::newRow("list count above data")
            << hex("7fffffff 00000000") << 3 << int(VDataStream::ReadPastEnd);
        // The first element "a" is complete and the length of the second lacks a byte. The list
        // must still come out empty, without the element already read.
        VTest::newRow("list element cut")
            << hex("00000002 00000002 0061 000000") << 3 << int(VDataStream::ReadPastEnd);
        // Three elements need 12 bytes and only 8 follow.
        VTest::newRow("int list count above data")
            << hex("00000003 00000001 00000002") << 4 << int(VDataStream::ReadPastEnd);
    }
    void damaged()
    {
        VFETCH(VByteArray, bytes);
        VFETCH(int, kind);
        VFETCH(int, status);
        VBuffer buffer;
        buffer.setData(bytes);
        buffer.open(VIODevice::ReadOnly);
        VDataStream stream(&buffer);
        // The targets start with values that differ from a default one, so an untouched scalar and
        // a cleared text or list can be told from a target that was merely default-constructed.
        switch (kind) {
        case 0: {
            vint32 value = -1;
            stream >> value;
            VCOMPARE(value, -1);
            break;
        }
        case 1: {
            VString value("start");
            stream >> value;
            VVERIFY(value.isNull());
            break;
        }
        case 2: {
            VByteArray value("start");
            stream >> value;
            VVERIFY(value.isNull());
            break;
        }
        case 3: {
            VStringList value{VString("start")};
            stream >> value;
            VVERIFY(value.isEmpty());
            break;
        }
        case 4: {
            VList<vint32> value{7};
            stream >> value;
            VVERIFY(value.isEmpty());
            break;
        }
        case 5: {
            // Starts as true because a false result could not be told from a reset to the default.
            bool value = true;
            stream >> value;
            VCOMPARE(value, true);
            break;
        }
        }
        VCOMPARE(int(stream.status()), status);
        VVERIFY(stream.atEnd());
    }

    // A list's count is checked against the bytes left before any element
    // is read, and the room reserved for it is no more than those bytes
    // take: a count that lies costs neither reads nor memory.
    void listCounts_data()
    {
        VTest::addColumn<vuint32>("count");
        VTest::addColumn<int>("bytes"); // after the count, each record 4 of them
        VTest::addColumn<int>("status");
        VTest::addColumn<int>("reads");
        VTest::addColumn<int>("records");
        VTest::newRow("count the bytes hold") << vuint32(3) << 12 << int(VDataStream::Ok) << 3 << 3;
        VTest::newRow("count above the bytes")
            << vuint32(1000) << 10 << int(VDataStream::ReadPastEnd) << 0 << 0;
        // The bytes left, 64, are far below the count, so the reader must give up before the first
        // record.
        VTest::newRow("count of 4 Gi")
            << vuint32(0xFFFFFFFE) << 64 << int(VDataStream::ReadPastEnd) << 0 << 0;
        // The count passes the first check, as 4096 elements could fit in 4096 bytes at one byte
        // each. At four bytes each the data ends after 1024 records; attempt 1025 fails and the
        // list is emptied.
        VTest::newRow("a byte per record, not four")
            << vuint32(4096) << 4096 << int(VDataStream::ReadPastEnd) << 1025 << 0;
    }
    void listCounts()
    {
        VFETCH(vuint32, count);
        VFETCH(int, bytes);
        VFETCH(int, status);
        VFETCH(int, reads);
        VFETCH(int, records);
        VByteArray data(4, '\0');
        // Writes the count in big-endian order, the default of the stream: 1000 gives 00 00 03 e8,
        // with 1000 >> 8 = 3 in the third byte and 232 in the last.
        for (int i = 0; i < 4; ++i)
            data[i] = char(count >> (24 - 8 * i) & 0xFF);
        data += VByteArray(bytes, '\x01');
        VBuffer buffer;
        buffer.setData(data);
        buffer.open(VIODevice::ReadOnly);
        VDataStream stream(&buffer);
        VList<WideRecord> list;
        WideRecord::reads = 0;
        stream >> list;
        VCOMPARE(int(stream.status()), status);
        VCOMPARE(WideRecord::reads, reads);
        VCOMPARE(list.size(), vsizetype(records));
        // The room reserved before the reads: within what the bytes take;
        // what the records read add grows it on the way.
        VVERIFY2(list.capacity() < vsizetype(std::max(count, 1u)) || list.size() == count,
                 std::to_string(list.capacity()).c_str());
        // With the data used up, no room may be reserved, whatever count is asked for.
        VCOMPARE(stream.reservableCount(count, vint64(sizeof(WideRecord))), vsizetype(0));
    }

    // After a failure no read changes its target until the status is reset.
    void stickyStatus()
    {
        VBuffer buffer;
        buffer.setData(hex("00000001 00000002 00000003"));
        buffer.open(VIODevice::ReadOnly);
        VDataStream stream(&buffer);
        vint32 a = 0, b = -1, c = -1;
        stream >> a;
        VCOMPARE(a, 1);
        stream.setStatus(VDataStream::ReadCorruptData);
        stream >> b;
        // The skipped read also consumes nothing: after the reset below, b receives the 2 that was
        // next in the data.
        VCOMPARE(b, -1);
        VList<vint32> list{5};
        stream >> list;
        // A list is cleared even when the stream had already failed, unlike a scalar, which keeps
        // its value.
        VVERIFY(list.isEmpty());
        // The first error stays; a later one does not replace it.
        stream.setStatus(VDataStream::ReadPastEnd);
        VCOMPARE(int(stream.status()), int(VDataStream::ReadCorruptData));
        stream.resetStatus();
        stream >> b >> c;
        VCOMPARE(b, 2);
        VCOMPARE(c, 3);
        VCOMPARE(int(stream.status()), int(VDataStream::Ok));
    }

    void writeFailures()
    {
        VBuffer readOnly;
        readOnly.open(VIODevice::ReadOnly);
        VDataStream stream(&readOnly);
        stream << vint32(1);
        VCOMPARE(int(stream.status()), int(VDataStream::WriteFailed));
        VDataStream noDevice;
        // A stream without a device counts as being at its end, and writing to it fails instead of
        // crashing.
        VVERIFY(noDevice.atEnd());
        noDevice << VString("x");
        VCOMPARE(int(noDevice.status()), int(VDataStream::WriteFailed));
    }

    void versionKept()
    {
        VDataStream stream;
        VCOMPARE(int(stream.byteOrder()), int(VDataStream::BigEndian));
        // The version is stored and returned even though the stream has no device.
        stream.setVersion(23);
        VCOMPARE(stream.version(), 23);
    }

    V_META_BEGIN
    V_SLOT(encoding_data)
    V_SLOT(encoding)
    V_SLOT(littleEndian)
    V_SLOT(damaged_data)
    V_SLOT(damaged)
    V_SLOT(listCounts_data)
    V_SLOT(listCounts)
    V_SLOT(stickyStatus)
    V_SLOT(writeFailures)
    V_SLOT(versionKept)
    V_META_END
};

VTEST_MAIN(tst_VDataStream)
