#pragma once

// VZelJSTypeDescriptionReader: reads a type description (".zeltypes").
//
// A type description is written in Zel's object notation: a root object
// `Module` holding one `Component` per type, each with `Property`, `Signal`,
// `Method` (with `Parameter` children) and `Enum` objects. Members are
// bindings of literals: strings, numbers, booleans and arrays of them.
// vyr/zelcompiler/FILE-FORMATS.md lists every member.
//
// A syntax error, a missing or repeated member, or a value of the wrong type
// is an error: reading fails, and the types read so far are still handed out.
// An unknown member or object is a warning: it is skipped. Each message names
// the file, line and column.

#include "vyr/core/vstringlist.h"
#include "vyr/zelcompiler/vzeljsexportedscope.h"

class VZelJSTypeDescriptionReader
{
public:
    VZelJSTypeDescriptionReader() = default;
    VZelJSTypeDescriptionReader(const VString &fileName, const VString &data)
        : m_fileName(fileName), m_source(data)
    {}

    // Reads the text; appends the types in file order to `scopes` and the
    // module's dependencies ("VyrZel 6.0") to `dependencies`. True when no
    // error was found.
    bool operator()(VList<VZelJS::ExportedScope> *scopes, VStringList *dependencies);

    // The messages, one line each; empty when none.
    VString errorMessage() const { return m_errors; }
    VString warningMessage() const { return m_warnings; }

private:
    VString m_fileName;
    VString m_source;
    VString m_errors;
    VString m_warnings;
};
