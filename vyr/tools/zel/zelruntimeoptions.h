#pragma once

// The runtime's command line: the debugger argument
//   -zeljsdebugger=port:FIRST[,LAST][,block][,services:NAME[,NAME...]]
// and the path of the document. The value is split at ','; "services:"
// takes every item after it as one more service name.

#include "vyr/core/vstringlist.h"

struct ZelRuntimeOptions
{
    int firstPort = 0;
    int lastPort = 0;
    bool block = false;
    bool restricted = false;
    VStringList services;
    VString document;
    // -h, -help or --help: print zelRuntimeHelp() and exit 0; the other
    // arguments are not read.
    bool help = false;
};

// The usage line and the options, as --help prints them.
VString zelRuntimeHelp();

// False with a one-line reason in *error.
bool parseZelRuntimeArguments(const VStringList &arguments, ZelRuntimeOptions *options,
                              VString *error);
