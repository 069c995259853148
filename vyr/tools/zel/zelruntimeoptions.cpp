#include "zelruntimeoptions.h"

namespace {

const char debuggerPrefix[] = "-zeljsdebugger=";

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
            options->lastPort = options->firstPort;
            havePort = true;
            int last = 0;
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
    for (const VString &argument : arguments) {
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
        *error = VString("usage: zel -zeljsdebugger=port:FIRST[,LAST][,block][,services:NAMES] "
                         "DOCUMENT");
        return false;
    }
    if (options->document.isEmpty()) {
        *error = VString("no document given");
        return false;
    }
    return true;
}
