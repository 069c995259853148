#pragma once

// The enumerations of the DOM (element kinds and shapes, path roots and
// contexts, token regions, error levels, lookup kinds), their names as text
// with the reverse lookups, and the kind predicates.
//
// Every enumeration carries a reflection table (vmetaenum.h), so its keys and
// values can be listed at run time in declaration order.

#include "vyr/core/vglobal.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vmessagelogcontext.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vstring.h"

namespace VZelJS {
namespace Dom {

// clang-format off
#define VZELDOM_PATHROOT_LIST(X)                                                                   \
    X(Other, 0) X(Modules, 1) X(Cpp, 2) X(Libs, 3) X(Top, 4) X(Env, 5) X(Universe, 6)

#define VZELDOM_PATHCURRENT_LIST(X)                                                                \
    X(Other, 0) X(Obj, 1) X(ObjChain, 2) X(ScopeChain, 3) X(Component, 4) X(Module, 5)            \
    X(Ids, 6) X(Types, 7) X(LookupStrict, 8) X(LookupDynamic, 9) X(Lookup, 10)

#define VZELDOM_LOOKUPTYPE_LIST(X)                                                                 \
    X(PropertyDef, 0) X(Binding, 1) X(Property, 2) X(Method, 3) X(Type, 4) X(CppType, 5)          \
    X(Symbol, 6)

#define VZELDOM_DOMKIND_LIST(X)                                                                    \
    X(Empty, 0) X(Object, 1) X(List, 2) X(Map, 3) X(Value, 4) X(ScriptElement, 5)

// Declared in the order Debug, Info, Warning, Error, Fatal; the values equal
// the framework's message types (Info is 4).
#define VZELDOM_ERRORLEVEL_LIST(X)                                                                 \
    X(Debug, VtDebugMsg) X(Info, VtInfoMsg) X(Warning, VtWarningMsg) X(Error, VtCriticalMsg)      \
    X(Fatal, VtFatalMsg)

#define VZELDOM_ESCAPEOPTIONS_LIST(X) X(OuterQuotes, 0) X(NoOuterQuotes, 1)

#define VZELDOM_DOMTYPE_LIST(X)                                                                    \
    X(Empty, 0) X(ExternalItemInfo) X(ExternalItemPair) X(ZelDirectory) X(ZeldirFile)             \
    X(JsFile) X(ZelFile) X(ZeltypesFile) X(GlobalScope) X(EnumItem) X(EnumDecl) X(JsResource)    \
    X(ZeltypesComponent) X(ZelComponent) X(GlobalComponent) X(ModuleAutoExport) X(ModuleIndex)   \
    X(ModuleScope) X(ImportScope) X(Export) X(Import) X(Pragma) X(Id) X(ZelObject)               \
    X(ConstantData) X(SimpleObjectWrap) X(ScriptExpression) X(Reference) X(PropertyDefinition)   \
    X(Binding) X(MethodParameter) X(MethodInfo) X(Version) X(Comment) X(CommentedElement)        \
    X(RegionComments) X(AstComments) X(FileLocationsInfo) X(PropertyInfo) X(MockObject)         \
    X(MockOwner) X(Map) X(List) X(ListP) X(LoadInfo) X(ErrorMessage) X(FileLocationsNode)        \
    X(DomEnvironment) X(DomUniverse) X(ScriptElementWrap)                                        \
    X(ScriptElementStart, 50) X(ScriptBlockStatement, 50) X(ScriptIdentifierExpression)          \
    X(ScriptLiteral) X(ScriptRegExpLiteral) X(ScriptForStatement) X(ScriptIfStatement)           \
    X(ScriptPostExpression) X(ScriptUnaryExpression) X(ScriptBinaryExpression)                   \
    X(ScriptVariableDeclaration) X(ScriptVariableDeclarationEntry) X(ScriptReturnStatement)      \
    X(ScriptGenericElement) X(ScriptCallExpression) X(ScriptFormalParameter) X(ScriptArray)      \
    X(ScriptObject) X(ScriptProperty) X(ScriptType) X(ScriptElision) X(ScriptArrayEntry)         \
    X(ScriptPattern) X(ScriptSwitchStatement) X(ScriptCaseBlock) X(ScriptCaseClause)             \
    X(ScriptDefaultClause) X(ScriptWhileStatement) X(ScriptDoWhileStatement)                     \
    X(ScriptForEachStatement) X(ScriptTemplateExpressionPart) X(ScriptTemplateLiteral)           \
    X(ScriptTemplateStringPart) X(ScriptTaggedTemplate) X(ScriptTryCatchStatement)               \
    X(ScriptThrowStatement) X(ScriptLabelledStatement) X(ScriptBreakStatement)                   \
    X(ScriptContinueStatement) X(ScriptConditionalExpression) X(ScriptEmptyStatement)            \
    X(ScriptParenthesizedExpression) X(ScriptFunctionExpression) X(ScriptYieldExpression)        \
    X(ScriptNewExpression) X(ScriptNewMemberExpression) X(ScriptThisExpression)                  \
    X(ScriptSuperLiteral) X(ScriptElementStop)

#define VZELDOM_FILELOCATIONREGION_LIST(X)                                                         \
    X(AsTokenRegion, 0) X(BreakKeywordRegion) X(DoKeywordRegion) X(CaseKeywordRegion)             \
    X(CatchKeywordRegion) X(ColonTokenRegion) X(CommaTokenRegion) X(ComponentKeywordRegion)      \
    X(ContinueKeywordRegion) X(DefaultKeywordRegion) X(DollarLeftBraceTokenRegion)               \
    X(EllipsisTokenRegion) X(ElseKeywordRegion) X(EnumKeywordRegion) X(EnumValueRegion)          \
    X(EqualTokenRegion) X(ForKeywordRegion) X(FinalKeywordRegion) X(FinallyKeywordRegion)        \
    X(FirstSemicolonTokenRegion) X(FunctionKeywordRegion) X(IdColonTokenRegion)                  \
    X(IdNameRegion) X(IdTokenRegion) X(IdentifierRegion) X(IfKeywordRegion)                      \
    X(ImportTokenRegion) X(ImportUriRegion) X(InOfTokenRegion) X(LeftBacktickTokenRegion)        \
    X(LeftBraceRegion) X(LeftBracketRegion) X(LeftParenthesisRegion) X(MainRegion)               \
    X(NewKeywordRegion) X(OperatorTokenRegion) X(OnTargetRegion) X(OnTokenRegion)                \
    X(PragmaKeywordRegion) X(PragmaValuesRegion) X(PropertyKeywordRegion)                        \
    X(QuestionMarkTokenRegion) X(ReadonlyKeywordRegion) X(RequiredKeywordRegion)                 \
    X(ReturnKeywordRegion) X(RightBacktickTokenRegion) X(RightBraceRegion)                       \
    X(RightBracketRegion) X(RightParenthesisRegion) X(SecondSemicolonRegion)                     \
    X(SemicolonTokenRegion) X(SignalKeywordRegion) X(SuperKeywordRegion) X(StarTokenRegion)      \
    X(SwitchKeywordRegion) X(ThisKeywordRegion) X(ThrowKeywordRegion) X(TryKeywordRegion)        \
    X(TypeIdentifierRegion) X(TypeModifierRegion) X(VersionRegion) X(WhileKeywordRegion)         \
    X(YieldKeywordRegion)
// clang-format on

V_ENUM_CLASS(PathRoot, VZELDOM_PATHROOT_LIST)
V_ENUM_CLASS(PathCurrent, VZELDOM_PATHCURRENT_LIST)
V_ENUM_CLASS(LookupType, VZELDOM_LOOKUPTYPE_LIST)
V_ENUM_CLASS(DomKind, VZELDOM_DOMKIND_LIST)
V_ENUM_CLASS(ErrorLevel, VZELDOM_ERRORLEVEL_LIST)
V_ENUM_CLASS(EscapeOptions, VZELDOM_ESCAPEOPTIONS_LIST)
V_ENUM_CLASS(DomType, VZELDOM_DOMTYPE_LIST)
// Token regions of an element; not scoped, so the names are used bare.
V_ENUM(FileLocationRegion, VZELDOM_FILELOCATIONREGION_LIST, int)

// How an element is added under a name that may be taken: as one more entry
// (KeepExisting) or replacing the entry there (Overwrite).
enum class AddOption { KeepExisting = 0, Overwrite = 1 };

// Value-to-name maps, built once on first use. A later name with the value of
// an earlier one replaces it: 50 is "ScriptBlockStatement".
VMap<DomType, VString> domTypeToStringMap();
VMap<DomKind, VString> domKindToStringMap();
VMap<LookupType, VString> lookupTypeToStringMap();

// The name of the kind; the value in signed decimal when it has none.
VString domTypeToString(DomType k);
VString domKindToString(DomKind k);

// The kind named `name` (case-sensitive), from the name map above, so
// "ScriptElementStart" names none. Sets *ok to whether one was found.
DomType domTypeFromString(VStringView name, bool *ok = nullptr);

// The name of the region (empty for a value outside the enumeration), and the
// region of a name (case-sensitive; -1 for a text that names none).
VLatin1StringView fileLocationRegionName(FileLocationRegion region);
int fileLocationRegionValue(VStringView name);

bool domTypeIsExternalItem(DomType k);
// The kinds of the owning items: an item of such a kind is its own owner.
bool domTypeIsOwningItem(DomType k);
bool domTypeIsTopItem(DomType k);
bool domTypeIsContainer(DomType k);
bool domTypeIsScope(DomType k);

} // namespace Dom
} // namespace VZelJS
