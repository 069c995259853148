#pragma once

// vCompileZelFile: compiles one Zel document into its intermediate form
// (ZelIR::Document) and its JavaScript compilation unit.
//
// The compile parses the document, builds its object structure (objects,
// grouped and attached blocks, functions and bindings, numbered as the
// import visitor numbers them; see vzelirdocument.h) and lays out the unit.
// It needs no imports: what a name means is the import visitor's and the
// type resolver's business, run on `document.program` afterwards.
//
// Results:
//  - success: true, `error->message` empty, the save function called once
//    with the unit;
//  - failure (the file cannot be read, a syntax error, a save function that
//    fails, an ahead-of-time compiler asked for): false and a message, never
//    an empty one. A document nested too deeply is a syntax error.
//
//     ZelIR::Document document(path, path, false);
//     VZelJSCompileError error;
//     const bool ok = vCompileZelFile(document, path, VZelJSNoopSave, nullptr, &error);

#include "vyr/core/vhash.h"
#include "vyr/core/vstring.h"
#include "vyr/zelcompiler/vkilncompileddata.h"
#include "vyr/zelcompiler/vzelirdocument.h"

#include <functional>

struct VZelJSCompileError
{
    VString message;
    bool isSet() const { return !message.isEmpty(); }
};

// A function compiled ahead of time. This library compiles none; the type
// exists for the save function's signature.
struct VZelJSAotCompiledFunction
{
    int functionIndex = -1;
    VString code;
};

// An ahead-of-time compiler. None is available here: a compile that is
// given one fails and says so.
class VZelJSAotCompiler
{
public:
    virtual ~VZelJSAotCompiler();
};

namespace VZelJS {
// Receives warnings of code generation. The compiler here generates no code
// that could warn; the default interface is the one every caller passes.
class CodegenWarningInterface
{
public:
    virtual ~CodegenWarningInterface();
};
CodegenWarningInterface *defaultCodegenWarningInterface();
} // namespace VZelJS

using VZelJSSaveFunction =
    std::function<bool(const VKiln::CompiledData::SaveableUnitPointer &,
                       const VHash<int, VZelJSAotCompiledFunction> &, VString *)>;

bool vCompileZelFile(
    ZelIR::Document &document, const VString &inputFileName, const VZelJSSaveFunction &saveFunction,
    VZelJSAotCompiler *aotCompiler, VZelJSCompileError *error, bool storeSourceLocation = false,
    VZelJS::CodegenWarningInterface *warningInterface = VZelJS::defaultCodegenWarningInterface(),
    const VString *fileContents = nullptr);
