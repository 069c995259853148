// Diagnostics: levels from message types, the printed and CBOR forms, the
// ordering of messages and group lists, the message registry, the error
// handlers, and fatal messages, which end the process (run in a child).

#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"

#include "vyr/core/vcborarray.h"
#include "vyr/core/vcbormap.h"
#include "vyr/core/vcborvalue.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include "zeldomlocatedfile.h"
#include "zeldomtesthelpers.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace VZelJS::Dom;
using VZelJS::DiagnosticMessage;
using VZelJS::SourceLocation;
using namespace Vyr::Literals;

namespace {

// The list is built on the first call and kept for the life of the process. Callers get a copy,
// which prints as [Dom][Parsing].
ErrorGroups domParsing()
{
    static const ErrorGroups groups{ErrorGroup("Dom"), ErrorGroup("Parsing")};
    return groups;
}

// A single short group, so that expected texts need only the prefix [G].
ErrorGroups testGroups()
{
    static const ErrorGroups groups{ErrorGroup("G")};
    return groups;
}

// The defaults describe a child that did not run: when the pipe can't be made, runInChild returns
// them, and a test that expects a signal then fails instead of passing by accident.
struct ChildOutcome
{
    bool signaled = false;
    int signal = 0;
    int exitCode = -1;
    std::string standardError;
};

// Runs f in a child process with the default message handler and collects its
// standard error and how it ended.
template<class F> ChildOutcome runInChild(F f)
{
    // fork copies the stdio buffers as well. Text still waiting in them could be written a second
    // time by the child, and for standard error even land in the captured output.
    std::fflush(stdout);
    std::fflush(stderr);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // From here on, whatever the child writes to descriptor 2 goes into the pipe. The original
        // write end can then be closed, because descriptor 2 keeps the pipe open.
        dup2(fds[1], 2);
        close(fds[1]);
        // The child is expected to abort, so the core size limit is set to zero to keep each run
        // from leaving a core file.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // The child also inherits the message handler installed in the parent. It is removed so
        // that messages reach standard error in their plain form.
        vInstallMessageHandler(nullptr);
        f();
        // Reached only if f returns. _exit skips the exit handlers and stdio buffers copied from
        // the parent, and a normal exit leaves signaled false, which the caller reports as a
        // failure.
        _exit(0); // the process should have ended before
    }
    // The parent must drop its own write end before reading. While it is open, read would not see
    // the end of the data after the child has died, and the loop below would block.
    close(fds[1]);
    ChildOutcome outcome;
    char buffer[4096];
    ssize_t n;
    // Reading goes on until the pipe closes and comes before waitpid. Waiting first could hang
    // both processes once a child had filled the pipe. The buffer has no terminator, so n gives
    // the length to append.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        outcome.standardError.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    // This reaps the child and yields the status. The signal number and the exit code each have a
    // meaning for only one way of ending, so the one that doesn't apply gets 0 or -1.
    waitpid(pid, &status, 0);
    outcome.signaled = WIFSIGNALED(status);
    outcome.signal = outcome.signaled ? WTERMSIG(status) : 0;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// Builds a warning in group G with an empty path, so that two messages differ only in id, text,
// location or file. A null id, written {} by the callers, gives an empty id. Otherwise the id is
// only viewed, so it has to outlive the message; the callers pass literals.
ErrorMessage message(const char *id, const VString &text, SourceLocation location,
                     const VString &file = VString())
{
    return ErrorMessage(text, testGroups(), ErrorLevel::Warning, Path(), file, location,
                        id ? VLatin1StringView(id) : VLatin1StringView());
}

} // namespace

// A slot whose name ends in _data fills the table for the slot of the same name without the
// suffix, which reads one row through VFETCH. Column names and types must match between the two.
// Message ids go into a registry reached through static functions, so each test registers ids of
// its own.
class TestZelDomErrorMessage : public VObject
{
    V_OBJECT(TestZelDomErrorMessage, VObject)

private:
    void levelFromMessageType_data();
    void levelFromMessageType();
    void printedForm_data();
    void printedForm();
    void fromDiagnostic();
    void setters();
    void withItem_data();
    void withItem();
    void cborForm();
    void groupLists();
    void compareOrder_data();
    void compareOrder();
    void compareIsStrictWeakOrder();
    void unregisteredId();
    void registerAndLoad();
    void doubleRegistration();
    void loadWithArguments();
    void visitWhileRegistering();
    void handlers();
    void defaultHandlerChannels_data();
    void defaultHandlerChannels();
    void fatalEndsProcess_data();
    void fatalEndsProcess();

    V_META_BEGIN
    V_SLOT(levelFromMessageType_data)
    V_SLOT(levelFromMessageType)
    V_SLOT(printedForm_data)
    V_SLOT(printedForm)
    V_SLOT(fromDiagnostic)
    V_SLOT(setters)
    V_SLOT(withItem_data)
    V_SLOT(withItem)
    V_SLOT(cborForm)
    V_SLOT(groupLists)
    V_SLOT(compareOrder_data)
    V_SLOT(compareOrder)
    V_SLOT(compareIsStrictWeakOrder)
    V_SLOT(unregisteredId)
    V_SLOT(registerAndLoad)
    V_SLOT(doubleRegistration)
    V_SLOT(loadWithArguments)
    V_SLOT(visitWhileRegistering)
    V_SLOT(handlers)
    V_SLOT(defaultHandlerChannels_data)
    V_SLOT(defaultHandlerChannels)
    V_SLOT(fatalEndsProcess_data)
    V_SLOT(fatalEndsProcess)
    V_META_END
};

void TestZelDomErrorMessage::levelFromMessageType_data()
{
    // The type is kept as a plain int because the last two rows, 7 and -1, are not among the named
    // message types. Both are expected to become Error and not Fatal, which would end the process.
    VTest::addColumn<int>("type");
    VTest::addColumn<ErrorLevel>("level");
    VTest::newRow("debug") << 0 << ErrorLevel::Debug;
    VTest::newRow("warning") << 1 << ErrorLevel::Warning;
    VTest::newRow("critical") << 2 << ErrorLevel::Error;
    VTest::newRow("fatal") << 3 << ErrorLevel::Fatal;
    VTest::newRow("info") << 4 << ErrorLevel::Info;
    VTest::newRow("7") << 7 << ErrorLevel::Error;
    VTest::newRow("-1") << -1 << ErrorLevel::Error;
}

void TestZelDomErrorMessage::levelFromMessageType()
{
    VFETCH(int, type);
    VFETCH(ErrorLevel, level);
    VCOMPARE(errorLevelFromVyrMsgType(static_cast<VyrMsgType>(type)), level);
}

void TestZelDomErrorMessage::printedForm_data()
{
    VTest::addColumn<VString>("file");
    VTest::addColumn<SourceLocation>("location");
    VTest::addColumn<ErrorGroups>("groups");
    VTest::addColumn<ErrorLevel>("level");
    VTest::addColumn<VString>("id"); // registered ids are static; kept alive below
    VTest::addColumn<VString>("path");
    VTest::addColumn<VString>("expected");

    // The rows share the text "boom" and show which parts of the prefix appear. SourceLocation
    // takes offset, length, start line and start column, so (7, 3, 2, 5) prints as 2:5.
    const SourceLocation none;
    const ErrorGroups noGroups;
    VTest::newRow("everything but a path")
        << u"f.zel"_s << SourceLocation(7, 3, 2, 5) << domParsing() << ErrorLevel::Error << u"x.y"_s
        << u""_s << u"f.zel:2:5: [Dom][Parsing] Error x.y: boom"_s;
    // The space before the level stays even when file, location and groups are all absent.
    VTest::newRow("bare") << u""_s << none << noGroups << ErrorLevel::Warning << u""_s << u""_s
                          << u" Warning: boom"_s;
    VTest::newRow("zero length hides line")
        << u""_s << SourceLocation(10, 0, 3, 4) << noGroups << ErrorLevel::Info << u""_s << u""_s
        << u" Info: boom"_s;
    // Without a location no space follows the file's colon, so the groups come directly after it.
    VTest::newRow("file without location")
        << u"f.zel"_s << none << domParsing() << ErrorLevel::Debug << u""_s << u""_s
        << u"f.zel:[Dom][Parsing] Debug: boom"_s;
    VTest::newRow("long path without file")
        << u""_s << none << noGroups << ErrorLevel::Warning << u""_s << u"$env.a.b.c.d"_s
        << u" Warning: boom for $env.a.b.c.d"_s;
    // With a file given, the five components of $env.a.b.c.d lose the first three and print as
    // .c.d. The row above has the same path without a file and keeps it whole.
    VTest::newRow("long path with file")
        << u"f.zel"_s << none << noGroups << ErrorLevel::Warning << u""_s << u"$env.a.b.c.d"_s
        << u"f.zel: Warning: boom for .c.d"_s;
    VTest::newRow("three components with file")
        << u"f.zel"_s << none << noGroups << ErrorLevel::Warning << u""_s << u"$env.a.b"_s
        << u"f.zel: Warning: boom for $env.a.b"_s;
    // Four components that don't begin with a root are printed in full, even with a file.
    VTest::newRow("relative path with file")
        << u"f.zel"_s << none << noGroups << ErrorLevel::Warning << u""_s << u".a.b.c.d"_s
        << u"f.zel: Warning: boom for .a.b.c.d"_s;
    // A value outside the named levels prints as an empty name, which leaves the space and the
    // colon side by side.
    VTest::newRow("unknown level") << u""_s << none << noGroups << static_cast<ErrorLevel>(7)
                                   << u""_s << u""_s << u" : boom"_s;
}

void TestZelDomErrorMessage::printedForm()
{
    VFETCH(VString, file);
    VFETCH(SourceLocation, location);
    VFETCH(ErrorGroups, groups);
    VFETCH(ErrorLevel, level);
    VFETCH(VString, id);
    VFETCH(VString, path);
    VFETCH(VString, expected);
    // The message holds only a view of its id, so these bytes need a named variable that lives
    // until the last comparison. An empty string gives an empty view, and no id is printed.
    const std::string idBytes = id.toStdString();
    ErrorMessage m(u"boom"_s, groups, level, Path::fromString(path), file, location,
                   VLatin1StringView(idBytes.data(), vsizetype(idBytes.size())));
    VCOMPARE(m.toString(), expected);
    // dump writes through a sink while toString returns a string; both must give the same text.
    VCOMPARE(dumperToString([&m](const Sink &s) { m.dump(s); }), expected);
}

void TestZelDomErrorMessage::fromDiagnostic()
{
    const DiagnosticMessage diagnostic(VtWarningMsg, SourceLocation(5, 2, 1, 6), u"oops"_s);
    // The diagnostic supplies type, location and text. Groups, path, file and id are not part of
    // it and are passed alongside.
    const ErrorMessage m(domParsing(), diagnostic, Path::fromField(u"a"), u"f.zel"_s,
                         VLatin1StringView("d.id"));
    VCOMPARE(m.message, u"oops"_s);
    VCOMPARE(m.level, ErrorLevel::Warning);
    VCOMPARE(m.location, SourceLocation(5, 2, 1, 6));
    VCOMPARE(m.errorId, VLatin1StringView("d.id"));
    VCOMPARE(m.toString(), u"f.zel:1:6: [Dom][Parsing] Warning d.id: oops for .a"_s);

    // The shorter call through the group list leaves path, file and id at their defaults; the
    // critical type becomes Error.
    const ErrorMessage viaGroups =
        domParsing().errorMessage(DiagnosticMessage(VtCriticalMsg, SourceLocation(), u"bad"_s));
    VCOMPARE(viaGroups.level, ErrorLevel::Error);
    VVERIFY(viaGroups.errorId.isEmpty());
    VCOMPARE(viaGroups.errorGroups, domParsing());
}

void TestZelDomErrorMessage::setters()
{
    ErrorMessage m = testGroups().info(u"t"_s);
    VCOMPARE(m.level, ErrorLevel::Info);
    // Each setter changes m itself and returns it, so the calls can be chained and the result read
    // from m afterwards.
    m.withErrorId(VLatin1StringView("s.id"))
        .withPath(Path::fromField(u"p"))
        .withFile(VStringView(u"file.js"))
        .withLocation(SourceLocation(1, 1, 9, 8));
    VCOMPARE(m.toString(), u"file.js:9:8: [G] Info s.id: t for .p"_s);
    m.withFile(u"other"_s);
    VCOMPARE(m.file, u"other"_s);
    // The level functions of a group list, with a text and with a dumper.
    VCOMPARE(testGroups().debug(u"a"_s).level, ErrorLevel::Debug);
    VCOMPARE(testGroups().warning(Dumper(u"w")).message, u"w"_s);
    // A dumper may write its text in several pieces; the message joins them in order, here "e" and
    // "2" to "e2".
    VCOMPARE(testGroups()
                 .error([](const Sink &s) {
                     s(u"e");
                     s(u"2");
                 })
                 .message,
             u"e2"_s);
    // The path is a single index, which prints in brackets without a leading dot.
    const ErrorMessage viaDumper =
        testGroups().errorMessage(Dumper(u"x"), ErrorLevel::Info, Path::fromIndex(1), u"f"_s);
    VCOMPARE(viaDumper.toString(), u"f:[G] Info: x for [1]"_s);
}

void TestZelDomErrorMessage::withItem_data()
{
    VTest::addColumn<DomItem>("item");
    VTest::addColumn<ErrorMessage>("message");
    VTest::addColumn<Path>("path");
    VTest::addColumn<VString>("file");
    VTest::addColumn<SourceLocation>("location");

    const Path filePath = Path::fromRoot(PathRoot::Env).withField(u"f");
    auto file = std::make_shared<ZelDomTest::LocatedFile>(filePath, u"/f.js"_s);
    // Only .x.y gets a node of its own with a region. Together with the brace on the root, this
    // gives the rows below an element with a known location, while a field such as z has none.
    const FileLocations::Tree y = FileLocations::ensure(file->tree, Path::fromString(u".x.y"_s));
    FileLocations::addRegion(y, IdentifierRegion, SourceLocation(10, 5, 2, 3));
    FileLocations::addRegion(file->tree, LeftBraceRegion, SourceLocation(0, 1, 1, 1));
    const DomItem fileItem = ZelDomTest::LocatedFile::itemOf(file);
    const DomItem yItem = fileItem.field(u"x").field(u"y");
    const ErrorMessage blank = testGroups().error(u"e"_s);
    const SourceLocation none;

    // The file's location spans both regions added above: the brace starts at offset 0 and the
    // identifier ends at 10 + 5 = 15, hence offset 0 and length 15.
    VTest::newRow("file") << fileItem << blank << filePath << u"/f.js"_s
                          << SourceLocation(0, 15, 1, 1);
    VTest::newRow("element") << yItem << blank << filePath.withField(u"x").withField(u"y")
                             << u"/f.js"_s << SourceLocation(10, 5, 2, 3);
    // The item z has a path and belongs to the file, so both are filled in, but with no node in
    // the tree the location stays empty.
    VTest::newRow("element without node")
        << fileItem.subDataItem(PathEls::Field(u"z"), VCborValue(1)) << blank
        << filePath.withField(u"z") << u"/f.js"_s << none;
    // What the message already carries wins over the item. The next rows do the same for file and
    // location. Each works on a copy of blank, since the setters change the object they are called
    // on.
    VTest::newRow("path kept") << yItem << ErrorMessage(blank).withPath(Path::fromField(u"o"))
                               << Path::fromField(u"o") << u"/f.js"_s
                               << SourceLocation(10, 5, 2, 3);
    VTest::newRow("file kept") << yItem << ErrorMessage(blank).withFile(u"g.js"_s)
                               << filePath.withField(u"x").withField(u"y") << u"g.js"_s
                               << SourceLocation(10, 5, 2, 3);
    VTest::newRow("location kept")
        << yItem << ErrorMessage(blank).withLocation(SourceLocation(1, 2, 3, 4))
        << filePath.withField(u"x").withField(u"y") << u"/f.js"_s << SourceLocation(1, 2, 3, 4);
    // A start line is enough for the location to count as set, even with offset, length and column
    // all 0.
    VTest::newRow("start line alone kept")
        << yItem << ErrorMessage(blank).withLocation(SourceLocation(0, 0, 5, 0))
        << filePath.withField(u"x").withField(u"y") << u"/f.js"_s << SourceLocation(0, 0, 5, 0);
    const Path free = Path::fromRoot(PathRoot::Env).withField(u"c");
    // This item has neither top nor owner. The path comes from the constant's own data, and there
    // is no file to take a name or a location from.
    VTest::newRow("constant without owner")
        << DomItem(ItemTop(), ItemOwner(), Path(), ConstantData(free, 1)) << blank << free
        << VString() << none;
    VTest::newRow("empty item") << DomItem() << blank << Path() << VString() << none;
}

void TestZelDomErrorMessage::withItem()
{
    VFETCH(DomItem, item);
    // Inside this function the fetched variable hides the helper function message.
    VFETCH(ErrorMessage, message);
    VFETCH(Path, path);
    VFETCH(VString, file);
    VFETCH(SourceLocation, location);
    ErrorMessage m = message;
    // withItem must return the message it was called on, as the other setters do, and not a
    // changed copy. The fetched original stays untouched for the comparisons at the end.
    VVERIFY(&m.withItem(item) == &m);
    VCOMPARE(m.path, path);
    VCOMPARE(m.file, file);
    VCOMPARE(m.location, location);
    // Nothing else changes.
    VCOMPARE(m.message, message.message);
    VCOMPARE(m.level, message.level);
    VCOMPARE(m.errorGroups, message.errorGroups);
}

void TestZelDomErrorMessage::cborForm()
{
    ErrorMessage m(u"text"_s, domParsing(), ErrorLevel::Info, Path(), u"f.zel"_s,
                   SourceLocation(3, 4, 1, 4), VLatin1StringView("c.id"));
    const VCborMap cbor = m.toCbor();
    VList<VString> keys;
    for (const VCborValue &k : cbor.keys())
        keys.append(k.toString());
    // The keys are compared as a list, so their order belongs to the checked form and not just
    // their presence.
    VCOMPARE(keys, VList<VString>({u"errorId"_s, u"message"_s, u"errorGroups"_s, u"level"_s,
                                   u"path"_s, u"file"_s, u"location"_s}));
    VCOMPARE(cbor.value(u"errorId"_s).toString(), u"c.id"_s);
    VCOMPARE(cbor.value(u"message"_s).toString(), u"text"_s);
    const VCborArray groups = cbor.value(u"errorGroups"_s).toArray();
    VCOMPARE(groups.size(), 2);
    VCOMPARE(groups.at(0).toString(), u"Dom"_s);
    VCOMPARE(groups.at(1).toString(), u"Parsing"_s);
    // The level is stored as a number, not as its printed name.
    VCOMPARE(cbor.value(u"level"_s).toInteger(), 4);
    // An empty path is still written, as an empty string. The type is checked as well as the text,
    // so that a null or another kind of value would not pass for it.
    VCOMPARE(cbor.value(u"path"_s).type(), VCborValue::String);
    VCOMPARE(cbor.value(u"path"_s).toString(), u""_s);
    VCOMPARE(cbor.value(u"file"_s).toString(), u"f.zel"_s);
    const VCborMap location = cbor.value(u"location"_s).toMap();
    VList<VString> locationKeys;
    for (const VCborValue &k : location.keys())
        locationKeys.append(k.toString());
    VCOMPARE(locationKeys,
             VList<VString>({u"offset"_s, u"length"_s, u"startLine"_s, u"startColumn"_s}));
    VCOMPARE(location.value(u"offset"_s).toInteger(), 3);
    VCOMPARE(location.value(u"length"_s).toInteger(), 4);
    VCOMPARE(location.value(u"startLine"_s).toInteger(), 1);
    VCOMPARE(location.value(u"startColumn"_s).toInteger(), 4);

    m.path = Path::fromString(u"$env.a[2]"_s);
    VCOMPARE(m.toCbor().value(u"path"_s).toString(), u"$env.a[2]"_s);
}

void TestZelDomErrorMessage::groupLists()
{
    const ErrorGroups a{ErrorGroup("A")};
    const ErrorGroups ab{ErrorGroup("A"), ErrorGroup("B")};
    const ErrorGroups b{ErrorGroup("B")};
    const ErrorGroups lower{ErrorGroup("a")};
    VVERIFY(ErrorGroups::cmp(a, ab) < 0);
    VVERIFY(ErrorGroups::cmp(ab, a) > 0);
    VVERIFY(ErrorGroups::cmp(a, b) < 0);
    VVERIFY(ErrorGroups::cmp(b, lower) < 0); // byte-wise: 'B' before 'a'
    // Two lists built separately from the same names are equal, so the comparison goes by the
    // names and not by identity.
    VCOMPARE(ErrorGroups::cmp(ab, ErrorGroups{ErrorGroup("A"), ErrorGroup("B")}), 0);
    VVERIFY(a < ab);
    VVERIFY(ab == ab);

    VCOMPARE(dumperToString([&ab](const Sink &s) { ab.dump(s); }), u"[A][B]"_s);
    VCOMPARE(dumperToString([&ab](const Sink &s) { ab.dumpId(s); }), u"[A][B]"_s);
    VCOMPARE(ab.toCbor().size(), 2);
    VCOMPARE(ab.toCbor().at(1).toString(), u"B"_s);
    VCOMPARE(ErrorGroup("Dom").groupId(), VLatin1StringView("Dom"));
    VCOMPARE(ErrorGroup("Dom").groupName(), u"Dom"_s);
    VCOMPARE(ErrorMessage::myErrors(), ErrorGroups{ErrorGroup("ErrorMessage")});
    VCOMPARE(Path::myErrors(), ErrorGroups{ErrorGroup("PathParsing")});
    auto ids = [](const ErrorGroups &g) {
        return dumperToString([&g](const Sink &s) { g.dumpId(s); });
    };
    VCOMPARE(ids(myVersioningErrors()), u"[Dom][Exports][Version]"_s);
    VCOMPARE(ids(readerParseErrors()), u"[Dom][ZeltypesFile][Parsing]"_s);
    VCOMPARE(ids(astParseErrors()), u"[Dom][ZelFile][Parsing]"_s);
    VCOMPARE(ids(domParsingErrors()), u"[Dom][Parsing]"_s);
    // One group "Dom", shared by the lists.
    VCOMPARE(static_cast<const void *>(astParseErrors().groups.at(0).groupId().data()),
             static_cast<const void *>(domErrorGroup().groupId().data()));
    // The casts to void pointers make this a comparison of addresses. Equal characters at
    // different places would not be enough to show that the group is shared.
    VCOMPARE(static_cast<const void *>(myVersioningErrors().groups.at(0).groupId().data()),
             static_cast<const void *>(domErrorGroup().groupId().data()));
}

void TestZelDomErrorMessage::compareOrder_data()
{
    VTest::addColumn<ErrorMessage>("first");
    VTest::addColumn<ErrorMessage>("second");
    VTest::addColumn<int>("expected"); // sign of compare(first, second)

    // One location is shared by the later rows, so that it can't decide their result.
    const SourceLocation loc(10, 2, 3, 4);
    // Unsigned fields far apart: a subtraction would give the wrong sign.
    VTest::newRow("offset far apart")
        << message({}, u"a"_s, SourceLocation(0, 1, 1, 1))
        << message({}, u"a"_s, SourceLocation(3000000000u, 1, 1, 1)) << -1;
    // As a 32-bit int, 4000000000 - 1 wraps to -294967297, which would put the later line first.
    VTest::newRow("start line far apart")
        << message({}, u"a"_s, SourceLocation(1, 1, 4000000000u, 1))
        << message({}, u"a"_s, SourceLocation(1, 1, 1, 1)) << 1;
    VTest::newRow("length far apart")
        << message({}, u"a"_s, SourceLocation(1, 0, 1, 1))
        << message({}, u"a"_s, SourceLocation(1, 3000000000u, 1, 1)) << -1;
    VTest::newRow("start column far apart")
        << message({}, u"a"_s, SourceLocation(1, 1, 1, 4294967295u))
        << message({}, u"a"_s, SourceLocation(1, 1, 1, 0)) << 1;
    VTest::newRow("offset before id") << message("b", u"a"_s, SourceLocation(1, 1, 1, 1))
                                      << message("a", u"a"_s, SourceLocation(2, 1, 1, 1)) << -1;
    // Equal ids that are not empty settle the result at once: text and file differ here, yet the
    // messages compare as 0 and so count as equal.
    VTest::newRow("same id ends comparison")
        << message("same.id", u"one text"_s, loc, u"f1"_s)
        << message("same.id", u"other text"_s, loc, u"f2"_s) << 0;
    VTest::newRow("id decides") << message("a.id", u"z"_s, loc) << message("b.id", u"a"_s, loc)
                                << -1;
    // An empty id sorts before a filled one, although the texts alone would give the opposite
    // order. Two empty ids decide nothing, and the comparison moves on to the text, as the next
    // row shows.
    VTest::newRow("empty id first") << message({}, u"z"_s, loc) << message("a", u"a"_s, loc) << -1;
    VTest::newRow("text") << message({}, u"B"_s, loc) << message({}, u"a"_s, loc) << -1;
    VTest::newRow("file") << message({}, u"t"_s, loc, u"b"_s) << message({}, u"t"_s, loc, u"a"_s)
                          << 1;
    VTest::newRow("path") << ErrorMessage(u"t"_s, testGroups(), ErrorLevel::Warning,
                                          Path::fromField(u"a"))
                          << ErrorMessage(u"t"_s, testGroups(), ErrorLevel::Warning,
                                          Path::fromIndex(0))
                          << -1;
    // Info comes after Warning, so this order does not follow severity.
    VTest::newRow("level") << ErrorMessage(u"t"_s, testGroups(), ErrorLevel::Info)
                           << ErrorMessage(u"t"_s, testGroups(), ErrorLevel::Warning) << 1;
    // The number of groups counts before their names: one group G sorts ahead of two groups
    // starting with Dom, although "Dom" precedes "G" by its letters.
    VTest::newRow("group count") << ErrorMessage(u"t"_s, testGroups())
                                 << ErrorMessage(u"t"_s, domParsing()) << -1;
    VTest::newRow("group names") << ErrorMessage(u"t"_s, ErrorGroups{ErrorGroup("B")})
                                 << ErrorMessage(u"t"_s, ErrorGroups{ErrorGroup("A")}) << 1;
    VTest::newRow("equal") << message({}, u"t"_s, loc) << message({}, u"t"_s, loc) << 0;
}

void TestZelDomErrorMessage::compareOrder()
{
    VFETCH(ErrorMessage, first);
    VFETCH(ErrorMessage, second);
    VFETCH(int, expected);
    // Only the sign of compare carries meaning, so its size is reduced to -1, 0 or 1 before
    // checking.
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    VCOMPARE(sign(compare(first, second)), expected);
    // Swapping the arguments must flip the sign, and the operators == and < must agree with
    // compare.
    VCOMPARE(sign(compare(second, first)), -expected);
    VCOMPARE(first == second, expected == 0);
    VCOMPARE(first < second, expected < 0);
}

void TestZelDomErrorMessage::compareIsStrictWeakOrder()
{
    // Messages spread over the whole unsigned range of every location field.
    const vuint32 values[] = {0u, 1u, 0x7fffffffu, 0x80000000u, 0xffffffffu};
    std::vector<ErrorMessage> messages;
    // Five values in two nested loops with two messages each give 50 messages. Some are
    // duplicates: v = w = 1 yields the location (1, 1, 1, 1) twice, so ties are covered too.
    for (vuint32 v : values) {
        for (vuint32 w : values) {
            messages.push_back(message({}, u"a"_s, SourceLocation(v, w, w, v)));
            messages.push_back(message({}, u"a"_s, SourceLocation(w, 1, v, 1)));
        }
    }
    int violations = 0;
    for (const ErrorMessage &a : messages) {
        // No message may sort before itself.
        if (a < a)
            ++violations;
        for (const ErrorMessage &b : messages) {
            const int ab = compare(a, b);
            const int ba = compare(b, a);
            // Both directions must agree: if a is before b, then b is after a, and a tie is a tie
            // either way.
            if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0))
                ++violations;
            for (const ErrorMessage &c : messages) {
                // If a is before b and b before c, then a must be before c. Wrapped differences of
                // unsigned values would break this for numbers spread so widely.
                if (ab < 0 && compare(b, c) < 0 && !(compare(a, c) < 0))
                    ++violations;
            }
        }
    }
    VCOMPARE(violations, 0);
    // std::sort has undefined behaviour when the ordering is not a strict weak one, so the
    // violations are checked first.
    std::sort(messages.begin(), messages.end());
    VVERIFY(std::is_sorted(messages.begin(), messages.end()));
    // Offset is the first field compared, so the smallest and the largest offsets end up at the
    // two ends.
    VCOMPARE(messages.front().location.offset, 0u);
    VCOMPARE(messages.back().location.offset, 0xffffffffu);
}

void TestZelDomErrorMessage::unregisteredId()
{
    ZelDomTest::DefaultHandlerCapture capture;
    // An unknown id doesn't fail the call. The result is an Error that names the id in its text
    // and has an empty errorId, and nothing is sent to the default handler.
    const ErrorMessage m = ErrorMessage::load("test.never.registered");
    VCOMPARE(m.level, ErrorLevel::Error);
    VCOMPARE(m.errorGroups, ErrorMessage::myErrors());
    VCOMPARE(m.message, u"Unregistered error test.never.registered"_s);
    VVERIFY(m.errorId.isEmpty());
    VCOMPARE(ErrorMessage::load(VLatin1StringView("a.b")).message, u"Unregistered error a.b"_s);
    VCOMPARE(capture.messages().size(), 0);
}

void TestZelDomErrorMessage::registerAndLoad()
{
    ZelDomTest::DefaultHandlerCapture capture;
    // msg stores the message as a template under the id and returns a view of that id for later
    // calls to load.
    const VLatin1StringView id =
        ErrorMessage::msg("test.load", domParsing().error(u"Loaded text"_s));
    VCOMPARE(id, VLatin1StringView("test.load"));
    const ErrorMessage m = ErrorMessage::load("test.load");
    VCOMPARE(m.errorId, id);
    // The id is referenced, not copied.
    VCOMPARE(static_cast<const void *>(m.errorId.data()), static_cast<const void *>(id.data()));
    VCOMPARE(m.level, ErrorLevel::Error);
    VCOMPARE(m.errorGroups, domParsing());
    VCOMPARE(m.message, u"Loaded text"_s);
    // Same id and same location already make two messages equal, so this line says nothing about
    // the text; that is checked separately above.
    VCOMPARE(ErrorMessage::load(VLatin1StringView("test.load")), m);
    VCOMPARE(capture.messages().size(), 0);

    // A template that carries another registered id, registered under a new id.
    const VLatin1StringView copyId = ErrorMessage::msg("test.load.copy", ErrorMessage(m));
    VCOMPARE(ErrorMessage::load(copyId).errorId, VLatin1StringView("test.load.copy"));
    VCOMPARE(ErrorMessage::load(copyId).message, u"Loaded text"_s);
    VCOMPARE(capture.messages().size(), 0);
}

void TestZelDomErrorMessage::doubleRegistration()
{
    ZelDomTest::DefaultHandlerCapture capture;
    ErrorMessage::msg("test.double", testGroups().warning(u"first"_s));
    VCOMPARE(capture.messages().size(), 0);
    // The second registration under the same id sends one warning to the default handler, quoting
    // the new message first and the old one second, both in printed form with their id. The new
    // message then replaces the old.
    ErrorMessage::msg("test.double", testGroups().warning(u"second"_s));
    VCOMPARE(capture.messages().size(), 1);
    const ErrorMessage &w = capture.messages().at(0);
    VCOMPARE(w.level, ErrorLevel::Warning);
    VCOMPARE(w.errorGroups, ErrorMessage::myErrors());
    VCOMPARE(w.message, u"Double registration of error test.double: ([G] Warning test.double: "
                        u"second) vs ([G] Warning test.double: first)"_s);
    VCOMPARE(ErrorMessage::load("test.double").message, u"second"_s);
}

void TestZelDomErrorMessage::loadWithArguments()
{
    ErrorMessage::msg("test.args", testGroups().error(u"%1 and %2"_s));
    // Both arguments are filled in together. One after the other, %1 would first give "%2 and %2"
    // and then "x and x"; here the inserted "%2" stays as it is.
    const ErrorMessage filled = ErrorMessage::load("test.args", u"%2"_s, VLatin1StringView("x"));
    VCOMPARE(filled.message, u"%2 and x"_s);
    VCOMPARE(filled.errorId, VLatin1StringView("test.args"));
    // Loading fills a copy; the registered template keeps its placeholders for the next call.
    VCOMPARE(ErrorMessage::load("test.args").message, u"%1 and %2"_s);
    ErrorMessage::msg("test.arg", testGroups().error(u"value %1"_s));
    VCOMPARE(ErrorMessage::load(VLatin1StringView("test.arg"), 42).message, u"value 42"_s);
}

void TestZelDomErrorMessage::visitWhileRegistering()
{
    ErrorMessage::msg("test.visit.old", testGroups().warning(u"old"_s));
    int oldSeen = 0;
    int newSeen = 0;
    int total = 0;
    bool registered = false;
    ZelDomTest::DefaultHandlerCapture capture;
    ErrorMessage::visitRegisteredMessages([&](const ErrorMessage &m) {
        ++total;
        if (m.errorId == VLatin1StringView("test.visit.old"))
            ++oldSeen;
        if (m.errorId == VLatin1StringView("test.visit.new"))
            ++newSeen;
        // Registering from a visitor neither deadlocks nor joins this visit.
        if (!registered) {
            // The flag limits registration to the first visited message. Without it each further
            // visit would register the same id again and produce double registration warnings, and
            // the check for no captured messages would fail.
            registered = true;
            ErrorMessage::msg("test.visit.new", testGroups().warning(u"new"_s));
        }
        return false; // does not stop the visit
    });
    VCOMPARE(oldSeen, 1);
    VCOMPARE(newSeen, 0);
    // Since test.visit.new is not seen, a total of 2 needs another entry besides test.visit.old.
    // The ids registered by the tests above can supply it when they have run before.
    VVERIFY(total >= 2);
    VCOMPARE(ErrorMessage::load("test.visit.new").message, u"new"_s);
    VCOMPARE(capture.messages().size(), 0);
}

void TestZelDomErrorMessage::handlers()
{
    ErrorMessage m = testGroups().warning(u"handled"_s);
    ZelDomTest::MessageCollector own;
    {
        ZelDomTest::DefaultHandlerCapture capture;
        // A handler passed to handle takes the place of the default one, so only own receives the
        // message.
        const ErrorMessage returned = m.handle(own.handler());
        VCOMPARE(compare(returned, m), 0);
        VCOMPARE(own.messages().size(), 1);
        VCOMPARE(capture.messages().size(), 0);
        // Without an argument handle goes to the default handler, just as the direct call on the
        // next line does, which makes two captured messages.
        m.handle();
        defaultErrorHandler(m);
        VCOMPARE(capture.messages().size(), 2);
        VCOMPARE(capture.messages().at(0), m);
    }
    // A silent default handler prints nothing; the initial one prints on the
    // warning channel.
    setDefaultErrorHandler(&silentError);
    VTest::failOnWarning("[G] Warning: quiet");
    testGroups().warning(u"quiet"_s).handle();
    // This also leaves the printing handler installed for the tests that follow.
    setDefaultErrorHandler(&errorToVDebug);
    VTest::ignoreMessage(VtWarningMsg, "[G] Warning: loud");
    testGroups().warning(u"loud"_s).handle();
}

void TestZelDomErrorMessage::defaultHandlerChannels_data()
{
    VTest::addColumn<ErrorLevel>("level");
    VTest::addColumn<int>("type");
    // Each level has its own channel. Fatal has no row because creating such a message ends the
    // process; fatalEndsProcess covers it in a child.
    VTest::newRow("debug") << ErrorLevel::Debug << int(VtDebugMsg);
    VTest::newRow("info") << ErrorLevel::Info << int(VtInfoMsg);
    VTest::newRow("warning") << ErrorLevel::Warning << int(VtWarningMsg);
    VTest::newRow("error") << ErrorLevel::Error << int(VtCriticalMsg);
}

void TestZelDomErrorMessage::defaultHandlerChannels()
{
    VFETCH(ErrorLevel, level);
    VFETCH(int, type);
    const ErrorMessage m(u"on its channel"_s, testGroups(), level, Path::fromField(u"x"),
                         u"f.zel"_s);
    const std::string printed = m.toString().toStdString();
    // The expected message below is made from toString itself, so the text is first compared with
    // one spelled out here. Otherwise a mistake in toString would go unnoticed.
    VCOMPARE(printed, std::string("f.zel:[G] ") +
                          (level == ErrorLevel::Debug     ? "Debug"
                           : level == ErrorLevel::Info    ? "Info"
                           : level == ErrorLevel::Warning ? "Warning"
                                                          : "Error") +
                          ": on its channel for .x");
    VTest::ignoreMessage(static_cast<VyrMsgType>(type), printed.c_str());
    errorToVDebug(m);
}

void TestZelDomErrorMessage::fatalEndsProcess_data()
{
    VTest::addColumn<int>("way");
    VTest::addColumn<VString>("expected");

    // The fatal form differs from the usual one: no level name, no space before groups or text,
    // and the path is written whole even when a file is given.
    VTest::newRow("constructor") << 0 << u"f.zel:3:4:[Dom][Parsing]boom for $env.a.b.c.d"_s;
    VTest::newRow("errorMessage without location") << 1 << u"[G]text"_s;
    VTest::newRow("diagnostic") << 2 << u"g.js:[Dom][Parsing]parser gave up"_s;
    // Of the 2000 characters passed in, 1020 remain; with the three of [G] that makes 1023 before
    // the newline.
    VTest::newRow("long text cut") << 3 << u"[G]"_s + VString(1020, VChar(u'x'));
    // Each character that is not printable ASCII becomes one "~", including the tab, while newline
    // and carriage return pass through unchanged.
    VTest::newRow("non-ascii replaced") << 4 << u"[G]a~~b\n~c\r"_s;
    VTest::newRow("fatal function") << 5 << u"f:1:2:[G]direct for [3]"_s;
}

void TestZelDomErrorMessage::fatalEndsProcess()
{
    VFETCH(int, way);
    VFETCH(VString, expected);
    // In each case, making the message is enough to end the process; no handler is called. The
    // value of way is captured by copy and used in the child.
    const ChildOutcome outcome = runInChild([way] {
        switch (way) {
        case 0:
            ErrorMessage(u"boom"_s, domParsing(), ErrorLevel::Fatal,
                         Path::fromString(u"$env.a.b.c.d"_s), u"f.zel"_s,
                         SourceLocation(1, 2, 3, 4));
            break;
        case 1:
            testGroups().errorMessage(Dumper(u"text"), ErrorLevel::Fatal, Path(), VString(),
                                      SourceLocation(5, 0, 6, 7));
            break;
        case 2:
            ErrorMessage(domParsing(), DiagnosticMessage(VtFatalMsg, {}, u"parser gave up"_s),
                         Path(), u"g.js"_s);
            break;
        case 3:
            testGroups().errorMessage(Dumper(VString(2000, VChar(u'x'))), ErrorLevel::Fatal);
            break;
        case 4:
            testGroups().errorMessage(Dumper(u"a\u00e9\u20acb\n\tc\r"), ErrorLevel::Fatal);
            break;
        case 5:
            testGroups().fatal(Dumper(u"direct"), Path::fromIndex(3), u"f",
                               SourceLocation(0, 1, 1, 2));
            break;
        }
    });
    VVERIFY2(outcome.signaled, "the process did not end with a signal");
    VCOMPARE(outcome.signal, SIGABRT);
    // The whole output is compared, so the child may write nothing to standard error besides the
    // message and one newline.
    VCOMPARE(outcome.standardError, expected.toStdString() + "\n");
}

VTEST_MAIN(TestZelDomErrorMessage)
