#pragma once

// Token kinds of the Zel/JavaScript lexer and the pseudo kinds of the parser.
//
// The numbering is the library's own, except for three values that users
// write as numbers: end of input is 0, an identifier is 30 and the parser's
// expression entry is 132.

namespace VZelJS {
namespace Grammar {

enum TokenKind : int {
    Tok_EndOfInput = 0,

    // Punctuators.
    Tok_And = 1,         // &
    Tok_AndAnd = 2,      // &&
    Tok_AndEq = 3,       // &=
    Tok_Colon = 4,       // :
    Tok_Comma = 5,       // ,
    Tok_Divide = 6,      // /
    Tok_DivideEq = 7,    // /=
    Tok_Eq = 8,          // =
    Tok_EqEq = 9,        // ==
    Tok_EqEqEq = 10,     // ===
    Tok_Ge = 11,         // >=
    Tok_Gt = 12,         // >
    Tok_Shr = 13,        // >>
    Tok_ShrEq = 14,      // >>=
    Tok_UShr = 15,       // >>>
    Tok_UShrEq = 16,     // >>>=
    Tok_Le = 17,         // <=
    Tok_LParen = 18,     // (
    Tok_Lt = 19,         // <
    Tok_Shl = 20,        // <<
    Tok_ShlEq = 21,      // <<=
    Tok_Minus = 22,      // -
    Tok_MinusEq = 23,    // -=
    Tok_MinusMinus = 24, // --
    Tok_Not = 25,        // !
    Tok_NotEq = 26,      // !=
    Tok_NotEqEq = 27,    // !==
    Tok_Or = 28,         // |
    Tok_OrEq = 29,       // |=

    Tok_Identifier = 30,

    Tok_OrOr = 31,        // ||
    Tok_Plus = 32,        // +
    Tok_PlusEq = 33,      // +=
    Tok_PlusPlus = 34,    // ++
    Tok_Question = 35,    // ?
    Tok_Remainder = 36,   // %
    Tok_RemainderEq = 37, // %=
    Tok_Star = 38,        // *
    Tok_StarEq = 39,      // *=
    Tok_StarStar = 40,    // **
    Tok_StarStarEq = 41,  // **=
    Tok_Tilde = 42,       // ~
    Tok_Xor = 43,         // ^
    Tok_XorEq = 44,       // ^=
    Tok_At = 45,          // @
    Tok_Arrow = 46,       // =>
    Tok_Coalesce = 47,    // ??
    Tok_OptionalDot = 48, // ?.
    Tok_Semicolon = 49,   // ;
    Tok_Dot = 50,         // .
    Tok_Ellipsis = 51,    // ...
    Tok_LBrace = 52,      // {
    Tok_RBrace = 53,      // }
    Tok_LBracket = 54,    // [
    Tok_RBracket = 55,    // ]
    Tok_RParen = 56,      // )
    Tok_CoalesceEq = 57,  // ??=
    Tok_AndAndEq = 58,    // &&=
    Tok_OrOrEq = 59,      // ||=

    // JavaScript keywords.
    Tok_Break = 60,
    Tok_Case = 61,
    Tok_Catch = 62,
    Tok_Class = 63,
    Tok_Const = 64,
    Tok_Continue = 65,
    Tok_Debugger = 66,
    Tok_Default = 67,
    Tok_Delete = 68,
    Tok_Do = 69,
    Tok_Else = 70,
    Tok_Enum = 71,
    Tok_Export = 72,
    Tok_Extends = 73,
    Tok_False = 74,
    Tok_Finally = 75,
    Tok_For = 76,
    Tok_Function = 77,
    Tok_If = 78,
    Tok_Import = 79,
    Tok_In = 80,
    Tok_Instanceof = 81,
    Tok_New = 82,
    Tok_Null = 83,
    Tok_Return = 84,
    Tok_Super = 85,
    Tok_Switch = 86,
    Tok_This = 87,
    Tok_Throw = 88,
    Tok_True = 89,
    Tok_Try = 90,
    Tok_Typeof = 91,
    Tok_Var = 92,
    Tok_Void = 93,
    Tok_While = 94,
    Tok_With = 95,

    // Keywords of the declarative language (document mode only).
    Tok_Property = 100,
    Tok_Signal = 101,
    Tok_Readonly = 102,
    Tok_Required = 103,
    Tok_Component = 104,
    Tok_As = 105,
    Tok_On = 106,

    // A private name of a class member ("#name"; the spelling keeps the "#").
    Tok_PrivateName = 107,

    // Names and literals.
    Tok_NumericLiteral = 110,
    Tok_VersionNumber = 111, // major or minor part of an import version
    Tok_StringLiteral = 112,
    Tok_MultiLineStringLiteral = 113, // a string literal holding a raw line end
    Tok_ReservedWord = 114,           // future reserved words (implements, package, ...)

    // Template literal chunks.
    Tok_NoSubstitutionTemplate = 115, // `...`
    Tok_TemplateHead = 116,           // `...${
    Tok_TemplateMiddle = 117,         // }...${
    Tok_TemplateTail = 118,           // }...`

    // Line-by-line mode only: comments and constructs left open at the end
    // of the line.
    Tok_Comment = 120,
    Tok_PartialComment = 121,           // /* ... up to the end of the line
    Tok_PartialSingleQuoteString = 122, // '... up to the end of the line
    Tok_PartialDoubleQuoteString = 123, // "... up to the end of the line
    Tok_PartialTemplateHead = 124,      // `... up to the end of the line
    Tok_PartialTemplateMiddle = 125,    // }... up to the end of the line

    // Special kinds.
    Tok_Error = 126,                  // a lexical error (see Lexer::errorCode())
    Tok_None = 127,                   // no token
    Tok_AutomaticSemicolon = 128,     // inserted by the parser, never lexed
    Tok_CompatibilitySemicolon = 129, // inserted after do-while, never lexed

    // Parser entry pseudo kinds (Parser::parse(int)).
    Tok_EntryDocument = 130,
    Tok_EntryScript = 131,
    Tok_EntryExpression = 132,
    Tok_EntryModule = 133,
    Tok_EntryStatement = 134,
    Tok_EntryObjectMember = 135,

    // Lookahead pseudo kind (reserved; never returned by the lexer).
    Tok_Lookahead = 136,

    TokenKindCount = 137
};

} // namespace Grammar

// Flag bits of a regular expression literal (the lexer's regExpFlags(),
// RegExpLiteral::flags).
enum RegExpFlag : int {
    RegExp_Global = 0x01,      // g
    RegExp_IgnoreCase = 0x02,  // i
    RegExp_Multiline = 0x04,   // m
    RegExp_Unicode = 0x08,     // u
    RegExp_Sticky = 0x10,      // y
    RegExp_DotAll = 0x20,      // s
    RegExp_HasIndices = 0x40,  // d
    RegExp_UnicodeSets = 0x80, // v
};

} // namespace VZelJS
