/*
 * Turns the argument list into a ZelRuntimeOptions and holds the help text. The arguments are
 * walked twice: once for a help request, then for the debugger argument, whose value goes to
 * parseDebuggerValue, and for one plain argument, the document. Parsing stops at the first error
 * with the reason in *error. The options may then be partly filled, so they count after a true
 * result only.
 */
#include "zelruntimeoptions.h"

namespace {

const char debuggerPrefix[] = "-zeljsdebugger=";
const char usageLine[] = "usage: zel -zeljsdebugger=port:FIRST[,LAST][,block][,services:NAMES] "
                         "DOCUMENT";

// Leaves *port alone unless the whole text is a number from 1 to 65535, so a caller can also use
// it to test whether an item is a port.
bool parsePortNumber(const VString &text, int *port)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return false;
    *port = value;
    return true;
}

bool parseDebuggerValue(const VString &value, ZelRuntimeOptions *options, VString *error)
{
    const VStringList items = value.split(VChar(u','));
    bool havePort = false;
    for (vsizetype i = 0; i < items.size(); ++i) {
        const VString &item = items.at(i);
        if (item.startsWith(VString("port:")) && !havePort) {
            if (!parsePortNumber(item.mid(5), &options->firstPort)) {
                *error = VString("not a port number: ") + item.mid(5);
                return false;
            }
            // Without a second number the range is the single port.
            options->lastPort = options->firstPort;
            havePort = true;
            int last = 0;
            // The item after the first port may be the end of the range or the next option.
            // "port:3768,3770,block" gives 3768 to 3770 and the extra ++i skips the used item; in
            // "port:3768,block" the word fails to parse and is left for the next round.
            if (i + 1 < items.size() && parsePortNumber(items.at(i + 1), &last)) {
                if (last < options->firstPort) {
                    *error = VString("the port range ends before it starts: ") + item +
                             VChar(u',') + items.at(i + 1);
                    return false;
                }
                options->lastPort = last;
                ++i;
            }
        } else if (item == VString("block")) {
            options->block = true;
        } else if (item.startsWith(VString("services:"))) {
            // Set even when the name after the colon is empty, so a restriction is told apart from
            // no "services:" item at all. The inner loop moves i to the end, so a "block" placed
            // after it becomes a service name.
            options->restricted = true;
            options->services.append(item.mid(9));
            for (++i; i < items.size(); ++i)
                options->services.append(items.at(i));
        } else {
            *error = VString("unknown debugger option: ") + item;
            return false;
        }
    }
    if (!havePort) {
        *error = VString("the debugger argument names no port");
        return false;
    }
    return true;
}

} // namespace

bool parseZelRuntimeArguments(const VStringList &arguments, ZelRuntimeOptions *options,
                              VString *error)
{
    bool haveDebugger = false;
    // A pass of its own, so that a help request wins even over a faulty argument standing before
    // it.
    for (const VString &argument : arguments) {
        if (argument == VString("-h") || argument == VString("-help") ||
            argument == VString("--help")) {
            options->help = true;
            return true;
        }
    }
    for (const VString &argument : arguments) {
        // sizeof counts the closing zero of the prefix, hence the - 1. A second debugger argument
        // fails the haveDebugger test and ends as an unexpected argument, because it starts with
        // '-'.
        if (argument.startsWith(VString(debuggerPrefix)) && !haveDebugger) {
            if (!parseDebuggerValue(argument.mid(vsizetype(sizeof debuggerPrefix - 1)), options,
                                    error))
                return false;
            haveDebugger = true;
        } else if (argument.startsWith(VChar(u'-')) || !options->document.isEmpty()) {
            *error = VString("unexpected argument: ") + argument;
            return false;
        } else {
            options->document = argument;
        }
    }
    if (!haveDebugger) {
        *error = VString(usageLine);
        return false;
    }
    if (options->document.isEmpty()) {
        *error = VString("no document given");
        return false;
    }
    return true;
}

VString zelRuntimeHelp()
{
    return VString(usageLine) +
           VString("\n\nRuns a Zel document under the debugger: serves the debug protocol on the\n"
                   "loopback address and answers the translation service from the document's\n"
                   "translatable texts, until it is killed.\n"
                   "\n"
                   "Options:\n"
                   "  -zeljsdebugger=port:FIRST[,LAST][,block][,services:NAMES]\n"
                   "      port:FIRST[,LAST]  listen on the first free port of the range\n"
                   "      block              read the document only after the debugger's hello\n"
                   "      services:NAMES     offer only these services (every item after it)\n"
                   "  -h, -help, --help      show this help and exit");
}
