#pragma once

// Receiver of the legacy directives at the top of a JavaScript file.

class VString;

namespace VZelJS {

// The lexer of an engine in whole-code mode, outside document mode, reports
// the directive lines that precede the first token of the code:
//   .pragma library                          -> pragmaLibrary()
//   .import "file.js" as Qualifier           -> importFile(...)
//   .import Dotted.Uri 1.2 as Qualifier      -> importModule(...) (version may be absent)
// The base class ignores everything; subclasses override what they collect.
class Directives
{
public:
    virtual ~Directives() = default;

    virtual void pragmaLibrary() {}
    virtual void importFile(const VString &jsfile, const VString &qualifier, int line, int column)
    {
        (void)jsfile, (void)qualifier, (void)line, (void)column;
    }
    virtual void importModule(const VString &uri, const VString &version, const VString &qualifier,
                              int line, int column)
    {
        (void)uri, (void)version, (void)qualifier, (void)line, (void)column;
    }
};

} // namespace VZelJS
