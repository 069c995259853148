/*
 * Builds diagnostic messages for the DOM, keeps a process-wide table of message templates and
 * routes messages to a handler. A group list makes a message, and level Fatal ends the process
 * while the message is being constructed. Templates are stored under an id and come back as
 * copies, which callers complete with a path, file or location before handing them on. The
 * template table and the installed default handler each have their own mutex, and neither is held
 * while a handler or visitor runs.
 */
#include "zeldom/vzeldomerrormessage.h"

#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/core/vhash.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vtranslate.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace VZelJS {
namespace Dom {

namespace {

// Byte-wise comparison of two static 8-bit texts (a shorter prefix first).
int compareLatin1(VLatin1StringView a, VLatin1StringView b)
{
    const vsizetype n = std::min(a.size(), b.size());
    // An empty view may have a null data pointer, which memcmp must not be given even for a length
    // of zero.
    if (n > 0) {
        const int c = std::memcmp(a.data(), b.data(), size_t(n));
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Three-way comparison of unsigned location fields without subtracting them.
int compareUnsigned(vuint32 a, vuint32 b)
{
    // For 0 and 3000000000 the wrapped difference would be 1294967296, a positive int and so the
    // wrong order.
    return a < b ? -1 : (a > b ? 1 : 0);
}

int compareStrings(const VString &a, const VString &b)
{
    const int c = VStringView(a).compare(VStringView(b), Vyr::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---- the registry ----

// One registered template, shared by every snapshot of the registry.
struct StorableMsg
{
    // Const and reference-counted: a template replaced in the registry stays alive and unchanged
    // for whoever still holds it, such as a running visit.
    std::shared_ptr<const ErrorMessage> msg;
};

struct Registry
{
    std::mutex mutex;
    // Guarded by the mutex. The keys are views that own no bytes, and entries are replaced but
    // never removed, so the text of an id must stay alive for the rest of the process.
    VHash<VLatin1StringView, StorableMsg> messages;
};

Registry &registry()
{
    // Never destroyed: static initialisers of other units register templates
    // and exit-time code may still load them.
    static Registry *r = new Registry;
    return *r;
}

// ---- the installed default handler ----

struct DefaultHandler
{
    std::mutex mutex;
    ErrorHandler handler = &errorToVDebug;
};

DefaultHandler &installedHandler()
{
    static DefaultHandler *h = new DefaultHandler;
    return *h;
}

} // namespace

ErrorLevel errorLevelFromVyrMsgType(VyrMsgType msgType)
{
    switch (msgType) {
    case VtDebugMsg:
        return ErrorLevel::Debug;
    case VtWarningMsg:
        return ErrorLevel::Warning;
    case VtCriticalMsg:
        return ErrorLevel::Error;
    case VtFatalMsg:
        return ErrorLevel::Fatal;
    case VtInfoMsg:
        return ErrorLevel::Info;
    }
    return ErrorLevel::Error;
}

// ---- ErrorGroup ----

VLatin1StringView ErrorGroup::groupId() const
{
    return m_groupId ? VLatin1StringView(m_groupId) : VLatin1StringView("");
}

VString ErrorGroup::groupName() const
{
    // Translated anew on each call. Comparison and CBOR output use groupId() instead, so they do
    // not depend on the language.
    return m_groupId ? vTranslate("ErrorGroup", m_groupId) : VString();
}

void ErrorGroup::dump(const Sink &sink) const
{
    sink(u"[");
    sink(groupName());
    sink(u"]");
}

void ErrorGroup::dumpId(const Sink &sink) const
{
    sink(u"[");
    sink(groupId().toString());
    sink(u"]");
}

// ---- ErrorGroups ----

void ErrorGroups::dump(const Sink &sink) const
{
    for (const ErrorGroup &g : groups)
        g.dump(sink);
}

void ErrorGroups::dumpId(const Sink &sink) const
{
    for (const ErrorGroup &g : groups)
        g.dumpId(sink);
}

VCborArray ErrorGroups::toCbor() const
{
    VCborArray res;
    for (const ErrorGroup &g : groups)
        res.append(VCborValue(g.groupId().toString()));
    return res;
}

ErrorMessage ErrorGroups::debug(const VString &message) const
{
    return ErrorMessage(message, *this, ErrorLevel::Debug);
}

ErrorMessage ErrorGroups::debug(const Dumper &message) const
{
    return ErrorMessage(dumperToString(message), *this, ErrorLevel::Debug);
}

ErrorMessage ErrorGroups::info(const VString &message) const
{
    return ErrorMessage(message, *this, ErrorLevel::Info);
}

ErrorMessage ErrorGroups::info(const Dumper &message) const
{
    return ErrorMessage(dumperToString(message), *this, ErrorLevel::Info);
}

ErrorMessage ErrorGroups::warning(const VString &message) const
{
    return ErrorMessage(message, *this, ErrorLevel::Warning);
}

ErrorMessage ErrorGroups::warning(const Dumper &message) const
{
    return ErrorMessage(dumperToString(message), *this, ErrorLevel::Warning);
}

ErrorMessage ErrorGroups::error(const VString &message) const
{
    return ErrorMessage(message, *this, ErrorLevel::Error);
}

ErrorMessage ErrorGroups::error(const Dumper &message) const
{
    return ErrorMessage(dumperToString(message), *this, ErrorLevel::Error);
}

ErrorMessage ErrorGroups::errorMessage(const Dumper &msg, ErrorLevel level, const Path &element,
                                       const VString &canonicalFilePath,
                                       SourceLocation location) const
{
    // fatal() does not return, so at this level the dumper writes straight into its fixed buffer;
    // for the other levels the text is first collected in a string.
    if (level == ErrorLevel::Fatal)
        fatal(msg, element, canonicalFilePath, location);
    return ErrorMessage(dumperToString(msg), *this, level, element, canonicalFilePath, location);
}

ErrorMessage ErrorGroups::errorMessage(const DiagnosticMessage &msg, const Path &element,
                                       const VString &canonicalFilePath) const
{
    return ErrorMessage(*this, msg, element, canonicalFilePath);
}

void ErrorGroups::fatal(const Dumper &msg, const Path &element, VStringView canonicalFilePath,
                        SourceLocation location) const
{
    // Built in a local buffer: printable ASCII, CR and LF as themselves, every
    // other code unit as '~'; text beyond 1023 bytes is dropped.
    char buffer[1024];
    // Bytes written so far. The sink stops at 1023, which leaves the last byte of the buffer for
    // the terminator.
    int pos = 0;
    auto sink = [&buffer, &pos](VStringView piece) {
        for (vsizetype i = 0; i < piece.size() && pos < 1023; ++i) {
            const char16_t c = piece.utf16()[i];
            // A tab or an accented letter becomes '~', and a character stored as a surrogate pair
            // becomes two of them, since each code unit is handled by itself.
            buffer[pos++] = (c == u'\r' || c == u'\n' || (c >= 32 && c <= 126)) ? char(c) : '~';
        }
    };
    if (!canonicalFilePath.isEmpty()) {
        sink(canonicalFilePath);
        sink(u":");
    }
    if (location.length != 0) {
        sinkInt(sink, location.startLine);
        sink(u":");
        sinkInt(sink, location.startColumn);
        sink(u":");
    }
    dump(sink);
    msg(sink);
    if (element) {
        sink(u" for ");
        element.dump(sink);
    }
    buffer[pos] = 0;
    // The text is passed as an argument of "%s", so a percent sign in it is not read as a format
    // directive.
    VMessageLogger(nullptr, 0, nullptr).fatal("%s", buffer);
}

int ErrorGroups::cmp(const ErrorGroups &g1, const ErrorGroups &g2)
{
    if (g1.groups.size() != g2.groups.size())
        return g1.groups.size() < g2.groups.size() ? -1 : 1;
    for (vsizetype i = 0; i < g1.groups.size(); ++i) {
        const int c = compareLatin1(g1.groups.at(i).groupId(), g2.groups.at(i).groupId());
        if (c != 0)
            return c;
    }
    return 0;
}

// ---- ErrorMessage ----

ErrorGroups ErrorMessage::myErrors()
{
    // Built on the first call, so it is ready even when a static initialiser of another unit
    // registers a template.
    static const ErrorGroups groups{ErrorGroup("ErrorMessage")};
    return groups;
}

ErrorMessage::ErrorMessage(const VString &message, const ErrorGroups &errorGroups, ErrorLevel level,
                           const Path &path, const VString &file, SourceLocation location,
                           VLatin1StringView errorId)
    : errorId(errorId), message(message), errorGroups(errorGroups), level(level), path(path),
      file(file), location(location)
{
    endIfFatal();
}

ErrorMessage::ErrorMessage(const ErrorGroups &errorGroups, const DiagnosticMessage &msg,
                           const Path &path, const VString &file, VLatin1StringView errorId)
    : errorId(errorId), message(msg.message), errorGroups(errorGroups),
      level(errorLevelFromVyrMsgType(msg.type)), path(path), file(file), location(msg.loc)
{
    endIfFatal();
}

void ErrorMessage::endIfFatal() const
{
    // Both constructors call this as their last step, when the fields it reads are set. Assigning
    // the public level field later does not run the check.
    if (level == ErrorLevel::Fatal)
        errorGroups.fatal(Dumper(message), path, file, location);
}

ErrorMessage &ErrorMessage::withErrorId(VLatin1StringView id)
{
    // Only the view is stored, so the id's text must outlive the message and its copies.
    errorId = id;
    return *this;
}

ErrorMessage &ErrorMessage::withPath(const Path &p)
{
    path = p;
    return *this;
}

ErrorMessage &ErrorMessage::withFile(const VString &f)
{
    file = f;
    return *this;
}

ErrorMessage &ErrorMessage::withFile(VStringView f)
{
    file = f.toString();
    return *this;
}

ErrorMessage &ErrorMessage::withLocation(SourceLocation loc)
{
    location = loc;
    return *this;
}

ErrorMessage &ErrorMessage::withItem(const DomItem &el)
{
    if (path.length() == 0)
        path = el.canonicalPath();
    if (file.isEmpty())
        file = el.canonicalFilePath();
    // All four numbers must be zero for the location to count as missing. Offset 0 with a start
    // line set is a real place at the beginning of a file and is kept.
    if (location.offset == 0 && location.length == 0 && location.startLine == 0 &&
        location.startColumn == 0) {
        if (const FileLocations::Tree tree = FileLocations::treeOf(el))
            location = FileLocations::region(tree, MainRegion);
    }
    return *this;
}

ErrorMessage ErrorMessage::handle(const ErrorHandler &errorHandler)
{
    if (errorHandler)
        errorHandler(*this);
    else
        defaultErrorHandler(*this);
    return *this;
}

void ErrorMessage::dump(const Sink &sink) const
{
    if (!file.isEmpty()) {
        sink(file);
        sink(u":");
    }
    if (location.length != 0) {
        sinkInt(sink, location.startLine);
        sink(u":");
        sinkInt(sink, location.startColumn);
        sink(u": ");
    }
    errorGroups.dump(sink);
    sink(u" ");
    dumpErrorLevel(sink, level);
    if (!errorId.isEmpty()) {
        sink(u" ");
        sink(errorId.toString());
    }
    sink(u": ");
    sink(message);
    if (path.length() > 0) {
        sink(u" for ");
        // In a path made by canonicalPathFor() the first three components are the root, the table
        // and the key, and the key names the file already printed above. Of five components the
        // last two are printed; a path of exactly three is printed whole, as nothing would be left
        // of it.
        if (!file.isEmpty() && path.length() > 3 && path.headKind() == PathEls::Kind::Root)
            path.mid(3).dump(sink);
        else
            path.dump(sink);
    }
}

VString ErrorMessage::toString() const
{
    return dumperToString([this](const Sink &sink) { dump(sink); });
}

VCborMap ErrorMessage::toCbor() const
{
    VCborMap location;
    location.insert(VCborValue(VString(u"offset")), VCborValue(vint64(this->location.offset)));
    location.insert(VCborValue(VString(u"length")), VCborValue(vint64(this->location.length)));
    location.insert(VCborValue(VString(u"startLine")),
                    VCborValue(vint64(this->location.startLine)));
    location.insert(VCborValue(VString(u"startColumn")),
                    VCborValue(vint64(this->location.startColumn)));

    // All seven keys are written even when their values are empty, so a reader need not test for
    // them. The groups appear by identifier and the level as a number.
    VCborMap res;
    res.insert(VCborValue(VString(u"errorId")), VCborValue(errorId.toString()));
    res.insert(VCborValue(VString(u"message")), VCborValue(message));
    res.insert(VCborValue(VString(u"errorGroups")), VCborValue(errorGroups.toCbor()));
    res.insert(VCborValue(VString(u"level")), VCborValue(int(level)));
    res.insert(VCborValue(VString(u"path")), VCborValue(path.toString()));
    res.insert(VCborValue(VString(u"file")), VCborValue(file));
    res.insert(VCborValue(VString(u"location")), VCborValue(location));
    return res;
}

int compare(const ErrorMessage &msg1, const ErrorMessage &msg2)
{
    // Position comes first, so sorted messages of one file follow its text. Each step returns only
    // on a difference; zero passes on to the next field.
    if (int c = compareUnsigned(msg1.location.offset, msg2.location.offset))
        return c;
    if (int c = compareUnsigned(msg1.location.startLine, msg2.location.startLine))
        return c;
    if (int c = compareLatin1(msg1.errorId, msg2.errorId))
        return c;
    if (!msg1.errorId.isEmpty())
        return 0;
    if (int c = compareStrings(msg1.message, msg2.message))
        return c;
    if (int c = compareStrings(msg1.file, msg2.file))
        return c;
    if (int c = Path::cmp(msg1.path, msg2.path))
        return c;
    // The plain difference may be larger than 1, so callers may rely only on the sign of the
    // result.
    if (msg1.level != msg2.level)
        return int(msg1.level) - int(msg2.level);
    if (int c = ErrorGroups::cmp(msg1.errorGroups, msg2.errorGroups))
        return c;
    if (int c = compareUnsigned(msg1.location.length, msg2.location.length))
        return c;
    return compareUnsigned(msg1.location.startColumn, msg2.location.startColumn);
}

// ---- the group lists of the subsystems ----

ErrorGroup domErrorGroup()
{
    static const ErrorGroup dom("Dom");
    return dom;
}

ErrorGroups myVersioningErrors()
{
    static const ErrorGroups groups{domErrorGroup(), ErrorGroup("Exports"), ErrorGroup("Version")};
    return groups;
}

ErrorGroups readerParseErrors()
{
    static const ErrorGroups groups{domErrorGroup(), ErrorGroup("ZeltypesFile"),
                                    ErrorGroup("Parsing")};
    return groups;
}

ErrorGroups astParseErrors()
{
    static const ErrorGroups groups{domErrorGroup(), ErrorGroup("ZelFile"), ErrorGroup("Parsing")};
    return groups;
}

ErrorGroups domParsingErrors()
{
    static const ErrorGroups groups{domErrorGroup(), ErrorGroup("Parsing")};
    return groups;
}

// ---- the registry ----

VLatin1StringView ErrorMessage::msg(const char *errorId, ErrorMessage &&message)
{
    return msg(errorId ? VLatin1StringView(errorId) : VLatin1StringView(), std::move(message));
}

VLatin1StringView ErrorMessage::msg(VLatin1StringView errorId, ErrorMessage &&message)
{
    // Kept in the template itself, so that the copies made by load() carry the id and compare()
    // can match on it.
    message.errorId = errorId;
    auto stored = std::make_shared<const ErrorMessage>(std::move(message));
    // Keeps the replaced template alive past the insert, because the warning below prints both
    // texts.
    std::shared_ptr<const ErrorMessage> old;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        const auto it = r.messages.constFind(errorId);
        if (it != r.messages.constEnd())
            old = it.value().msg;
        r.messages.insert(errorId, StorableMsg{stored});
    }
    // Reported after the lock is released: the handler may itself call load() or msg(), and one
    // thread must not lock the same std::mutex twice. The new template is already in place by
    // then.
    if (old) {
        const ErrorMessage warning = myErrors().warning(
            vTranslate("ErrorMessage", "Double registration of error %1: (%2) vs (%3)")
                .arg(errorId.toString(), stored->toString(), old->toString()));
        errorHandlerHandler(warning);
    }
    return errorId;
}

ErrorMessage ErrorMessage::load(VLatin1StringView errorId)
{
    // The fallback is built before the lookup and overwritten on a hit. Its errorId stays empty;
    // the unknown id appears only in the text.
    ErrorMessage res = myErrors().error([errorId](const Sink &sink) {
        sink(u"Unregistered error ");
        sink(errorId.toString());
    });
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        const auto it = r.messages.constFind(errorId);
        if (it != r.messages.constEnd())
            res = *it.value().msg;
    }
    return res;
}

ErrorMessage ErrorMessage::load(const char *errorId)
{
    return load(errorId ? VLatin1StringView(errorId) : VLatin1StringView());
}

void ErrorMessage::visitRegisteredMessages(FunctionRef<bool(const ErrorMessage &)> visitor)
{
    // Templates registered during the walk are not visited, and one replaced meanwhile is still
    // visited in its old form.
    VHash<VLatin1StringView, StorableMsg> snapshot;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        snapshot = r.messages; // shares the table, copies no entry
    }
    // The visitor's return value is not used, so returning false does not end the walk.
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it)
        visitor(*it.value().msg);
}

// ---- error handlers ----

void errorToVDebug(const ErrorMessage &msg)
{
    dumperToVDebug([&msg](const Sink &sink) { msg.dump(sink); }, msg.level);
}

void silentError(const ErrorMessage &) {}

void errorHandlerHandler(const ErrorMessage &msg, const ErrorHandler *h)
{
    DefaultHandler &installed = installedHandler();
    // The pointer selects installation, whether or not the handler behind it is empty. The message
    // is not looked at in this branch.
    if (h) {
        std::lock_guard<std::mutex> lock(installed.mutex);
        installed.handler = *h;
        return;
    }
    // Called outside the lock, so a handler may report or install handlers.
    ErrorHandler current;
    {
        std::lock_guard<std::mutex> lock(installed.mutex);
        // A copy, so another thread can install a new handler while this one is still running.
        current = installed.handler;
    }
    if (current)
        current(msg);
}

void defaultErrorHandler(const ErrorMessage &msg)
{
    errorHandlerHandler(msg);
}

void setDefaultErrorHandler(const ErrorHandler &h)
{
    // The message only fills the parameter. Its level must not be Fatal, since constructing it
    // would end the process.
    errorHandlerHandler(ErrorMessage(VString(), ErrorGroups(), ErrorLevel::Warning), &h);
}

} // namespace Dom
} // namespace VZelJS
