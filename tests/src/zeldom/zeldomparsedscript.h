#pragma once

// A syntax tree parsed from a text as a script, a module, an expression or a
// document, with the engine that holds its memory and its code.

#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

#include <memory>

namespace ZelDomTest {

enum class Entry { Script, Module, Expression, Document };

struct Parsed
{
    std::shared_ptr<VZelJS::Engine> engine = std::make_shared<VZelJS::Engine>();
    VZelJS::AST::Node *root = nullptr;
    bool ok = false;

    VStringView text(VZelJS::SourceLocation l) const
    {
        return engine->code().mid(l.offset, l.length);
    }
};

inline Parsed parse(const VString &code, Entry entry)
{
    Parsed p;
    VZelJS::Lexer lexer(p.engine.get());
    lexer.setCode(code, 1, entry == Entry::Document || entry == Entry::Expression);
    VZelJS::Parser parser(p.engine.get());
    switch (entry) {
    case Entry::Script:
        p.ok = parser.parseScript();
        break;
    case Entry::Module:
        p.ok = parser.parseModule();
        break;
    case Entry::Expression:
        p.ok = parser.parseExpression();
        break;
    case Entry::Document:
        p.ok = parser.parse();
        break;
    }
    p.root = parser.rootNode();
    p.engine->setLexer(nullptr);
    return p;
}

} // namespace ZelDomTest
