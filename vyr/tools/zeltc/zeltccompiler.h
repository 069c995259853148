#pragma once

// ZeltcCompiler: one run of zeltc over one document (see README.md).
//
// Every finding is an error, written to the error stream as one line
//   Error: <file>:<line>:<column>: <text> [<category>]
// or, without a position,
//   Error: <file>:: <text> [<category>]
// in this order: the document name check (alone: nothing else runs), the
// resource-collection files, reading and parsing, the import visitor's
// findings, then zeltc's own checks (zeltcchecks.h). The header and the
// implementation are written only when there is no finding, each through a
// temporary file renamed over the target, so a failed run leaves nothing
// half-written.

#include "vyr/core/vstringlist.h"

#include <cstdio>

struct ZeltcOptions
{
    VString document;
    VStringList resourceFiles;
    VString header;
    VString implementation;
    VString moduleName;
    VString exportMacro;
    VString exportInclude;
};

class ZeltcCompiler
{
public:
    explicit ZeltcCompiler(std::FILE *errors) : m_errors(errors) {}

    // 0 on success, 1 when there was a finding or a file could not be
    // written.
    int run(const ZeltcOptions &options);

    // Whether `fileName` (a path's last part) suits type compilation.
    static bool isSuitedFileName(const VString &fileName);

private:
    void error(const VString &file, int line, int column, const VString &text,
               const VString &category);
    bool checkResourceFile(const VString &path);
    bool writeOutputs(const ZeltcOptions &options, const VString &className,
                      const VString &baseClass, const VString &baseHeader);

    std::FILE *m_errors;
    int m_count = 0;
};
