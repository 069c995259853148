/*
 * Turns the text of a module definition into lists of exports, imports, plug-ins and other
 * entries. The parse loop cuts the text into lines and each line into located tokens, and hands
 * every line that has tokens to parseLine(), which either stores one entry or records one error.
 * An entry is stored only after its whole line has been checked, so a rejected line leaves nothing
 * behind. Errors never stop the loop; they pile up, decide the result of the parse, and become
 * diagnostics once a URI is supplied.
 */
#include "vyr/zelcompiler/vzeldirparser.h"

#include "vyr/zelcompiler/vzeljsutils.h"

namespace {

// The largest value either part of a version may have. It also keeps the arithmetic in
// parseNumber() far from the limits of int.
constexpr int maxVersionPart = 65535;

// Every code unit above 0x7f is accepted without a look at its Unicode category, so both halves of
// a surrogate pair pass too. Of the ASCII punctuation only the underscore is allowed.
bool isIdentifierStart(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c > 0x7f;
}

bool isIdentifierPart(char16_t c)
{
    return isIdentifierStart(c) || (c >= u'0' && c <= u'9');
}

bool isIdentifier(const VString &text)
{
    if (text.isEmpty() || !isIdentifierStart(text.at(0).unicode()))
        return false;
    for (VChar c : text) {
        if (!isIdentifierPart(c.unicode()))
            return false;
    }
    return true;
}

// A dotted module name: "A", "A.B.C".
bool isModuleUri(const VString &text)
{
    if (text.isEmpty())
        return false;
    vsizetype start = 0;
    while (true) {
        const vsizetype dot = text.indexOf(u'.', start);
        // An empty part fails isIdentifier(), which is what rejects stray dots: "A..B" yields "A"
        // and then an empty part, and "A." ends with one.
        const VString part = text.mid(start, dot < 0 ? -1 : dot - start);
        if (!isIdentifier(part))
            return false;
        if (dot < 0)
            return true;
        start = dot + 1;
    }
}

// Accepts decimal digits only, with no sign or space, and leaves *value alone on failure. Leading
// zeros are allowed.
bool parseNumber(VStringView text, int *value)
{
    if (text.isEmpty())
        return false;
    int result = 0;
    for (vsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        result = result * 10 + (c - u'0');
        // Tested after each digit, so the next multiplication starts from 65535 at most and cannot
        // overflow, however long the text is. "65536" fails on its last digit.
        if (result > maxVersionPart)
            return false;
    }
    *value = result;
    return true;
}

// "2" gives major 2 and leaves minor at -1; "2.15" gives 2 and 15. "2." fails on its empty minor
// part, and "1.2.3" fails because the second dot is not a digit. The result is built in a local,
// so *version is unchanged on failure.
bool parseVersion(const VString &text, VZelDirParser::Version *version)
{
    const vsizetype dot = text.indexOf(u'.');
    VZelDirParser::Version parsed;
    if (dot < 0) {
        if (!parseNumber(text, &parsed.major))
            return false;
    } else if (!parseNumber(VStringView(text).left(dot), &parsed.major) ||
               !parseNumber(VStringView(text).mid(dot + 1), &parsed.minor)) {
        return false;
    }
    *version = parsed;
    return true;
}

bool startsWithVersionDigit(const VString &text)
{
    return !text.isEmpty() && text.at(0).unicode() >= u'0' && text.at(0).unicode() <= u'9';
}

} // namespace

struct VZelDirParser::Token
{
    VString text;
    VZelJS::SourceLocation location;
};

// Assigning a fresh parser resets each member to its default initializer, so a new member needs no
// line here.
void VZelDirParser::clear()
{
    *this = VZelDirParser();
}

void VZelDirParser::error(const VString &text, const VZelJS::SourceLocation &location)
{
    m_errors.append(Error{text, location});
}

bool VZelDirParser::parse(const VString &text)
{
    clear();
    const vsizetype size = text.size();
    vsizetype pos = 0;
    vuint32 line = 1;
    VList<Token> tokens;
    // Equality is let through so that empty text, or text ending in a line break, gives one last
    // empty line; the scans below test their bounds before reading.
    while (pos <= size) {
        // One line: [pos, end).
        vsizetype end = pos;
        while (end < size && text.at(end) != u'\n' && text.at(end) != u'\r')
            ++end;
        tokens.clear();
        vsizetype i = pos;
        while (i < end) {
            const char16_t c = text.at(i).unicode();
            if (c == u' ' || c == u'\t' || c == u'\f' || c == u'\v') {
                ++i;
                continue;
            }
            // Tested only where a token would start. The inner loop does not look for it, so "a#b"
            // remains a single token.
            if (c == u'#')
                break; // a comment to the end of the line
            const vsizetype start = i;
            while (i < end) {
                const char16_t t = text.at(i).unicode();
                if (t == u' ' || t == u'\t' || t == u'\f' || t == u'\v')
                    break;
                ++i;
            }
            // The offset counts from 0 over the whole text, the column from 1 within the line,
            // both in code units; a tab counts as one. In "  module" the token gets column 3.
            tokens.append(Token{text.mid(start, i - start),
                                VZelJS::SourceLocation(vuint32(start), vuint32(i - start), line,
                                                       vuint32(start - pos + 1))});
        }
        if (!tokens.isEmpty())
            parseLine(tokens, line);
        // Has to come before the line break is examined, since text.at(end) does not exist at the
        // end of the text.
        if (end >= size)
            break;
        // CR LF, LF and a lone CR each end a line.
        pos =
            end + ((text.at(end) == u'\r' && end + 1 < size && text.at(end + 1) == u'\n') ? 2 : 1);
        ++line;
    }
    return m_errors.isEmpty();
}

// Needs at least one token. Keywords are compared first, and whatever matches none of them is read
// as an export.
void VZelDirParser::parseLine(const VList<Token> &tokens, vuint32)
{
    const VString &command = tokens.first().text;
    const vsizetype count = tokens.size();
    // Returns void, as error() does, so a branch can report and leave parseLine() in one return
    // statement.
    auto wrongArguments = [&](const char *expected) {
        error(VString("\"%1\" expects %2").arg(command, VString(expected)),
              tokens.first().location);
    };
    // "auto" sets only the flag and leaves the version at -1 for both parts. False means the error
    // has already been recorded.
    auto readVersionOrAuto = [&](const Token &token, Version *version, bool *isAuto) {
        if (token.text == u"auto") {
            *isAuto = true;
            return true;
        }
        if (!parseVersion(token.text, version)) {
            error(VString("Invalid version \"%1\"").arg(token.text), token.location);
            return false;
        }
        return true;
    };

    if (command == u"module") {
        if (count != 2)
            return wrongArguments("one argument, the module's URI");
        if (!isModuleUri(tokens.at(1).text))
            return error(VString("Invalid module URI \"%1\"").arg(tokens.at(1).text),
                         tokens.at(1).location);
        // A non-empty name doubles as the "already seen" mark, which works because isModuleUri()
        // refuses empty text. The first valid name is kept; a rejected line does not count.
        if (!m_typeNamespace.isEmpty())
            return error(VString("The module is named twice"), tokens.first().location);
        m_typeNamespace = tokens.at(1).text;
        return;
    }
    if (command == u"import" || command == u"depends") {
        if (count != 2 && count != 3)
            return wrongArguments("a module URI and an optional version or \"auto\"");
        if (!isModuleUri(tokens.at(1).text))
            return error(VString("Invalid module URI \"%1\"").arg(tokens.at(1).text),
                         tokens.at(1).location);
        Import entry;
        entry.module = tokens.at(1).text;
        if (count == 3 && !readVersionOrAuto(tokens.at(2), &entry.version, &entry.isAuto))
            return;
        (command == u"import" ? m_imports : m_dependencies).append(entry);
        return;
    }
    if (command == u"typeinfo") {
        if (count != 2)
            return wrongArguments("one argument, a file name");
        m_typeInfos.append(tokens.at(1).text);
        return;
    }
    if (command == u"plugin" ||
        (command == u"optional" && count > 1 && tokens.at(1).text == u"plugin")) {
        // Index of the plug-in name: 1 after "plugin", 2 after "optional plugin". For "optional
        // plugin foo lib", 4 - 2 leaves two arguments, name and path. "optional" followed by
        // another word skips this branch and ends as an unknown command.
        const vsizetype first = command == u"optional" ? 2 : 1;
        if (count - first != 1 && count - first != 2)
            return wrongArguments("a plug-in name and an optional path");
        Plugin plugin;
        plugin.optional = first == 2;
        plugin.name = tokens.at(first).text;
        if (count - first == 2)
            plugin.path = tokens.at(first + 1).text;
        m_plugins.append(plugin);
        return;
    }
    // A repeated "linktarget" or "prefer" replaces the earlier value, while each "classname" adds
    // to a list.
    if (command == u"linktarget" || command == u"classname" || command == u"prefer") {
        if (count != 2)
            return wrongArguments("one argument");
        if (command == u"linktarget")
            m_linkTarget = tokens.at(1).text;
        else if (command == u"classname")
            m_classNames.append(tokens.at(1).text);
        else
            m_preferredPath = tokens.at(1).text;
        return;
    }
    if (command == u"designersupported") {
        if (count != 1)
            return wrongArguments("no argument");
        m_designerSupported = true;
        return;
    }

    // An export: [singleton] [internal] <Name> [<version>] <file>.
    bool singleton = false;
    bool internal = false;
    vsizetype index = 0;
    // The two modifiers may come in either order, each once. A repeated one ends the loop and is
    // taken as the type name.
    while (index < count) {
        const VString &word = tokens.at(index).text;
        if (word == u"singleton" && !singleton)
            singleton = true;
        else if (word == u"internal" && !internal)
            internal = true;
        else
            break;
        ++index;
    }
    if (index >= count)
        return error(VString("Expected a type name after \"%1\"").arg(tokens.last().text),
                     tokens.last().location);
    const Token &name = tokens.at(index);
    const char16_t initial = name.text.at(0).unicode();
    // A lower-case first word is reported as a mistyped command. After a modifier the line is
    // certainly an export, so there a lower-case name gets through.
    if (index == 0 && initial >= u'a' && initial <= u'z')
        return error(VString("Unknown command \"%1\"").arg(name.text), name.location);
    if (!isIdentifier(name.text))
        return error(VString("Invalid type name \"%1\"").arg(name.text), name.location);
    const vsizetype arguments = count - index - 1;
    if (arguments != 1 && arguments != 2)
        return error(VString("\"%1\" expects an optional version and a file name").arg(name.text),
                     name.location);
    Version version;
    if (arguments == 2) {
        // With two arguments the first has to be a version. With one, "Foo 1.0" is reported as
        // lacking its file, whereas "Foo 1.zel" passes, because "zel" is no number and the text is
        // taken as the file name.
        if (!parseVersion(tokens.at(index + 1).text, &version))
            return error(VString("Invalid version \"%1\"").arg(tokens.at(index + 1).text),
                         tokens.at(index + 1).location);
    } else if (startsWithVersionDigit(tokens.last().text) &&
               parseVersion(tokens.last().text, &version)) {
        return error(VString("\"%1\" names no file").arg(name.text), tokens.last().location);
    }
    const VString &file = tokens.last().text;
    // The ending alone separates scripts from documents; a file with any other ending becomes a
    // component.
    if (file.endsWith(u".js") || file.endsWith(u".mjs")) {
        if (singleton || internal)
            return error(VString("A script export cannot be singleton or internal"),
                         tokens.first().location);
        m_scripts.append(Script{name.text, file, version});
        return;
    }
    m_components.append(Component{name.text, file, version, internal, singleton});
}

// The URI is passed in here because the parser does not store one. Messages keep the order in
// which the problems were found, and all are critical.
VList<VZelJS::DiagnosticMessage> VZelDirParser::errors(const VString &uri) const
{
    VList<VZelJS::DiagnosticMessage> result;
    result.reserve(m_errors.size());
    for (const Error &e : m_errors) {
        result.append(VZelJS::DiagnosticMessage(
            VtCriticalMsg, e.location, VZelJSUtils::locatedMessage(uri, e.location, e.text)));
    }
    return result;
}
