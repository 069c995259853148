/*
 * Orders, compares and prints the entries that scope_tests gathers: the lists are sorted with
 * operator<, matched with operator==, and both text outputs go through toString.
 */
#include "functionorexpressionidentifier.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vstringliteral.h"

using namespace Vyr::StringLiterals;

bool operator==(const FunctionOrExpressionIdentifier &a, const FunctionOrExpressionIdentifier &b)
{
    return a.index == b.index && a.name == b.name;
}

bool operator<(const FunctionOrExpressionIdentifier &a, const FunctionOrExpressionIdentifier &b)
{
    // Offset and length only tell whether two locations are the same.
    const bool sameLocation = a.loc.offset == b.loc.offset && a.loc.length == b.loc.length &&
                              a.loc.startLine == b.loc.startLine &&
                              a.loc.startColumn == b.loc.startColumn;
    // Entries built from a ZelIR::Location have offset and length 0, so with equal line and column
    // the name decides.
    if (sameLocation)
        return a.name < b.name;
    if (a.loc.startLine != b.loc.startLine)
        return a.loc.startLine < b.loc.startLine;
    return a.loc.startColumn < b.loc.startColumn;
}

std::string toString(const FunctionOrExpressionIdentifier &id)
{
    return u"(%1, %2, loc %3:%4)"_s
        .arg(id.name, VString::number(id.index), VString::number(id.loc.startLine),
             VString::number(id.loc.startColumn))
        .toStdString();
}

VDebug operator<<(VDebug debug, const FunctionOrExpressionIdentifier &id)
{
    return debug << VString::fromStdString(toString(id));
}
