// The enumerations of the protocol records: registered by name under the
// protocol namespace in declaration order, every key written (as a number, or
// as the protocol's string for the trace value and the markup kind) and read
// back by value and by name in any letter case, and the reading of values
// that are neither.

#include "lsptestsupport.h"

#include "vyr/core/vmetaenum.h"
#include "vyr/core/vobject.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace VLspSpecification;
using namespace Vyr::Literals;
using LspTest::compact;
using LspTest::json;

namespace {

// Writes and reads back every key of E; returns what did not come back.
using KeyCheck = VStringList (*)();

// Problems are collected as text instead of stopping at the first, so one failing row in keys()
// can list several keys and inputs at once; an empty list means success. Each key is turned into a
// value of E and written to JSON once, and that written form is the yardstick for the ways of
// reading it back.
template<class E> VStringList checkKeys()
{
    VStringList problems;
    const VMetaEnum *meta = vMetaEnumOf<E>();
    // Without this exit the loop would dereference a null table. The returned list is not empty,
    // so the comparison with an empty list in keys() still fails for an enumeration that has no
    // table.
    if (!meta)
        return {u"no table"_s};
    for (int i = 0; i < meta->keyCount(); ++i) {
        const VString key = VString::fromUtf8(meta->key(i));
        const int value = meta->value(i);
        const VJsonValue written = VTypedJson::toJsonValue(E(value));
        // For the two enumerations written as text only the JSON type is checked here; their words
        // are compared elsewhere, such as "off" in reading_data(). The rest must write the plain
        // number.
        const bool asText = std::is_same_v<E, TraceValue> || std::is_same_v<E, MarkupKind>;
        if (asText ? !written.isString() : written != VJsonValue(value))
            problems << key + u" written as "_s + VString::fromUtf8(compact(written));
        // Five spellings of one value. For the last key of SymbolKind, TypeParameter with 26, they
        // are 26 as written, 26 again, the text "26", "typeparameter" and "TYPEPARAMETER". For the
        // text enumerations the first entry is the protocol's word, which makes the plain number a
        // case of its own.
        const VJsonValue inputs[] = {written, VJsonValue(value), VJsonValue(VString::number(value)),
                                     VJsonValue(key.toLower()), VJsonValue(key.toUpper())};
        for (const VJsonValue &input : inputs) {
            // The decoder reads the input as E and writes the result again, so comparing the
            // rewritten value with the first writing shows that the spelling led to the same
            // value. A warning counts as a problem even when the value is right.
            const LspTest::Decoded back = LspTest::decode<E>(input);
            if (back.written != written || !back.messages.isEmpty())
                problems << key + u" read from "_s + VString::fromUtf8(compact(input));
        }
    }
    return problems;
}

} // namespace

class TestVLspEnums : public VObject
{
    V_OBJECT(TestVLspEnums, VObject)

public:
    void registry();
    void keys_data();
    void keys();
    void reading_data();
    void reading();
    void semanticTokenModifierNames();

    V_META_BEGIN
    V_SLOT(registry)
    V_SLOT(keys_data)
    V_SLOT(keys)
    V_SLOT(reading_data)
    V_SLOT(reading)
    V_SLOT(semanticTokenModifierNames)
    V_META_END
};

// The 31 enumerations, found by name under the namespace in declaration order.
void TestVLspEnums::registry()
{
    // The comparison is by position, so an enumeration added to the namespace needs an entry here
    // at its place in the declaration order, and a row in keys_data() to have its keys checked.
    const VStringList expected{
        u"TraceValue"_s,
        u"ErrorCodes"_s,
        u"DiagnosticSeverity"_s,
        u"DiagnosticTag"_s,
        u"ResourceOperationKind"_s,
        u"FailureHandlingKind"_s,
        u"MarkupKind"_s,
        u"InitializeErrorCode"_s,
        u"MessageType"_s,
        u"WatchKind"_s,
        u"FileChangeType"_s,
        u"FileOperationPatternKind"_s,
        u"TextDocumentSyncKind"_s,
        u"TextDocumentSaveReason"_s,
        u"CompletionTriggerKind"_s,
        u"InsertTextFormat"_s,
        u"CompletionItemTag"_s,
        u"InsertTextMode"_s,
        u"CompletionItemKind"_s,
        u"SignatureHelpTriggerKind"_s,
        u"DocumentHighlightKind"_s,
        u"SymbolKind"_s,
        u"SymbolTag"_s,
        u"CodeActionKind"_s,
        u"PrepareSupportDefaultBehavior"_s,
        u"FoldingRangeKind"_s,
        u"SemanticTokenTypes"_s,
        u"SemanticTokenModifiers"_s,
        u"TokenFormat"_s,
        u"UniquenessLevel"_s,
        u"MonikerKind"_s,
    };
    VStringList names;
    for (const VMetaEnum *meta : VMetaEnumRegistry::enumsOf("VLspSpecification"))
        names << VString::fromUtf8(meta->name());
    VCOMPARE(names, expected);

    const VMetaEnum *errors = VMetaEnumRegistry::find("VLspSpecification", "ErrorCodes");
    VVERIFY(errors);
    VCOMPARE(errors->keyCount(), 15);
    // Keys that share a value keep their order; the first one names it.
    VCOMPARE(errors->value(5), -32099);
    VCOMPARE(errors->value(6), -32099);
    // The last key, lspReservedErrorRangeEnd, has the value -32800 too, as its row in keys_data()
    // says. The lookup by value must still give RequestCancelled, the key that comes earlier in
    // the table.
    VCOMPARE(VString::fromUtf8(errors->valueToKey(-32800)), u"RequestCancelled"_s);
    VCOMPARE(VString::fromUtf8(errors->key(14)), u"lspReservedErrorRangeEnd"_s);
}

// Every key of every enumeration round-trips by value and by name.
void TestVLspEnums::keys_data()
{
    // A plain function pointer hides E, so one column can hold the instantiations of checkKeys()
    // for different enumerations. The count and the last key pin the end of the table, where a key
    // added or dropped would show.
    VTest::addColumn<KeyCheck>("check");
    VTest::addColumn<int>("keyCount");
    VTest::addColumn<VString>("lastKey");
    VTest::addColumn<int>("lastValue");

    // The row name is more than a label: keys() looks the enumeration up in the registry by it, so
    // it has to be spelt exactly like the type.
    VTest::newRow("TraceValue") << &checkKeys<TraceValue> << 3 << u"Verbose"_s << 2;
    VTest::newRow("ErrorCodes") << &checkKeys<ErrorCodes> << 15 << u"lspReservedErrorRangeEnd"_s
                                << -32800;
    VTest::newRow("DiagnosticSeverity") << &checkKeys<DiagnosticSeverity> << 4 << u"Hint"_s << 4;
    VTest::newRow("DiagnosticTag") << &checkKeys<DiagnosticTag> << 2 << u"Deprecated"_s << 2;
    VTest::newRow("ResourceOperationKind")
        << &checkKeys<ResourceOperationKind> << 3 << u"Delete"_s << 2;
    VTest::newRow("FailureHandlingKind") << &checkKeys<FailureHandlingKind> << 4 << u"Undo"_s << 3;
    VTest::newRow("MarkupKind") << &checkKeys<MarkupKind> << 2 << u"Markdown"_s << 1;
    VTest::newRow("InitializeErrorCode")
        << &checkKeys<InitializeErrorCode> << 1 << u"UnknownProtocolVersion"_s << 1;
    VTest::newRow("MessageType") << &checkKeys<MessageType> << 4 << u"Log"_s << 4;
    // Three keys ending at 4, so the values are not consecutive: they are the bits 1, 2 and 4,
    // which a watcher can add up to one number.
    VTest::newRow("WatchKind") << &checkKeys<WatchKind> << 3 << u"Delete"_s << 4;
    VTest::newRow("FileChangeType") << &checkKeys<FileChangeType> << 3 << u"Deleted"_s << 3;
    VTest::newRow("FileOperationPatternKind")
        << &checkKeys<FileOperationPatternKind> << 2 << u"Folder"_s << 1;
    VTest::newRow("TextDocumentSyncKind")
        << &checkKeys<TextDocumentSyncKind> << 3 << u"Incremental"_s << 2;
    VTest::newRow("TextDocumentSaveReason")
        << &checkKeys<TextDocumentSaveReason> << 3 << u"FocusOut"_s << 3;
    VTest::newRow("CompletionTriggerKind")
        << &checkKeys<CompletionTriggerKind> << 3 << u"TriggerForIncompleteCompletions"_s << 3;
    VTest::newRow("InsertTextFormat") << &checkKeys<InsertTextFormat> << 2 << u"Snippet"_s << 2;
    VTest::newRow("CompletionItemTag")
        << &checkKeys<CompletionItemTag> << 1 << u"Deprecated"_s << 1;
    VTest::newRow("InsertTextMode")
        << &checkKeys<InsertTextMode> << 2 << u"AdjustIndentation"_s << 2;
    VTest::newRow("CompletionItemKind")
        << &checkKeys<CompletionItemKind> << 25 << u"TypeParameter"_s << 25;
    VTest::newRow("SignatureHelpTriggerKind")
        << &checkKeys<SignatureHelpTriggerKind> << 3 << u"ContentChange"_s << 3;
    VTest::newRow("DocumentHighlightKind")
        << &checkKeys<DocumentHighlightKind> << 3 << u"Write"_s << 3;
    VTest::newRow("SymbolKind") << &checkKeys<SymbolKind> << 26 << u"TypeParameter"_s << 26;
    VTest::newRow("SymbolTag") << &checkKeys<SymbolTag> << 1 << u"Deprecated"_s << 1;
    VTest::newRow("CodeActionKind")
        << &checkKeys<CodeActionKind> << 8 << u"SourceOrganizeImports"_s << 7;
    VTest::newRow("PrepareSupportDefaultBehavior")
        << &checkKeys<PrepareSupportDefaultBehavior> << 1 << u"Identifier"_s << 1;
    VTest::newRow("FoldingRangeKind") << &checkKeys<FoldingRangeKind> << 3 << u"Region"_s << 2;
    VTest::newRow("SemanticTokenTypes")
        << &checkKeys<SemanticTokenTypes> << 22 << u"Operator"_s << 21;
    VTest::newRow("SemanticTokenModifiers")
        << &checkKeys<SemanticTokenModifiers> << 10 << u"DefaultLibrary"_s << 9;
    VTest::newRow("TokenFormat") << &checkKeys<TokenFormat> << 1 << u"Relative"_s << 0;
    VTest::newRow("UniquenessLevel") << &checkKeys<UniquenessLevel> << 5 << u"Global"_s << 4;
    VTest::newRow("MonikerKind") << &checkKeys<MonikerKind> << 3 << u"Local"_s << 2;
}

void TestVLspEnums::keys()
{
    VFETCH(KeyCheck, check);
    VFETCH(int, keyCount);
    VFETCH(VString, lastKey);
    VFETCH(int, lastValue);

    const VMetaEnum *meta = VMetaEnumRegistry::find("VLspSpecification", VTest::currentDataTag());
    VVERIFY(meta);
    VCOMPARE(meta->keyCount(), keyCount);
    VCOMPARE(VString::fromUtf8(meta->key(keyCount - 1)), lastKey);
    VCOMPARE(meta->value(keyCount - 1), lastValue);
    VCOMPARE(check(), VStringList());
}

// Values that are neither a key nor a number of the enumeration.
void TestVLspEnums::reading_data()
{
    VTest::addColumn<LspTest::Decoder>("decoder");
    VTest::addColumn<VByteArray>("input"); // empty: absent
    VTest::addColumn<VByteArray>("written");

    VTest::newRow("trace: unknown word")
        << LspTest::decoder<TraceValue>() << VByteArray(R"("loud")") << VByteArray(R"("off")");
    VTest::newRow("trace: boolean")
        << LspTest::decoder<TraceValue>() << VByteArray("true") << VByteArray(R"("off")");
    VTest::newRow("trace: null") << LspTest::decoder<TraceValue>() << VByteArray("null")
                                 << VByteArray(R"("off")");
    VTest::newRow("trace: absent")
        << LspTest::decoder<TraceValue>() << VByteArray() << VByteArray(R"("off")");
    // The keys end at Markdown with 1, so 7 has no word. It is kept and written as a number,
    // unlike the trace value, whose unknown inputs above end as "off".
    VTest::newRow("markup kind: a number beyond the keys is written as a number")
        << LspTest::decoder<MarkupKind>() << VByteArray("7") << VByteArray("7");
    VTest::newRow("symbol kind: fraction")
        << LspTest::decoder<SymbolKind>() << VByteArray("2.5") << VByteArray("0");
    // The text is taken as a number even though the last key is Hint with 4; the range is not
    // checked, so 17 stays 17.
    VTest::newRow("severity: a decimal text outside the keys")
        << LspTest::decoder<DiagnosticSeverity>() << VByteArray(R"("17")") << VByteArray("17");
    VTest::newRow("code action kind: a dotted protocol kind names no key")
        << LspTest::decoder<CodeActionKind>() << VByteArray(R"("refactor.extract")")
        << VByteArray("0");
    // Names are matched in any letter case, which is why the protocol's lower-case word finds its
    // key. The dotted kind above matches none and ends as 0.
    VTest::newRow("code action kind: the protocol's quickfix")
        << LspTest::decoder<CodeActionKind>() << VByteArray(R"("quickfix")") << VByteArray("1");
    VTest::newRow("message type: an object")
        << LspTest::decoder<MessageType>() << VByteArray(R"({"a":1})") << VByteArray("0");
    VTest::newRow("uniqueness: the protocol's lower-case text")
        << LspTest::decoder<UniquenessLevel>() << VByteArray(R"("scheme")") << VByteArray("3");
}

void TestVLspEnums::reading()
{
    VFETCH(LspTest::Decoder, decoder);
    VFETCH(VByteArray, input);
    VFETCH(VByteArray, written);

    const VJsonValue value = input.isEmpty() ? VJsonValue(VJsonValue::Undefined) : json(input);
    // Text that does not parse gives an undefined value, which is also how an absent value is
    // passed. Without this check a typing slip in a row would run as the absent case.
    VVERIFY2(input.isEmpty() || !value.isUndefined(), "the row's JSON text parses");
    const LspTest::Decoded decoded = decoder(value);
    VCOMPARE(decoded.messages, VStringList());
    VVERIFY(!decoded.failed);
    VCOMPARE(compact(decoded.written), written);
}

// The legend's modifier names come from the keys, first letter in lower case,
// and modifier v is bit v of a token's modifier set.
void TestVLspEnums::semanticTokenModifierNames()
{
    const VMetaEnum *meta = vMetaEnumOf<SemanticTokenModifiers>();
    VVERIFY(meta);
    VStringList names;
    int bits = 0;
    for (int i = 0; i < meta->keyCount(); ++i) {
        VString name = VString::fromUtf8(meta->key(i));
        // Only the first letter is lowered: DefaultLibrary has to become defaultLibrary, and
        // lowering the whole name would lose the inner capital.
        names << name.left(1).toLower() + name.mid(1);
        // Readonly has the value 2 and Static 3, so the shifts give 4 and 8, and the set compared
        // below is 12.
        if (name == u"Readonly" || name == u"Static")
            bits |= 1 << meta->value(i);
    }
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    VCOMPARE(names, (VStringList{u"declaration"_s, u"definition"_s, u"readonly"_s, u"static"_s,
                                 u"deprecated"_s, u"abstract"_s, u"async"_s, u"modification"_s,
                                 u"documentation"_s, u"defaultLibrary"_s}));
    VCOMPARE(bits, 12);
}

VTEST_MAIN(TestVLspEnums)
