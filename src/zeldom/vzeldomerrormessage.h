#pragma once

// Diagnostics of the DOM. Nothing in the DOM throws: a problem becomes an
// ErrorMessage (an optional registered id, a text, its error groups, a level,
// and the path, file and source location it concerns), made by the group list
// of the code that finds it and handed to an ErrorHandler or stored in an
// owning item. A message of level Fatal ends the process when it is made.
//
// The message registry maps error ids (static 8-bit texts) to templates:
//
//   static const VLatin1StringView myError =
//           ErrorMessage::msg("my.error", myErrors().warning(u"Bad %1"));
//   ErrorMessage::load(myError, name).handle(errorHandler);
//
// An empty ErrorHandler means the process-wide default handler, which writes
// the printed form to the framework's debug output until another is installed.

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomfwd.h"
#include "zeldom/vzeldompath.h"
#include "zeldom/vzeldomstringdumper.h"

#include "vyr/core/vcborarray.h"
#include "vyr/core/vcbormap.h"
#include "vyr/core/vlatin1stringview.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljsdiagnosticmessage.h"
#include "vyr/zel/vzeljssourcelocation.h"

#include <initializer_list>
#include <utility>

namespace VZelJS {
namespace Dom {

// The level of the message type's number when it is 0 to 4, Error otherwise.
ErrorLevel errorLevelFromVyrMsgType(VyrMsgType msgType);

// One classification of diagnostics, named by a static 8-bit identifier.
class ErrorGroup
{
public:
    constexpr ErrorGroup(const char *groupId) noexcept : m_groupId(groupId) {}

    // The identifier (empty when there is none).
    VLatin1StringView groupId() const;
    // The identifier translated in the context "ErrorGroup".
    VString groupName() const;
    // "[" name "]" and "[" identifier "]".
    void dump(const Sink &sink) const;
    void dumpId(const Sink &sink) const;

private:
    const char *m_groupId;
};

// An ordered list of groups: classifies a message and makes messages.
class ErrorGroups
{
public:
    ErrorGroups() = default;
    ErrorGroups(std::initializer_list<ErrorGroup> groups) : groups(groups) {}

    void dump(const Sink &sink) const;
    void dumpId(const Sink &sink) const;
    VCborArray toCbor() const;

    // A message of these groups at the level, without path, file, location
    // and id.
    ErrorMessage debug(const VString &message) const;
    ErrorMessage debug(const Dumper &message) const;
    ErrorMessage info(const VString &message) const;
    ErrorMessage info(const Dumper &message) const;
    ErrorMessage warning(const VString &message) const;
    ErrorMessage warning(const Dumper &message) const;
    ErrorMessage error(const VString &message) const;
    ErrorMessage error(const Dumper &message) const;
    // The message of the dumper's text; a Fatal level ends the process.
    ErrorMessage errorMessage(const Dumper &msg, ErrorLevel level, const Path &element = Path(),
                              const VString &canonicalFilePath = VString(),
                              SourceLocation location = SourceLocation()) const;
    ErrorMessage errorMessage(const DiagnosticMessage &msg, const Path &element = Path(),
                              const VString &canonicalFilePath = VString()) const;

    // Writes the fatal text through the framework's fatal message function,
    // which ends the process.
    [[noreturn]] void fatal(const Dumper &msg, const Path &element = Path(),
                            VStringView canonicalFilePath = VStringView(),
                            SourceLocation location = SourceLocation()) const;

    // Fewer groups order first; lists of one length compare group by group,
    // byte-wise by identifier.
    static int cmp(const ErrorGroups &g1, const ErrorGroups &g2);

    friend bool operator==(const ErrorGroups &a, const ErrorGroups &b) { return cmp(a, b) == 0; }
    friend bool operator!=(const ErrorGroups &a, const ErrorGroups &b) { return cmp(a, b) != 0; }
    friend bool operator<(const ErrorGroups &a, const ErrorGroups &b) { return cmp(a, b) < 0; }

    VList<ErrorGroup> groups;
};

class ErrorMessage
{
public:
    // Registers `message` as the template of `errorId` (static text, not
    // copied) and returns the id. A second registration of an id replaces the
    // template and sends a warning to the default error handler.
    static VLatin1StringView msg(const char *errorId, ErrorMessage &&message);
    static VLatin1StringView msg(VLatin1StringView errorId, ErrorMessage &&message);
    // A copy of the template of `errorId`; for an id nobody registered, the
    // message "Unregistered error <id>" (groups myErrors(), level Error, no id).
    static ErrorMessage load(VLatin1StringView errorId);
    static ErrorMessage load(const char *errorId);
    // The same, with the placeholders %1, %2 ... of the text filled in order.
    template<class... Args>
    requires(sizeof...(Args) > 0) static ErrorMessage
        load(VLatin1StringView errorId, const Args &...args)
    {
        ErrorMessage m = load(errorId);
        m.message = m.message.arg(args...);
        return m;
    }
    template<class... Args>
    requires(sizeof...(Args) > 0) static ErrorMessage load(const char *errorId, const Args &...args)
    {
        return load(VLatin1StringView(errorId), args...);
    }
    // Calls the visitor once for every registered template (no defined order)
    // over a snapshot of the registry; the visitor may register templates.
    static void visitRegisteredMessages(FunctionRef<bool(const ErrorMessage &)> visitor);

    // The groups of the message machinery's own diagnostics: "ErrorMessage".
    static ErrorGroups myErrors();

    ErrorMessage(const VString &message, const ErrorGroups &errorGroups,
                 ErrorLevel level = ErrorLevel::Warning, const Path &path = Path(),
                 const VString &file = VString(), SourceLocation location = SourceLocation(),
                 VLatin1StringView errorId = VLatin1StringView());
    ErrorMessage(const ErrorGroups &errorGroups, const DiagnosticMessage &msg,
                 const Path &path = Path(), const VString &file = VString(),
                 VLatin1StringView errorId = VLatin1StringView());

    ErrorMessage &withErrorId(VLatin1StringView errorId);
    ErrorMessage &withPath(const Path &);
    ErrorMessage &withFile(const VString &);
    ErrorMessage &withFile(VStringView);
    ErrorMessage &withLocation(SourceLocation);
    // Fills what is still missing from the item: an empty path becomes the
    // item's canonical path, an empty file its canonical file path, and an
    // all-zero location the main region of the item's file-location node
    // (when it has one). Values the message already has stay.
    ErrorMessage &withItem(const DomItem &);

    // Hands the message to the handler, or to the default handler when the
    // handler is empty; returns a copy of the message.
    ErrorMessage handle(const ErrorHandler &errorHandler = nullptr);

    // file ":" [line ":" column ": "] [group]... " " level [" " id] ": " text
    // [" for " path], the path without its first three components when a file
    // is printed and the path starts with a root and has more than three.
    void dump(const Sink &s) const;
    VString toString() const;
    VCborMap toCbor() const;

    // Three-way comparison: offset, start line, id (equal non-empty ids end
    // the comparison), text, file, path, level, groups, length, start column.
    friend int compare(const ErrorMessage &msg1, const ErrorMessage &msg2);
    friend bool operator==(const ErrorMessage &e1, const ErrorMessage &e2)
    {
        return compare(e1, e2) == 0;
    }
    friend bool operator!=(const ErrorMessage &e1, const ErrorMessage &e2)
    {
        return compare(e1, e2) != 0;
    }
    friend bool operator<(const ErrorMessage &e1, const ErrorMessage &e2)
    {
        return compare(e1, e2) < 0;
    }

    VLatin1StringView errorId;
    VString message;
    ErrorGroups errorGroups;
    ErrorLevel level;
    Path path;
    VString file;
    SourceLocation location;

private:
    void endIfFatal() const;
};

int compare(const ErrorMessage &msg1, const ErrorMessage &msg2);

// The group lists of the DOM's subsystems, each built once on first use. The
// group "Dom" is one shared group.
ErrorGroup domErrorGroup();
// "Dom", "Exports", "Version": looking up the exports of module indexes.
ErrorGroups myVersioningErrors();
// "Dom", "ZeltypesFile", "Parsing": the type-description reader.
ErrorGroups readerParseErrors();
// "Dom", "ZelFile", "Parsing": the document builder.
ErrorGroups astParseErrors();
// "Dom", "Parsing": exports, imports, script expressions, adding to objects.
ErrorGroups domParsingErrors();

// Passes the message to the installed default handler.
void defaultErrorHandler(const ErrorMessage &);
// Installs a copy of `h` as the default handler; h must not be empty.
void setDefaultErrorHandler(const ErrorHandler &h);
// The owner of the installed handler: given a handler, installs a copy of it
// and ignores the message; given none, calls the installed handler with it.
void errorHandlerHandler(const ErrorMessage &msg, const ErrorHandler *h = nullptr);
// The initial default: the printed form on the framework's debug output, on
// the channel of the message's level.
void errorToVDebug(const ErrorMessage &);
// Does nothing: the handler for problems that are to be ignored.
void silentError(const ErrorMessage &);

} // namespace Dom
} // namespace VZelJS
