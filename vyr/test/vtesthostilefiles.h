#pragma once

// What a checked-out folder may hold where a reader expects a file: a link
// to a device, a named pipe, a socket, a folder, a file over the read cap,
// a dangling link. A reader's test makes each at the path it reads and runs
// the read under a time-out of its own, so a reader that blocks fails its
// row at once instead of hanging the whole test.
//
//   void read_data() { VTest::addHostileFileRows(); } // columns "kind", "reason"
//   ...
//   VFETCH(VTest::HostileFile, kind);
//   VVERIFY(VTest::makeHostileFile(kind, path));
//   VVERIFY(VTest::endsWithin(5000, [&] { ok = reader.read(path); }, path));

#include "vyr/core/vglobal.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"

#include <functional>

namespace VTest {

enum class HostileFile { LinkToDevice, NamedPipe, Socket, Folder, OverCap, DanglingLink };

// One row of a reader's table: its name, the kind, and the text the
// framework's bounded reading gives for it.
struct HostileFileRow
{
    const char *name;
    HostileFile kind;
    const char *reason;
};

// Every kind, with the reasons of a cap of 128 MiB.
VList<HostileFileRow> hostileFileRows();

// Adds the columns "kind" (HostileFile) and "reason" (VString) and a row of
// each kind: the table of a reader whose test needs nothing else.
void addHostileFileRows();

// Makes `path` (which must not exist) into `kind`; an over-cap file is
// sparse, `cap` + 1 bytes long. False when the system refuses.
bool makeHostileFile(HostileFile kind, const VString &path, vint64 cap = vint64(128) << 20);

// Runs `work` on a thread of its own and tells whether it ended within
// msecs. A work still blocked then in opening the named pipe at `pipePath`
// is set free by opening the pipe for writing, and is waited for, so the
// call returns (false) either way.
bool endsWithin(int msecs, const std::function<void()> &work, const VString &pipePath = {});

} // namespace VTest
