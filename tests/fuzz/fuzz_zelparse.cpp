// libFuzzer target: arbitrary bytes through the Zel/JavaScript lexer and
// parser.
//
// The first input byte chooses the entry (document, script, module,
// expression) and whether the recovery modes are on; the rest is the text
// (UTF-8). The parse must end with a root or a critical diagnostic, never
// emit another message type, and the same text lexed line by line (as the
// indentation scanner does) must end every line.

#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int entry = data[0] & 3;
    const bool recovery = data[0] & 4;
    const VString code =
        VString::fromUtf8(reinterpret_cast<const char *>(data + 1), vsizetype(size - 1));

    VZelJS::Engine engine;
    VZelJS::Lexer lexer(&engine);
    lexer.setCode(code, 1, entry == 0 || entry == 3);
    VZelJS::Parser parser(&engine);
    parser.setRecovery(VZelJS::Parser::RecoveryMode::MissingMemberName, recovery);
    parser.setRecovery(VZelJS::Parser::RecoveryMode::MissingOperand, recovery);
    const bool ok = entry == 0   ? parser.parse()
                    : entry == 1 ? parser.parseScript()
                    : entry == 2 ? parser.parseModule()
                                 : parser.parse(VZelJS::Grammar::Tok_EntryExpression);
    bool error = false;
    for (const VZelJS::DiagnosticMessage &m : parser.diagnosticMessages()) {
        if (m.type != VtCriticalMsg && m.type != VtWarningMsg)
            std::abort();
        error |= m.isError();
    }
    if (ok == error || (ok && !parser.rootNode()))
        std::abort();

    // Line by line, carrying the state from line to line.
    VZelJS::Lexer::State state;
    vsizetype start = 0;
    while (start <= code.size()) {
        vsizetype end = code.indexOf(u'\n', start);
        if (end < 0)
            end = code.size();
        VZelJS::Lexer lines(nullptr, VZelJS::Lexer::LexMode::LineByLine);
        lines.setState(state);
        lines.setCode(code.mid(start, end - start) + u'\n', -1, true,
                      VZelJS::Lexer::CodeContinuation::Continue);
        for (vsizetype guard = 0;; ++guard) {
            const int k = lines.lex();
            if (k == VZelJS::Grammar::Tok_EndOfInput || k == VZelJS::Grammar::Tok_Error)
                break;
            if (guard > code.size() + 16)
                std::abort(); // a line that never ends
        }
        state = lines.state();
        start = end + 1;
    }
    return 0;
}
