#pragma once

// FunctionOrExpressionIdentifier: one method or script binding of a
// document, as the scopes or the compiled form list it. Two are equal when
// name and index agree (the location does not count); they sort by location
// (line, then column) and, on equal locations, by name.

#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljssourcelocation.h"
#include "vyr/zelcompiler/vzelirdocument.h"

#include <string>

class VDebug;

// One method or script binding, from the scopes or from the compiled form.
struct FunctionOrExpressionIdentifier
{
    FunctionOrExpressionIdentifier(const VString &name, const VZelJS::SourceLocation &location,
                                   int index)
        : name(name), loc(location), index(index)
    {}
    FunctionOrExpressionIdentifier(const VString &name, const ZelIR::Location &location, int index)
        : name(name), loc(0, 0, location.line, location.column), index(index)
    {}

    friend bool operator==(const FunctionOrExpressionIdentifier &a,
                           const FunctionOrExpressionIdentifier &b);
    friend bool operator<(const FunctionOrExpressionIdentifier &a,
                          const FunctionOrExpressionIdentifier &b);
    // "(name, index, loc line:column)", shown when two lists differ.
    friend std::string toString(const FunctionOrExpressionIdentifier &id);

    VString name;
    VZelJS::SourceLocation loc;
    int index;
};

// The same form as toString, on the debug stream.
VDebug operator<<(VDebug debug, const FunctionOrExpressionIdentifier &id);
