// The completion engine run in-process at positions of the documents of the
// data folder: what it proposes, with which kind and snippet text, what it
// must not propose, and the rules that every answer keeps.

#include "zells_utils_tests.h"

#include "zells/analysis/vzellsutils.h"
#include "zells/features/vzellscompletion.h"

#include "lsp/vlspenums.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vduplicatetracker.h"
#include "vyr/core/vfactoryloader.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/test/vtest.h"

#include <algorithm>

using namespace Vyr::Literals;
using VLspSpecification::CompletionItem;
using VLspSpecification::CompletionItemKind;
using VLspSpecification::InsertTextMode;

namespace {

using Expected = zells_utils_tests::ExpectedCompletion;
using ExpectedList = zells_utils_tests::ExpectedCompletions;

// Substitutes by plain text replacement, "%1" first and then "%2", at each place they occur. A
// format without "%2" is fine, and "${1:name}" stays untouched because it holds no percent sign.
// With an empty `first` and "VB." as `second`, "%1NumberAnimation" becomes "NumberAnimation" and
// "%2Easing" becomes "VB.Easing".
VString fillPrefixes(const char *format, VStringView first, VStringView second)
{
    VString text = VString::fromUtf8(format);
    text.replace(u"%1"_s, first.toString());
    text.replace(u"%2"_s, second.toString());
    return text;
}

// The kind's number; -1 when the item has none.
int kindNumber(const CompletionItem &item)
{
    // The kind is optional and is stored as a JSON value, so there are two ways to end at -1: no
    // kind at all, or a value that is not an integer.
    return item.kind ? item.kind->toInt(-1) : -1;
}

// The enum key of a kind number, for failure messages. A negative number, which kindNumber() gives
// for an absent kind, and a number the enum does not know both give an empty string, so the
// message then shows ''.
VString kindName(int kind)
{
    const char *name = kind < 0 ? nullptr : vMetaEnumOf<CompletionItemKind>()->valueToKey(kind);
    return name ? VString::fromUtf8(name) : VString();
}

} // namespace

// Two prefixes are needed because a qualifier can already stand in the document in front of the
// cursor. The inserted type then goes without it, while a type named further inside the text still
// needs it: briskSnippets("", "VB.") gives "State {" but "VB.PropertyChanges {" within it. With
// equal prefixes both are qualified or both are bare.
zells_utils_tests::ExpectedCompletions
zells_utils_tests::briskSnippets(VStringView typePrefix, VStringView innerPrefix) const
{
    // Pairs of label and insert text. completionFailure() compares the texts character by
    // character, so tabs, line breaks and even the space in "${5: 5}" count. "%2" appears just
    // where a text names a second type: Easing in NumberAnimation and PropertyChanges in State.
    static const char *const table[][2] = {
        {"%1BorderImage snippet",
         "%1BorderImage {\n\tid: ${1:name}\n\tsource: \"${2:file}\"\n\twidth: ${3:100}; height: "
         "${4:100}\n\tborder.left: ${5: 5}; border.top: ${5}\n\tborder.right: ${5}; "
         "border.bottom: ${5}\n}"},
        {"%1ColorAnimation snippet",
         "%1ColorAnimation {\n\tfrom: \"${1:white}\"\n\tto: \"${2:black}\"\n\tduration: "
         "${3:200}\n}"},
        {"%1Image snippet", "%1Image {\n\tid: ${1:name}\n\tsource: \"${2:file}\"\n}"},
        {"%1Item snippet", "%1Item {\n\tid: ${1:name}\n}"},
        {"%1NumberAnimation snippet",
         "%1NumberAnimation {\n\ttarget: ${1:object}\n\tproperty: \"${2:name}\"\n\tduration: "
         "${3:200}\n\teasing.type: %2Easing.${4:InOutQuad}\n}"},
        {"%1NumberAnimation with targets snippet",
         "%1NumberAnimation {\n\ttargets: [${1:object}]\n\tproperties: \"${2:name}\"\n\tduration: "
         "${3:200}\n}"},
        {"%1PauseAnimation snippet", "%1PauseAnimation {\n\tduration: ${1:200}\n}"},
        {"%1PropertyAction snippet",
         "%1PropertyAction {\n\ttarget: ${1:object}\n\tproperty: \"${2:name}\"\n}"},
        {"%1PropertyAction with targets snippet",
         "%1PropertyAction {\n\ttargets: [${1:object}]\n\tproperties: \"${2:name}\"\n}"},
        {"%1PropertyChanges snippet", "%1PropertyChanges {\n\ttarget: ${1:object}\n}"},
        {"%1State snippet",
         "%1State {\n\tname: ${1:name}\n\t%2PropertyChanges {\n\t\ttarget: ${2:object}\n\t}\n}"},
        {"%1Text snippet", "%1Text {\n\tid: ${1:name}\n\ttext: qsTr(\"${2:text}\")\n}"},
        {"%1Transition snippet",
         "%1Transition {\n\tfrom: \"${1:fromState}\"\n\tto: \"${2:toState}\"\n}"},
    };
    ExpectedCompletions items;
    for (const auto &row : table) {
        // The label is filled as well as the text, so with the prefix "VB." the expected label is
        // "VB.Item snippet" and not "Item snippet".
        items.append({fillPrefixes(row[0], typePrefix, innerPrefix), CompletionItemKind::Snippet,
                      fillPrefixes(row[1], typePrefix, innerPrefix)});
    }
    return items;
}

// Unlike the type snippets, these have no placeholder in their labels: the label is the same for
// every prefix, and just the type names within the text change. A row that expects the qualified
// variant therefore differs from the unqualified one in the snippet text alone.
zells_utils_tests::ExpectedCompletions
zells_utils_tests::briskBindingSnippets(VStringView prefix) const
{
    static const char *const table[][2] = {
        {"states binding with PropertyChanges in State",
         "states: [\n\t%1State {\n\t\tname: \"${1:name}\"\n\t\t%1PropertyChanges {\n\t\t\ttarget: "
         "${2:object}\n\t\t}\n\t}\n]"},
        {"transitions binding with Transition",
         "transitions: [\n\t%1Transition {\n\t\tfrom: \"${1:fromState}\"\n\t\tto: "
         "\"${2:fromState}\"\n\t}\n]"},
    };
    ExpectedCompletions items;
    for (const auto &row : table) {
        // The table holds no "%2", so the second argument has no effect here; `prefix` is passed
        // twice to satisfy the signature.
        items.append({fillPrefixes(row[0], prefix, prefix), CompletionItemKind::Snippet,
                      fillPrefixes(row[1], prefix, prefix)});
    }
    return items;
}

// Works in two passes. The first applies the general rules to the sorted items and fills
// `proposed`; the second looks up the expected items. A broken rule returns at once, so `proposed`
// then holds just the labels sorted before the offending item and is complete only if the first
// pass ended. `proposed` must not be null and should come in empty, because it is added to and not
// cleared. `items` is a copy, so sorting leaves the caller's list as it was.
VString zells_utils_tests::completionFailure(VList<CompletionItem> items,
                                             const ExpectedCompletions &expected,
                                             VSet<VString> *proposed)
{
    // Sorting makes the failure message independent of the order in which the engine proposes
    // different labels: both the first broken rule and the listing of labels follow from this
    // order.
    std::sort(items.begin(), items.end(), [](const CompletionItem &a, const CompletionItem &b) {
        return std::lexicographical_compare(
            a.label.begin(), a.label.end(), b.label.begin(), b.label.end(), [](char x, char y) {
                // Plain char may be signed, and then a byte of 0x80 or more compares as negative:
                // 0xEF would be -17 and sort before 'a', which is 97. The casts put non-ASCII
                // labels after the ASCII ones on every platform.
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
    });

    // One tracker per kind, since a label may legitimately occur under two kinds, such as "for" as
    // a keyword and as a snippet. Kinds without a tracker here, such as Method or Variable, may
    // repeat a label without failing.
    VDuplicateTracker<VString> modules, keywords, classes, fields, snippets, properties;
    VStringList listing;
    for (const CompletionItem &item : items) {
        const VString label = VString::fromUtf8(item.label);
        // The prefix is searched anywhere in the label, not just at its start, and before the kind
        // is looked at, so this rule holds for items of any kind.
        for (const VString &prefix : {u"$internal$."_s, u"$module$."_s, u"$anonymous$."_s}) {
            if (label.contains(prefix))
                return u"Label with the internal prefix %1: %2"_s.arg(prefix, label);
        }
        // An item without a kind arrives here as -1 and takes the default branch: it breaks no
        // rule of a kind, but its label is still recorded below.
        switch (kindNumber(item)) {
        case int(CompletionItemKind::Module):
            if (modules.hasSeen(label))
                return u"Duplicate module: "_s + label;
            break;
        case int(CompletionItemKind::Keyword):
            if (keywords.hasSeen(label))
                return u"Duplicate keyword: "_s + label;
            break;
        case int(CompletionItemKind::Class):
            if (classes.hasSeen(label))
                return u"Duplicate class: "_s + label;
            break;
        case int(CompletionItemKind::Field):
            if (fields.hasSeen(label))
                return u"Duplicate field: "_s + label;
            break;
        case int(CompletionItemKind::Snippet):
            if (snippets.hasSeen(label))
                return u"Duplicate snippet: "_s + label;
            // The mode tells the editor to fit the following lines to the indentation of the line
            // where the text is inserted. A single line has nothing to fit, so the mode is
            // demanded only when the text has a line break. A lone '\r' counts as one too.
            if (item.insertText &&
                (item.insertText->contains('\n') || item.insertText->contains('\r')) &&
                item.insertTextMode != InsertTextMode::AdjustIndentation) {
                return u"Snippet spanning lines without AdjustIndentation: "_s + label;
            }
            break;
        case int(CompletionItemKind::Property):
            if (properties.hasSeen(label))
                return u"Duplicate property: "_s + label;
            // The mere presence of an insert text fails, even when it equals the label. Without
            // one, the protocol has the editor insert the label itself.
            if (item.insertText)
                return u"Property with an insert text: "_s + label;
            break;
        default:
            break;
        }
        // Reached only by items that broke no rule. The set answers the lookups here and those of
        // the caller; the listing keeps the sorted order and repeated labels for the message.
        proposed->insert(label);
        listing.append(label);
    }
    const VString labels = listing.join(u", "_s);

    // Expected items are tried in the order of the row, so the first one that is missing, has the
    // wrong kind or has a different text decides the message.
    for (const Expected &e : expected) {
        if (!proposed->contains(e.label))
            return u"no %1 in %2"_s.arg(e.label, labels);
        // Several items can share a label, so the search goes on past those of another kind.
        // `lastKind` remembers the last one seen for the message: with "lala" as Method and then
        // as Variable, and Property expected, the message names 'Variable'.
        int lastKind = -1;
        bool matched = false;
        for (const CompletionItem &item : items) {
            if (VString::fromUtf8(item.label) != e.label)
                continue;
            lastKind = kindNumber(item);
            if (lastKind != int(e.kind))
                continue;
            matched = true;
            // An absent insert text is treated as an empty one. As an empty `snippet` switches the
            // comparison off, a row can demand a certain text but cannot demand that there is
            // none.
            const VString text = VString::fromUtf8(item.insertText.value_or(VByteArray()));
            if (!e.snippet.isEmpty() && text != e.snippet) {
                return u"Snippet text of '%1' differs:\n   Actual: %2\n Expected: %3"_s.arg(
                    e.label, text, e.snippet);
            }
            // The first item of the right label and kind settles the matter. For snippets there
            // can be no second one, because a repeated snippet label has already failed above.
            break;
        }
        // The label was proposed, but not with this kind. If the last item of that label had no
        // kind, `lastKind` is -1 and the quotes in the message stay empty.
        if (!matched) {
            return u"Completion item '%1' has wrong kind '%2'"_s.arg(e.label, kindName(lastKind));
        }
    }
    // The empty string stands for success; completions() tests it with isEmpty() and
    // completionChecks() compares it with the row's empty message.
    return VString();
}

// A missing plug-in gives a warning and not a failure, so that rows which need no plug-in snippets
// still give their result. `m_completionPlugins` is dereferenced here and must exist by then.
void zells_utils_tests::initTestCase()
{
    VZelDataTest::initTestCase();
    // Without the plug-in every row that expects its snippets fails with
    // "no ... in ..."; say once why.
    if (VZelLSCompletion(*m_completionPlugins).pluginCount() == 0)
        vWarning() << "No completion plug-in was found in the plug-in folder \"/zells\": the "
                      "rows that expect its snippets fail.";
}

// Describes one position to the engine in two ways: as the item found in the loaded document, and
// as an offset into the text of the same file. Both are derived from the same line and character
// and have to agree. The answer then goes through completionFailure(), and last come the labels
// that must be absent.
void zells_utils_tests::completions()
{
    VFETCH(VString, filePath);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(ExpectedCompletions, expected);
    VFETCH(VStringList, notExpected);

    // No row passes extra import paths, so rows on documents of one folder share a single
    // environment and its loaded types. The document itself is a field of the returned record.
    const DomItem file =
        createEnvironmentAndLoadFile(filePath, VStringList()).first.field(u"currentItem"_s);
    const VList<VZelLSUtils::ItemLocation> locations =
        VZelLSUtils::itemsFromTextLocation(file, line - 1, character - 1);

    // An expected failure has to be announced before the check it concerns, which is the size
    // comparison below. The first argument must be spelled like the name of the data row, or the
    // announcement has no effect. Abort ends the row there, so the engine is not asked about a
    // position without a usable item.
    VEXPECT_FAIL("binaryExpressionMissingRHSWithSemicolon",
                 "Current parser cannot recover from this error yet!", Abort);
    VEXPECT_FAIL("binaryExpressionMissingRHSWithStatement",
                 "Current parser cannot recover from this error yet!", Abort);
    // Exactly one item is required, since locations.first() below is the one handed to the engine:
    // with none there would be nothing to hand over, and with several the choice would be
    // arbitrary.
    VCOMPARE(locations.size(), vsizetype(1));

    // The text is read again from disk because the context needs the raw characters around the
    // cursor. It has to be the same content that was loaded into the environment, or the offset
    // would point elsewhere than the item.
    VFile source(filePath);
    VVERIFY(source.open(VIODevice::ReadOnly));
    const VString code = VString::fromUtf8(source.readAll());
    // Computed on the decoded string, so the offset counts string units and not UTF-8 bytes. The
    // same subtraction of 1 is needed as for the item lookup.
    const vsizetype offset = VZelLSUtils::textOffsetFrom(code, line - 1, character - 1);
    const CompletionContextStrings context(code, offset);

    // The engine is built anew for each row, while the plug-ins it draws on are loaded once and
    // shared.
    const VZelLSCompletion engine(*m_completionPlugins);
    const VList<CompletionItem> items = engine.completions(locations.first().domItem, context);

    // An empty expectation is the strictest one: nothing at all may be proposed. The row ends
    // here, so its `notExpected` list is not consulted and the rules of completionFailure() are
    // not applied.
    if (expected.isEmpty()) {
        // The check below would just report that the list is not empty, so the labels are printed
        // first to show what was proposed.
        if (!items.isEmpty()) {
            VStringList labels;
            for (const CompletionItem &item : items)
                labels.append(VString::fromUtf8(item.label));
            vDebug() << "Received unexpected completions:" << labels.join(u", "_s);
        }
        VVERIFY(items.isEmpty());
        return;
    }

    // Filled by completionFailure(). The check on `failure` leaves the function when a rule or an
    // expected item failed, so the loop below works on a complete set.
    VSet<VString> proposed;
    const VString failure = completionFailure(items, expected, &proposed);
    VVERIFY2(failure.isEmpty(), failure.toUtf8().constData());

    // The announcement of the expected failure stands inside the loop because it covers just the
    // next check. With Abort the row ends at the first label that fails as announced, and the
    // labels after it are not examined.
    for (const VString &label : notExpected) {
        VEXPECT_FAIL("ignoreNonRelatedTypesForPropertyDefinitionBinding",
                     "Filtering by Type not implemented yet, for example to avoid proposing "
                     "binding Items to Rectangle properties.",
                     Abort);
        // Compares whole labels and ignores the kind: "Item" in `notExpected` forbids an item
        // labelled "Item" of any kind, but not "VB.Item" or "Item snippet".
        VVERIFY2(!proposed.contains(label),
                 u"found unexpected completion  %1"_s.arg(label).toUtf8().constData());
    }
}

namespace {

// Builds an item with nothing set beyond what the row asks for. Leaving `insertText` null keeps
// the field absent, which matters because completionFailure() treats a property with any insert
// text, even an empty one, as a failure.
CompletionItem handMade(const char *label, CompletionItemKind kind,
                        const char *insertText = nullptr, bool adjustIndentation = false)
{
    CompletionItem item;
    item.label = VByteArray(label);
    item.kind = VJsonValue(int(kind));
    if (insertText)
        item.insertText = VByteArray(insertText);
    if (adjustIndentation)
        item.insertTextMode = InsertTextMode::AdjustIndentation;
    return item;
}

} // namespace

// Tests the checker itself on small hand-made lists, since a checker that let everything pass
// would make the completion rows worthless. `failure` is the exact message wanted, empty for a
// list that must pass. Rows with `none` break a general rule, so they fail before any expected
// item is looked up.
void zells_utils_tests::completionChecks_data()
{
    VTest::addColumn<VList<CompletionItem>>("items");
    VTest::addColumn<ExpectedCompletions>("expected");
    VTest::addColumn<VString>("failure");

    using K = CompletionItemKind;
    const ExpectedList none;
    VTest::newRow("repeated property")
        << VList<CompletionItem>{handMade("width", K::Property), handMade("width", K::Property)}
        << none << u"Duplicate property: width"_s;
    // The text has a single line and no mode, which is allowed, so the repeated label is the sole
    // reason for the failure.
    VTest::newRow("repeated snippet")
        << VList<CompletionItem>{handMade("let", K::Snippet, "let $0"),
                                 handMade("let", K::Snippet, "let $0")}
        << none << u"Duplicate snippet: let"_s;
    // Must pass. It shows that duplicates are counted per kind, and that the lookup goes on when
    // the first item of the label has the other kind. The text spans lines, hence the `true` that
    // sets AdjustIndentation.
    VTest::newRow("keyword and snippet with one label")
        << VList<CompletionItem>{handMade("for", K::Snippet, "for ($1) {\n\t$0\n}", true),
                                 handMade("for", K::Keyword)}
        << ExpectedList{{u"for"_s, K::Keyword, VString()},
                        {u"for"_s, K::Snippet, u"for ($1) {\n\t$0\n}"_s}}
        << VString();
    // The mode is left unset, and the break is "\r\n" rather than "\n" alone.
    VTest::newRow("multi-line snippet without AdjustIndentation")
        << VList<CompletionItem>{handMade("block", K::Snippet, "{\r\n}")} << none
        << u"Snippet spanning lines without AdjustIndentation: block"_s;
    // The insert text equals the label and so would insert the same thing, yet it still counts as
    // a failure.
    VTest::newRow("property with insert text")
        << VList<CompletionItem>{handMade("width", K::Property, "width")} << none
        << u"Property with an insert text: width"_s;
    // The message names the matched prefix first and the whole label after the colon, so the
    // prefix appears twice in it.
    VTest::newRow("internal prefix")
        << VList<CompletionItem>{handMade("$anonymous$.Item", K::Class)} << none
        << u"Label with the internal prefix $anonymous$.: $anonymous$.Item"_s;
    // Neither Method nor Variable has a duplicate rule, so the shared label passes the first pass
    // and fails on the kind. The message names the kind of the last item looked at.
    VTest::newRow("label only with a wrong kind")
        << VList<CompletionItem>{handMade("lala", K::Method), handMade("lala", K::Variable)}
        << ExpectedList{{u"lala"_s, K::Property, VString()}}
        << u"Completion item 'lala' has wrong kind 'Variable'"_s;
    // Label and kind match and the texts differ in one digit, so the failure can come from the
    // text comparison alone.
    VTest::newRow("wrong snippet text")
        << VList<CompletionItem>{handMade("let", K::Snippet, "let $1")}
        << ExpectedList{{u"let"_s, K::Snippet, u"let $0"_s}}
        << u"Snippet text of 'let' differs:\n   Actual: let $1\n Expected: let $0"_s;
    // U+FF21 is EF BC A1 in UTF-8 and comes before U+1F600 (F0 9F 98 80),
    // unlike in UTF-16, where the surrogate D83D comes first.
    VTest::newRow("sorted by UTF-8 bytes")
        << VList<CompletionItem>{handMade("\xF0\x9F\x98\x80", K::Text),
                                 handMade("b", K::Text),
                                 handMade("\xEF\xBC\xA1", K::Text),
                                 handMade("ab", K::Text),
                                 handMade("B", K::Text),
                                 handMade("a", K::Text)}
        << ExpectedList{{u"z"_s, K::Text, VString()}}
        << u"no z in B, a, ab, b, \uFF21, \U0001F600"_s;
    // Built by hand because handMade() always sets a kind. kindNumber() gives -1 for it, which
    // equals no enum value, and kindName(-1) is empty, hence the '' in the message.
    CompletionItem kindless;
    kindless.label = "x";
    VTest::newRow("absent kind matches no kind")
        << VList<CompletionItem>{kindless} << ExpectedList{{u"x"_s, K::Text, VString()}}
        << u"Completion item 'x' has wrong kind ''"_s;
}

// Compares the whole message, so a change to the wording in completionFailure() has to be repeated
// in the rows. `proposed` is not examined here, but the function writes through the pointer and
// needs a set.
void zells_utils_tests::completionChecks()
{
    VFETCH(VList<CompletionItem>, items);
    VFETCH(ExpectedCompletions, expected);
    VFETCH(VString, failure);

    VSet<VString> proposed;
    VCOMPARE(completionFailure(items, expected, &proposed), failure);
}

namespace {

// The snippets of definitions inside an object body.
[[maybe_unused]] ExpectedList declarationSnippetItems()
{
    // Pairs of label and exact insert text. They name no imported type, so there is no prefix to
    // fill in. "$0" or "${0:...}" marks where the cursor ends after the numbered stops. The texts
    // for function, enum and component span lines, so the engine's items must also carry
    // AdjustIndentation to pass completionFailure().
    static const char *const table[][2] = {
        {"property type name: value;", "property ${1:type} ${2:name}: ${0:value};"},
        {"readonly property type name: value;",
         "readonly property ${1:type} ${2:name}: ${0:value};"},
        {"default property type name: value;", "default property ${1:type} ${2:name}: ${0:value};"},
        {"default required property type name: value;",
         "default required property ${1:type} ${2:name}: ${0:value};"},
        {"required property type name: value;",
         "required property ${1:type} ${2:name}: ${0:value};"},
        {"property type name;", "property ${1:type} ${0:name};"},
        {"required property type name;", "required property ${1:type} ${0:name};"},
        {"default property type name;", "default property ${1:type} ${0:name};"},
        {"default required property type name;", "default required property ${1:type} ${0:name};"},
        {"final property type name;", "final property ${1:type} ${0:name};"},
        {"default final property type name;", "default final property ${1:type} ${0:name};"},
        {"final required property type name;", "final required property ${1:type} ${0:name};"},
        {"final readonly property type name;", "final readonly property ${1:type} ${0:name};"},
        {"default final required property type name;",
         "default final required property ${1:type} ${0:name};"},
        {"signal name(arg1:type1, ...)", "signal ${1:name}($0)"},
        {"signal name;", "signal ${0:name};"},
        {"required name;", "required ${0:name};"},
        {"function name(args...): returnType { statements...}",
         "function ${1:name}($2): ${3:returnType} {\n\t$0\n}"},
        {"enum name { Values...}", "enum ${1:name} {\n\t${0:values}\n}"},
        {"component Name: BaseType { ... }", "component ${1:name}: ${2:baseType} {\n\t$0\n}"},
    };
    ExpectedList items;
    for (const auto &row : table) {
        items.append(
            {VString::fromUtf8(row[0]), CompletionItemKind::Snippet, VString::fromUtf8(row[1])});
    }
    return items;
}

} // namespace

// The column names and types must match what completions() fetches. Positions are fixed numbers
// counted from 1, so inserting or removing a line in one of the documents shifts the rows that
// point below it. The two calls at the end add their rows to the same columns and therefore have
// to follow the column definitions.
void zells_utils_tests::completions_data()
{
    VTest::addColumn<VString>("filePath");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<ExpectedCompletions>("expected");
    VTest::addColumn<VStringList>("notExpected");

    using K = CompletionItemKind;
    // The dot belongs to the prefix: "%1Item" has to become "VB.Item".
    const VString vb = u"VB."_s;
    const VString qualifiedModule = testFile("qualifiedModule.zel");
    const VString emptyFile = testFile("emptyFile.zel");
    const VString imports = testFile("completions/imports.zel");
    const VString pragmas = testFile("pragmas.zel");
    const VString yyy = testFile("Yyy.zel");
    // The kind tells the uses of a type name apart: Class where a type is named, as for attached
    // types and property types, Constructor where an object can be created. "Item" is in both of
    // the next two lists with different kinds, so they cannot stand in for one another.
    const ExpectedList attachedTypeItems{{u"Component"_s, K::Class, VString()},
                                         {u"Keys"_s, K::Class, VString()}};
    const ExpectedList propertyTypeItems{{u"Zzz"_s, K::Class, VString()},
                                         {u"Item"_s, K::Class, VString()},
                                         {u"int"_s, K::Class, VString()},
                                         {u"date"_s, K::Class, VString()}};
    const ExpectedList objectTypeItems{{u"Rectangle"_s, K::Constructor, VString()},
                                       {u"MyRectangle"_s, K::Constructor, VString()},
                                       {u"Zzz"_s, K::Constructor, VString()},
                                       {u"Item"_s, K::Constructor, VString()},
                                       {u"VyrObject"_s, K::Constructor, VString()}};

    // The types that fit a property of type Rectangle; a subset of the list above, for the row
    // where the remaining types should not be proposed.
    const ExpectedList rectangleTypeItems{{u"Rectangle"_s, K::Constructor, VString()},
                                          {u"MyRectangle"_s, K::Constructor, VString()}};
    const ExpectedList unqualifiedSnippetItems = briskSnippets(VString(), VString());
    const ExpectedList qualifiedSnippetItems = briskSnippets(vb, vb);
    // For a cursor right after "VB.": the qualifier is already typed, so the snippet starts with
    // the bare type name, while types named inside the text still carry "VB.".
    const ExpectedList afterQualifierSnippetItems = briskSnippets(VString(), vb);
    const ExpectedList unqualifiedBindingSnippetItems = briskBindingSnippets(VString());
    const ExpectedList qualifiedBindingSnippetItems = briskBindingSnippets(vb);

    // clang-format off
    VTest::newRow("objEmptyLine")
        << yyy << 9 << 1 << ExpectedList{{u"Rectangle"_s, K::Constructor, {}}, {u"width"_s, K::Property, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s};
    // Same position as the row before, but compares snippet texts too. The forbidden label is a
    // readonly property without a value. It does not clash with "final readonly property type
    // name;" because labels are compared whole.
    VTest::newRow("objEmptyLineSnippets")
        << yyy << 9 << 1 << (declarationSnippetItems() + unqualifiedBindingSnippetItems + unqualifiedSnippetItems)
        << VStringList{u"readonly property type name;"_s};
    VTest::newRow("briskSnippetsForQualifiedBriskImport")
        << qualifiedModule << 5 << 1 << qualifiedSnippetItems
        << VStringList{u"readonly property type name;"_s};
    // Columns 6 and 7 of this line lie before and after the dot. Before it the labels carry the
    // qualifier, as in "VB.Item snippet"; one column later, in the next row, they are bare. The
    // binding snippets keep their "VB." texts in both.
    VTest::newRow("briskSnippetsForQualifiedBriskImportBeforeDot")
        << qualifiedModule << 5 << 6 << (qualifiedBindingSnippetItems + qualifiedSnippetItems)
        << VStringList{u"readonly property type name;"_s};
    VTest::newRow("briskSnippetsForQualifiedBriskImportAfterDot")
        << qualifiedModule << 5 << 7 << (qualifiedBindingSnippetItems + afterQualifierSnippetItems)
        << VStringList{u"readonly property type name;"_s};
    // On the right side of a binding an object can be created but no further binding can be
    // written, so the type snippets stay while the states and transitions snippets must be absent.
    // The next row asks the same after the dot.
    VTest::newRow("briskSnippetsForQualifiedBriskImportBeforeDotInBinding")
        << qualifiedModule << 4 << 32 << qualifiedSnippetItems
        << VStringList{u"states binding with PropertyChanges in State"_s, u"transitions binding with Transition"_s};
    VTest::newRow("briskSnippetsForQualifiedBriskImportAfterDotInBinding")
        << qualifiedModule << 4 << 33 << afterQualifierSnippetItems
        << VStringList{u"states binding with PropertyChanges in State"_s, u"transitions binding with Transition"_s};
    // The counterpart of "objEmptyLineSnippets": Item can still be created here, but the states
    // and transitions snippets must not be proposed.
    VTest::newRow("vyrObjectEmptyLineSnippets")
        << yyy << 141 << 8 << ExpectedList{{u"Item"_s, K::Constructor, {}}}
        << VStringList{u"transitions binding with Transition"_s, u"states binding with PropertyChanges in State"_s};
    VTest::newRow("handlers")
        << yyy << 5 << 1 << ExpectedList{{u"onHandleMe"_s, K::Method, {}}, {u"onDefaultPropertyChanged"_s, K::Method, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s};
    VTest::newRow("attachedTypes")
        << yyy << 9 << 1 << attachedTypeItems
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s};
    VTest::newRow("attachedTypesInScript")
        << yyy << 6 << 12 << attachedTypeItems
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s};
    VTest::newRow("attachedTypesInLongScript")
        << yyy << 10 << 16 << attachedTypeItems
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s};
    VTest::newRow("completionFromRootId")
        << yyy << 10 << 21 << ExpectedList{{u"width"_s, K::Property, {}}, {u"lala"_s, K::Method, {}}, {u"foo"_s, K::Property, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s};
    VTest::newRow("attachedProperties")
        << yyy << 89 << 15 << ExpectedList{{u"onCompleted"_s, K::Method, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"Component"_s, u"Rectangle"_s, u"property"_s, u"foo"_s, u"onActiveFocusOnTabChanged"_s};
    VTest::newRow("inBindingLabel")
        << yyy << 6 << 10 << ExpectedList{{u"Rectangle"_s, K::Constructor, {}}, {u"width"_s, K::Property, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"property"_s};
    // One column after "inBindingLabel": from here on script values count as well, so a singleton
    // and the attached types join the properties and object types. The keyword "property" is
    // unwanted in both rows.
    VTest::newRow("afterBinding")
        << yyy << 6 << 11 << (ExpectedList{{u"height"_s, K::Property, {}}, {u"width"_s, K::Property, {}}, {u"Rectangle"_s, K::Constructor, {}}, {u"SystemInformation"_s, K::Class, {}}} + attachedTypeItems)
        << VStringList{u"VyrBrisk"_s, u"property"_s, u"vector4d"_s};
    VTest::newRow("jsGlobals")
        << yyy << 6 << 11 << ExpectedList{{u"console"_s, K::Property, {}}, {u"Math"_s, K::Property, {}}}
        << VStringList{u"VyrBrisk"_s, u"property"_s, u"vector4d"_s};
    VTest::newRow("jsGlobals2")
        << yyy << 100 << 32 << ExpectedList{{u"abs"_s, K::Method, {}}, {u"log"_s, K::Method, {}}, {u"E"_s, K::Property, {}}}
        << VStringList{u"VyrBrisk"_s, u"property"_s, u"vector4d"_s, u"foo"_s, u"lala"_s};
    VTest::newRow("afterLongBinding")
        << yyy << 10 << 16 << ExpectedList{{u"height"_s, K::Property, {}}, {u"width"_s, K::Property, {}}, {u"Rectangle"_s, K::Constructor, {}}}
        << VStringList{u"VyrBrisk"_s, u"property"_s, u"vector4d"_s};
    // Expects nothing, so completions() demands an empty answer and the forbidden labels merely
    // name the likeliest mistakes. The same goes for the other rows with an empty `expected`.
    VTest::newRow("afterId")
        << yyy << 5 << 8 << ExpectedList()
        << VStringList{u"VyrBrisk"_s, u"property"_s, u"Rectangle"_s, u"width"_s, u"vector4d"_s, u"import"_s};
    VTest::newRow("emptyFile")
        << emptyFile << 1 << 1 << ExpectedList{{u"import"_s, K::Keyword, {}}, {u"pragma"_s, K::Keyword, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"width"_s};
    VTest::newRow("importImport")
        << yyy << 1 << 4 << ExpectedList{{u"import"_s, K::Keyword, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"width"_s, u"Rectangle"_s};
    // After a dot the proposal is the next part of the module name alone, "Controls" and not the
    // whole dotted name. "as" is forbidden because the name is not finished yet.
    VTest::newRow("importAfterDot")
        << imports << 1 << 16 << ExpectedList{{u"Controls"_s, K::Module, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"width"_s, u"Rectangle"_s, u"as"_s};
    VTest::newRow("importAfterDot2")
        << imports << 1 << 25 << ExpectedList{{u"Basic"_s, K::Module, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"width"_s, u"Rectangle"_s, u"as"_s};
    VTest::newRow("importAfterDotMissing")
        << imports << 2 << 25 << ExpectedList{{u"Basic"_s, K::Module, {}}}
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"width"_s, u"Rectangle"_s, u"as"_s};
    VTest::newRow("importModuleStart")
        << yyy << 1 << 8 << ExpectedList{{u"VyrBrisk"_s, K::Module, {}}}
        << VStringList{u"vector4d"_s, u"width"_s, u"Rectangle"_s, u"import"_s};
    VTest::newRow("importVersionStart")
        << yyy << 1 << 16 << ExpectedList{{u"2"_s, K::Constant, {}}, {u"as"_s, K::Keyword, {}}}
        << VStringList{u"Rectangle"_s, u"import"_s, u"vector4d"_s, u"width"_s};
    VTest::newRow("expandBase1")
        << yyy << 10 << 24 << ExpectedList{{u"width"_s, K::Property, {}}, {u"foo"_s, K::Property, {}}}
        << VStringList{u"import"_s, u"Rectangle"_s};
    // Differs from "expandBase1" in "foo": there it must be proposed, here it must not, so members
    // have to come from the item in front of the dot and not from the surrounding scope.
    VTest::newRow("expandBase2")
        << yyy << 11 << 30 << ExpectedList{{u"width"_s, K::Property, {}}, {u"color"_s, K::Property, {}}}
        << VStringList{u"foo"_s, u"import"_s, u"Rectangle"_s};
    // The label keeps the qualifier before the dot and loses it after the dot, as in the next row,
    // where "width" is forbidden too: the qualifier gives access to types and not to properties.
    // The two rows that follow ask the same at the start of a line in an object body.
    VTest::newRow("qualifiedTypeCompletionBeforeDot")
        << qualifiedModule << 4 << 31 << ExpectedList{{u"VB.Rectangle"_s, K::Constructor, {}}}
        << VStringList{u"foo"_s, u"import"_s, u"lala"_s};
    VTest::newRow("qualifiedTypeCompletionAfterDot")
        << qualifiedModule << 4 << 35 << ExpectedList{{u"Rectangle"_s, K::Constructor, {}}}
        << VStringList{u"foo"_s, u"import"_s, u"lala"_s, u"width"_s};
    VTest::newRow("qualifiedTypeCompletionBeforeDotInDefaultBinding")
        << qualifiedModule << 5 << 5 << ExpectedList{{u"VB.Rectangle"_s, K::Constructor, {}}}
        << VStringList{u"foo"_s, u"import"_s, u"lala"_s};
    VTest::newRow("qualifiedTypeCompletionAfterDotInDefaultBinding")
        << qualifiedModule << 5 << 7 << ExpectedList{{u"Rectangle"_s, K::Constructor, {}}}
        << VStringList{u"foo"_s, u"import"_s, u"lala"_s, u"width"_s};
    VTest::newRow("parameterCompletion")
        << yyy << 36 << 24 << ExpectedList{{u"helloWorld"_s, K::Variable, {}}, {u"helloMe"_s, K::Variable, {}}}
        << VStringList();
    VTest::newRow("inMethodName")
        << yyy << 15 << 14 << ExpectedList()
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"foo"_s, u"root"_s, u"Item"_s, u"SystemInformation"_s};
    VTest::newRow("inMethodReturnType")
        << yyy << 17 << 54 << propertyTypeItems
        << VStringList{u"VyrBrisk"_s, u"foo"_s, u"root"_s};
    VTest::newRow("letStatement")
        << yyy << 95 << 13 << ExpectedList()
        << VStringList{u"VyrBrisk"_s, u"vector4d"_s, u"root"_s};
    VTest::newRow("inParameterCompletion")
        << yyy << 35 << 39 << ExpectedList()
        << VStringList{u"helloWorld"_s, u"helloMe"_s};
    VTest::newRow("parameterTypeCompletion")
        << yyy << 35 << 55 << propertyTypeItems
        << VStringList{u"helloWorld"_s, u"helloMe"_s};
    VTest::newRow("propertyTypeCompletion")
        << yyy << 16 << 14 << propertyTypeItems
        << VStringList{u"helloWorld"_s, u"helloMe"_s};
    VTest::newRow("propertyTypeCompletion2")
        << yyy << 16 << 23 << propertyTypeItems
        << VStringList{u"helloWorld"_s, u"helloMe"_s};
    // Column 23 in the row before still proposes types; from column 24 on the name of the property
    // is being written, and a new name has nothing to propose.
    VTest::newRow("propertyNameCompletion")
        << yyy << 16 << 24 << ExpectedList()
        << VStringList{u"helloWorld"_s, u"helloMe"_s, u"Zzz"_s, u"Item"_s, u"int"_s, u"date"_s};
    VTest::newRow("propertyNameCompletion2")
        << yyy << 16 << 25 << ExpectedList()
        << VStringList{u"helloWorld"_s, u"helloMe"_s, u"Zzz"_s, u"Item"_s, u"int"_s, u"date"_s};
    VTest::newRow("propertyDefinitionBinding")
        << yyy << 90 << 27 << (ExpectedList{{u"lala"_s, K::Method, {}}, {u"createRectangle"_s, K::Method, {}}, {u"createItem"_s, K::Method, {}}, {u"createAnything"_s, K::Method, {}}} + objectTypeItems)
        << VStringList{u"helloWorld"_s, u"helloMe"_s, u"int"_s, u"date"_s};
    // The methods and rectangle types must be present, and completionFailure() checks that first.
    // The forbidden "Item" is where the row is expected to fail, as announced in completions()
    // under this very name; renaming the row here means renaming it there.
    VTest::newRow("ignoreNonRelatedTypesForPropertyDefinitionBinding")
        << yyy << 16 << 28 << (ExpectedList{{u"createRectangle"_s, K::Method, {}}, {u"createItem"_s, K::Method, {}}, {u"createAnything"_s, K::Method, {}}} + rectangleTypeItems)
        << VStringList{u"Item"_s, u"Zzz"_s, u"helloWorld"_s, u"helloMe"_s, u"int"_s, u"date"_s, u"Item"_s, u"VyrObject"_s};
    // The snippets are given without a text, so just their label and kind are compared.
    VTest::newRow("inBoundObject")
        << yyy << 16 << 40 << (ExpectedList{{u"objectName"_s, K::Property, {}}, {u"width"_s, K::Property, {}}, {u"property type name: value;"_s, K::Snippet, {}}, {u"function name(args...): returnType { statements...}"_s, K::Snippet, {}}} + objectTypeItems)
        << VStringList{u"helloWorld"_s, u"helloMe"_s, u"int"_s, u"date"_s, u"VyrBrisk"_s, u"vector4d"_s};
    VTest::newRow("qualifiedIdentifierCompletion")
        << yyy << 37 << 36 << ExpectedList{{u"helloProperty"_s, K::Property, {}}, {u"childAt"_s, K::Method, {}}}
        << VStringList{u"helloVar"_s, u"someItem"_s, u"color"_s, u"helloWorld"_s, u"propertyOfZZZ"_s};
    // Names of the child and of its base are in reach, those of the derived object and the script
    // identifiers of the base are not. "someItem" is expected as a Value, unlike the properties.
    VTest::newRow("scriptExpressionCompletion")
        << yyy << 60 << 16 << ExpectedList{{u"jsParameterInChild"_s, K::Variable, {}}, {u"jsIdentifierInChild"_s, K::Variable, {}}, {u"functionInChild"_s, K::Method, {}}, {u"propertyInChild"_s, K::Property, {}}, {u"functionInBase"_s, K::Method, {}}, {u"propertyInBase"_s, K::Property, {}}, {u"objectName"_s, K::Property, {}}, {u"someItem"_s, K::Value, {}}, {u"true"_s, K::Value, {}}, {u"false"_s, K::Value, {}}, {u"null"_s, K::Value, {}}}
        << VStringList{u"helloVar"_s, u"color"_s, u"helloWorld"_s, u"propertyOfZZZ"_s, u"propertyInDerived"_s, u"functionInDerived"_s, u"jsIdentifierInDerived"_s, u"jsIdentifierInBase"_s, u"lala"_s, u"foo"_s, u"jsParameterInBase"_s, u"jsParameterInDerived"_s};
    VTest::newRow("qualifiedScriptExpressionCompletion")
        << yyy << 60 << 34 << ExpectedList{{u"helloProperty"_s, K::Property, {}}, {u"width"_s, K::Property, {}}}
        << VStringList{u"helloVar"_s, u"color"_s, u"helloWorld"_s, u"propertyOfZZZ"_s, u"propertyInDerived"_s, u"functionInDerived"_s, u"jsIdentifierInDerived"_s, u"jsIdentifierInBase"_s, u"jsIdentifierInChild"_s, u"lala"_s, u"foo"_s, u"jsParameterInBase"_s, u"jsParameterInDerived"_s, u"jsParameterInChild"_s, u"functionInChild"_s};
    VTest::newRow("pragma")
        << pragmas << 1 << 8 << ExpectedList{{u"NativeMethodBehavior"_s, K::Value, {}}, {u"ComponentBehavior"_s, K::Value, {}}, {u"ListPropertyAssignBehavior"_s, K::Value, {}}, {u"Singleton"_s, K::Value, {}}, {u"ValueTypeBehavior"_s, K::Value, {}}}
        << VStringList{u"int"_s, u"Rectangle"_s, u"FunctionSignatureBehavior"_s, u"Strict"_s};
    VTest::newRow("pragmaValue")
        << pragmas << 2 << 30 << ExpectedList{{u"AcceptThisObject"_s, K::Value, {}}, {u"RejectThisObject"_s, K::Value, {}}}
        << VStringList{u"int"_s, u"Rectangle"_s, u"FunctionSignatureBehavior"_s, u"Strict"_s, u"NativeMethodBehavior"_s, u"ComponentBehavior"_s, u"ListPropertyAssignBehavior"_s, u"Singleton"_s, u"ValueTypeBehavior"_s, u"Unbound"_s};
    VTest::newRow("pragmaMultiValue")
        << pragmas << 3 << 43 << ExpectedList{{u"ReplaceIfNotDefault"_s, K::Value, {}}, {u"Append"_s, K::Value, {}}, {u"Replace"_s, K::Value, {}}}
        << VStringList{u"int"_s, u"Rectangle"_s, u"FunctionSignatureBehavior"_s, u"Strict"_s, u"NativeMethodBehavior"_s, u"ComponentBehavior"_s, u"ListPropertyAssignBehavior"_s, u"Singleton"_s, u"ValueTypeBehavior"_s, u"Unbound"_s};
    VTest::newRow("pragmaWithoutValue")
        << pragmas << 1 << 17 << ExpectedList{{u"NativeMethodBehavior"_s, K::Value, {}}, {u"ComponentBehavior"_s, K::Value, {}}, {u"ListPropertyAssignBehavior"_s, K::Value, {}}, {u"Singleton"_s, K::Value, {}}, {u"ValueTypeBehavior"_s, K::Value, {}}}
        << VStringList{u"int"_s, u"Rectangle"_s, u"FunctionSignatureBehavior"_s, u"Strict"_s};
    VTest::newRow("non-block-scoped-variable")
        << yyy << 69 << 21 << ExpectedList{{u"helloVarVariable"_s, K::Variable, {}}}
        << VStringList();
    // Contrast to the row before: a variable declared with let ends with its block, and here
    // neither it nor the var variable may be proposed.
    VTest::newRow("block-scoped-variable")
        << yyy << 76 << 21 << ExpectedList{{u"test2"_s, K::Method, {}}}
        << VStringList{u"helloLetVariable"_s, u"helloVarVariable"_s};
    VTest::newRow("singleton")
        << yyy << 78 << 33 << ExpectedList{{u"SystemInformation"_s, K::Class, {}}}
        << VStringList();
    VTest::newRow("singletonPropertyAndEnums")
        << yyy << 78 << 52 << ExpectedList{{u"byteOrder"_s, K::Property, {}}, {u"Little"_s, K::EnumMember, {}}, {u"Endian"_s, K::Enum, {}}}
        << VStringList{u"int"_s, u"Rectangle"_s, u"foo"_s};
    VTest::newRow("enumsFromItem")
        << yyy << 86 << 33 << ExpectedList{{u"World"_s, K::EnumMember, {}}, {u"ValueOne"_s, K::EnumMember, {}}, {u"ValueTwo"_s, K::EnumMember, {}}, {u"Hello"_s, K::Enum, {}}, {u"MyEnum"_s, K::Enum, {}}}
        << VStringList{u"int"_s, u"Rectangle"_s};
    // After the name of an enum just its own member remains; the values of the other enum and the
    // enum names themselves, expected in "enumsFromItem", are forbidden here.
    VTest::newRow("enumsFromEnumName")
        << yyy << 87 << 40 << ExpectedList{{u"World"_s, K::EnumMember, {}}}
        << VStringList{u"int"_s, u"Rectangle"_s, u"foo"_s, u"ValueOne"_s, u"ValueTwo"_s, u"Hello"_s, u"MyEnum"_s};
    // This row and the next four follow the modifiers of a property: one already written is not
    // proposed again, and "readonly" and "required" exclude each other, while "default" goes with
    // either.
    VTest::newRow("requiredProperty")
        << yyy << 97 << 14 << ExpectedList{{u"property"_s, K::Keyword, {}}, {u"default"_s, K::Keyword, {}}}
        << VStringList{u"readonly"_s, u"required"_s, u"int"_s, u"Rectangle"_s, u"foo"_s, u"ValueOne"_s, u"ValueTwo"_s, u"Hello"_s, u"MyEnum"_s};
    VTest::newRow("readonlyProperty")
        << yyy << 98 << 13 << ExpectedList{{u"property"_s, K::Keyword, {}}, {u"default"_s, K::Keyword, {}}}
        << VStringList{u"required"_s, u"readonly"_s, u"int"_s, u"Rectangle"_s, u"foo"_s, u"ValueOne"_s, u"ValueTwo"_s, u"Hello"_s, u"MyEnum"_s};
    VTest::newRow("defaultProperty")
        << yyy << 99 << 12 << ExpectedList{{u"property"_s, K::Keyword, {}}, {u"readonly"_s, K::Keyword, {}}, {u"required"_s, K::Keyword, {}}}
        << VStringList{u"default"_s, u"int"_s, u"Rectangle"_s, u"foo"_s, u"ValueOne"_s, u"ValueTwo"_s, u"Hello"_s, u"MyEnum"_s};
    VTest::newRow("defaultProperty2")
        << yyy << 99 << 20 << ExpectedList{{u"property"_s, K::Keyword, {}}, {u"readonly"_s, K::Keyword, {}}, {u"required"_s, K::Keyword, {}}}
        << VStringList{u"default"_s, u"int"_s, u"Rectangle"_s, u"foo"_s, u"ValueOne"_s, u"ValueTwo"_s, u"Hello"_s, u"MyEnum"_s};
    // One column after "defaultProperty2" the type of the property is due, so the modifiers give
    // way to type names such as "int".
    VTest::newRow("defaultProperty3")
        << yyy << 99 << 21 << ExpectedList{{u"int"_s, K::Class, {}}}
        << VStringList{u"property"_s, u"readonly"_s, u"required"_s};

    // clang-format on

    // Statements of JavaScript code.
    addScriptCompletionRows();

    // JavaScript expressions and members.
    addExpressionCompletionRows();
}
