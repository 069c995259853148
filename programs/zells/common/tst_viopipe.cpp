// VIOPipe and VPipeEndPoint: bytes cross from one end to the other, the
// reading end is told inside the write, the open modes of the two ends
// match, and an end without a remote end fails its writes.

#include "viopipe.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vobject.h"
#include "vyr/test/vsignalspy.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <memory>

class TestVIOPipe : public VObject
{
    V_OBJECT(TestVIOPipe, VObject)

private:
    void bytesCrossBothWays();
    void openModes_data();
    void openModes();
    void readerIsToldInsideTheWrite();
    void emptyWrite();
    void writeWithoutRemoteEnd();

    V_META_BEGIN
    V_SLOT(bytesCrossBothWays)
    V_SLOT(openModes_data)
    V_SLOT(openModes)
    V_SLOT(readerIsToldInsideTheWrite)
    V_SLOT(emptyWrite)
    V_SLOT(writeWithoutRemoteEnd)
    V_META_END
};

// What one end writes the other reads, in order, each byte once.
void TestVIOPipe::bytesCrossBothWays()
{
    VIOPipe pipe;
    VVERIFY(pipe.open(VIODevice::ReadWrite));
    VVERIFY(pipe.end1()->isSequential());
    VCOMPARE(pipe.end2()->write("hello "), vint64(6));
    VCOMPARE(pipe.end2()->write(VByteArray("world")), vint64(5));
    VCOMPARE(pipe.end1()->bytesAvailable(), vint64(11));
    VCOMPARE(pipe.end2()->bytesAvailable(), vint64(0));
    VCOMPARE(pipe.end1()->read(4), VByteArray("hell"));
    VCOMPARE(pipe.end1()->bytesAvailable(), vint64(7));
    VCOMPARE(pipe.end1()->readAll(), VByteArray("o world"));
    VCOMPARE(pipe.end1()->readAll(), VByteArray());

    VCOMPARE(pipe.end1()->write("back"), vint64(4));
    VCOMPARE(pipe.end2()->readAll(), VByteArray("back"));
}

void TestVIOPipe::openModes_data()
{
    VTest::addColumn<int>("mode");
    VTest::addColumn<int>("mode1");
    VTest::addColumn<int>("mode2");
    VTest::newRow("read-write") << int(VIODevice::ReadWrite) << int(VIODevice::ReadWrite)
                                << int(VIODevice::ReadWrite);
    VTest::newRow("read-only") << int(VIODevice::ReadOnly) << int(VIODevice::ReadOnly)
                               << int(VIODevice::WriteOnly);
    VTest::newRow("write-only, text") << int(VIODevice::WriteOnly | VIODevice::Text)
                                      << int(VIODevice::WriteOnly | VIODevice::Text)
                                      << int(VIODevice::ReadOnly | VIODevice::Text);
}

// The second end opens in the matching mode: one direction is swapped, every
// other flag kept.
void TestVIOPipe::openModes()
{
    VFETCH(int, mode);
    VFETCH(int, mode1);
    VFETCH(int, mode2);
    VIOPipe pipe;
    VVERIFY(pipe.open(VIODevice::OpenMode(VIODevice::OpenModeFlag(mode))));
    VCOMPARE(int(pipe.end1()->openMode()), mode1);
    VCOMPARE(int(pipe.end2()->openMode()), mode2);
}

// A slot connected to the reading end runs inside the write and already sees
// the bytes; the writing end reports the count written.
void TestVIOPipe::readerIsToldInsideTheWrite()
{
    VIOPipe pipe;
    VVERIFY(pipe.open(VIODevice::ReadWrite));
    VSignalSpy written(pipe.end2(), &VIODevice::bytesWritten);
    VByteArray seen;
    VObject::connect(pipe.end1(), &VIODevice::readyRead, pipe.end1(),
                     [&]() { seen += pipe.end1()->readAll(); });
    pipe.end2()->write("ping");
    VCOMPARE(seen, VByteArray("ping"));
    VCOMPARE(written.count(), 1);
    VCOMPARE(written.value<vint64>(0, 0), vint64(4));
}

// Writing nothing emits nothing.
void TestVIOPipe::emptyWrite()
{
    VIOPipe pipe;
    VVERIFY(pipe.open(VIODevice::ReadWrite));
    VSignalSpy written(pipe.end2(), &VIODevice::bytesWritten);
    VSignalSpy readyRead(pipe.end1(), &VIODevice::readyRead);
    VCOMPARE(pipe.end2()->write(VByteArray()), vint64(0));
    VCOMPARE(written.count(), 0);
    VCOMPARE(readyRead.count(), 0);
}

// An end never linked, or whose remote end was destroyed, fails every write.
void TestVIOPipe::writeWithoutRemoteEnd()
{
    VPipeEndPoint alone;
    VVERIFY(alone.open(VIODevice::ReadWrite));
    VCOMPARE(alone.write("x"), vint64(-1));

    VPipeEndPoint survivor;
    VVERIFY(survivor.open(VIODevice::ReadWrite));
    {
        VPipeEndPoint remote;
        survivor.setRemoteEndPoint(&remote);
        VCOMPARE(survivor.write("y"), vint64(1));
    }
    VCOMPARE(survivor.write("z"), vint64(-1));
}

VTEST_MAIN(TestVIOPipe)
