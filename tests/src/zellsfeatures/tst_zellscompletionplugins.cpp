// Completion plug-ins: discovery through a plug-in loader (none, a null
// instance, an instance of another interface, a factory that makes no
// plug-in, two plug-ins in file order, all of them mixed with files that are
// no plug-ins), the order of their calls and of their destruction, and the
// snippets of the Brisk module's plug-in in documents that import it with and
// without a qualifier.

#include "zells/codemodel/vzellsplugininterface.h"
#include "zells/features/vzellscompletion.h"

#include "completiontestsupport.h"

#include "vyr/core/vfactoryloader.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace Vyr::Literals;
using VLspSpecification::CompletionItem;
using VZelJS::Dom::DomItem;

namespace {

// Names of the test plug-ins destroyed so far, oldest first. It outlives the engine under test, so
// discovery() can still read it once the plug-ins are gone.
VStringList destroyedPlugins;

} // namespace

// Called by the test plug-ins as they are destroyed.
extern "C" __attribute__((visibility("default"))) void zellsTestPluginDestroyed(const char *name)
{
    // Appending keeps the order of the calls, and discovery() compares the whole list, so a
    // plug-in destroyed twice, too early or out of turn shows as a mismatch. The function has C
    // linkage and default visibility so that plug-in libraries can find it by its plain name.
    destroyedPlugins << VString::fromUtf8(name);
}

namespace {

// One snippet that a row requires. It states a minimum: completions beyond the expected ones do
// not fail a row unless their label is listed as not expected or occurs twice.
struct Expected
{
    // Compared in full, prefix included: "VB.Item snippet" and "Item snippet" are different
    // entries.
    VString label;
    VString text; // empty: not compared
};

using ExpectedList = VList<Expected>;

// The snippets the Brisk plug-in offers for the types of the module: "%1"
// is the type prefix, "%2" the prefix of the types inside an object.
ExpectedList briskSnippets(const VString &typePrefix, const VString &innerPrefix)
{
    // Label and inserted text of the type snippets. Only the texts of NumberAnimation (for Easing)
    // and State (for PropertyChanges) use "%2"; the labels use "%1" alone. The texts are compared
    // character for character, so tabs and the space inside "${5: 5}" count.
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
    ExpectedList out;
    for (const auto &row : table) {
        VString label = VString::fromUtf8(row[0]);
        VString text = VString::fromUtf8(row[1]);
        // With the prefix "VB." the label "%1Item snippet" becomes "VB.Item snippet"; with an
        // empty prefix it is "Item snippet".
        label.replace(u"%1"_s, typePrefix);
        text.replace(u"%1"_s, typePrefix);
        // The inner prefix is separate because a qualifier typed before the cursor covers only the
        // outer type. With an empty "%1" and "VB." for "%2", the State snippet starts with "State
        // {" but still holds "VB.PropertyChanges {". The prefixes in use contain no placeholder,
        // so the order of the two replacements does not matter.
        text.replace(u"%2"_s, innerPrefix);
        out << Expected{label, text};
    }
    return out;
}

// Snippets that bind the states and transitions properties. Their text starts with a property
// name, not a type, so the labels take no prefix and one prefix is enough for the types inside the
// lists.
ExpectedList briskBindingSnippets(const VString &prefix)
{
    VString states = u"states: [\n\t%1State {\n\t\tname: \"${1:name}\"\n\t\t%1PropertyChanges "
                     u"{\n\t\t\ttarget: ${2:object}\n\t\t}\n\t}\n]"_s;
    VString transitions = u"transitions: [\n\t%1Transition {\n\t\tfrom: \"${1:fromState}\"\n\t\t"
                          u"to: \"${2:fromState}\"\n\t}\n]"_s;
    // "%1" stands twice in this text, before State and before PropertyChanges, and both need the
    // qualifier.
    states.replace(u"%1"_s, prefix);
    transitions.replace(u"%1"_s, prefix);
    return {{u"states binding with PropertyChanges in State"_s, states},
            {u"transitions binding with Transition"_s, transitions}};
}

// The snippets of definitions in an object body.
ExpectedList declarationSnippets()
{
    // Where a form has a value, "$0", the final cursor position, is on the value; in the property
    // forms without one it is on the name. The plain "readonly property type name;" must stay out
    // of this list, since the "object body" row expects it to be absent.
    return {
        {u"property type name: value;"_s, u"property ${1:type} ${2:name}: ${0:value};"_s},
        {u"readonly property type name: value;"_s,
         u"readonly property ${1:type} ${2:name}: ${0:value};"_s},
        {u"default property type name: value;"_s,
         u"default property ${1:type} ${2:name}: ${0:value};"_s},
        {u"default required property type name: value;"_s,
         u"default required property ${1:type} ${2:name}: ${0:value};"_s},
        {u"required property type name: value;"_s,
         u"required property ${1:type} ${2:name}: ${0:value};"_s},
        {u"property type name;"_s, u"property ${1:type} ${0:name};"_s},
        {u"required property type name;"_s, u"required property ${1:type} ${0:name};"_s},
        {u"default property type name;"_s, u"default property ${1:type} ${0:name};"_s},
        {u"default required property type name;"_s,
         u"default required property ${1:type} ${0:name};"_s},
        {u"final property type name;"_s, u"final property ${1:type} ${0:name};"_s},
        {u"default final property type name;"_s, u"default final property ${1:type} ${0:name};"_s},
        {u"final required property type name;"_s,
         u"final required property ${1:type} ${0:name};"_s},
        {u"final readonly property type name;"_s,
         u"final readonly property ${1:type} ${0:name};"_s},
        {u"default final required property type name;"_s,
         u"default final required property ${1:type} ${0:name};"_s},
        {u"signal name(arg1:type1, ...)"_s, u"signal ${1:name}($0)"_s},
        {u"signal name;"_s, u"signal ${0:name};"_s},
        {u"required name;"_s, u"required ${0:name};"_s},
        {u"function name(args...): returnType { statements...}"_s,
         u"function ${1:name}($2): ${3:returnType} {\n\t$0\n}"_s},
        {u"enum name { Values...}"_s, u"enum ${1:name} {\n\t${0:values}\n}"_s},
        {u"component Name: BaseType { ... }"_s, u"component ${1:name}: ${2:baseType} {\n\t$0\n}"_s},
    };
}

// Documents of ours for the rows of the snippet table.
const VString plainDocument = u"import VyrBrisk\n"
                              u"\n"
                              u"Item {\n"
                              u"    id: root\n"
                              u"\n"
                              u"    VyrObject {\n"
                              u"        \n"
                              u"    }\n"
                              u"}\n"_s;

const VString qualifiedDocument = u"import VyrBrisk as VB\n"
                                  u"\n"
                                  u"VB.Item {\n"
                                  u"    property var a: VB.Rectangle {}\n"
                                  u"   VB.Rectangle {}\n"
                                  u"}\n"_s;

const VString noBriskDocument = u"import VyrBrisk.Controls\n"
                                u"\n"
                                u"Control {\n"
                                u"\n"
                                u"}\n"_s;

// The rows share one workspace, made at the first call. A row that changed a document would
// therefore change what later rows see.
ZellsTest::Workspace &workspace()
{
    static ZellsTest::Workspace ws({{u"Plain.zel"_s, plainDocument},
                                    {u"Qualified.zel"_s, qualifiedDocument},
                                    {u"NoBrisk.zel"_s, noBriskDocument}});
    return ws;
}

} // namespace

// Each test reads with VFETCH the columns that its "_data" function adds, so the column names
// there and the variable names in the test have to agree.
class TestZellsCompletionPlugins : public VObject
{
    V_OBJECT(TestZellsCompletionPlugins, VObject)

private:
    void discovery_data();
    void discovery();
    void briskSnippetRows_data();
    void briskSnippetRows();

    V_META_BEGIN
    V_SLOT(discovery_data)
    V_SLOT(discovery)
    V_SLOT(briskSnippetRows_data)
    V_SLOT(briskSnippetRows)
    V_META_END
};

void TestZellsCompletionPlugins::discovery_data()
{
    // The plug-in folder; the labels the plug-ins add for the left-hand and
    // the right-hand side, in order; the plug-ins destroyed, in order.
    VTest::addColumn<VString>("folder");
    // The labels are grouped by side, not by plug-in, because discovery() asks all plug-ins for
    // the left-hand side before it asks for the right-hand side.
    VTest::addColumn<VStringList>("labels");
    // The length of this list is also the expected number of plug-ins, so an empty list says that
    // none may be kept.
    VTest::addColumn<VStringList>("destroyed");

    // This row and the next three expect the same empty result for different reasons: nothing to
    // load, no instance, an instance of the wrong interface, and a factory that returns no
    // plug-in. In the last case the engine must not count the null it was given.
    VTest::newRow("no plug-ins") << u"/zellstest/none"_s << VStringList() << VStringList();
    VTest::newRow("null instance")
        << u"/zellstest/nullinstance"_s << VStringList() << VStringList();
    VTest::newRow("other interface")
        << u"/zellstest/otherinterface"_s << VStringList() << VStringList();
    VTest::newRow("null plug-in") << u"/zellstest/nullplugin"_s << VStringList() << VStringList();
    // Destruction runs in the order of loading, first and then second, not in the reverse order
    // usual for C++ members and locals.
    VTest::newRow("two in order") << u"/zellstest/twoinorder"_s
                                  << VStringList{u"first left"_s, u"second left"_s,
                                                 u"first right"_s, u"second right"_s}
                                  << VStringList{u"first"_s, u"second"_s};
    // Same expectation as the row above: files that give no plug-in must neither stop the search
    // nor disturb the order.
    VTest::newRow("mixed with files that are no plug-ins")
        << u"/zellstest/mixed"_s
        << VStringList{u"first left"_s, u"second left"_s, u"first right"_s, u"second right"_s}
        << VStringList{u"first"_s, u"second"_s};
}

void TestZellsCompletionPlugins::discovery()
{
    VFETCH(VString, folder);
    VFETCH(VStringList, labels);
    VFETCH(VStringList, destroyed);

    // The log still holds the names from the previous row.
    destroyedPlugins.clear();
    // Declared outside the block because it is compared after the engine has been destroyed.
    VStringList got;
    {
        // The loader is declared before the engine, so at the end of the block the engine goes
        // first, while the loader still exists.
        const VFactoryLoader loader(VZelLSPluginFactory_iid, folder);
        const VZelLSCompletion engine(loader);
        VCOMPARE(engine.pluginCount(), vsizetype(destroyed.size()));
        // The factories are gone; only the plug-ins they made are kept.
        VCOMPARE(destroyedPlugins, VStringList());
        // Both calls append to this one list, so its order is the order in which the plug-ins were
        // asked. An empty DomItem is enough, as only the labels are looked at.
        VList<CompletionItem> items;
        engine.suggestSnippetsForLeftHandSideOfBinding(DomItem(), std::back_inserter(items));
        engine.suggestSnippetsForRightHandSideOfBinding(DomItem(), std::back_inserter(items));
        for (const CompletionItem &item : items)
            got << VString::fromUtf8(item.label);
    }
    // By now the block has ended and the engine is destroyed; compared any earlier, the log of
    // destroyed plug-ins would still be empty.
    VCOMPARE(got, labels);
    VCOMPARE(destroyedPlugins, destroyed);
}

void TestZellsCompletionPlugins::briskSnippetRows_data()
{
    // Lines and characters count from 1 here; briskSnippetRows() subtracts 1 from both before it
    // asks for completions.
    VTest::addColumn<VString>("file");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<ExpectedList>("expected");
    VTest::addColumn<VStringList>("notExpected");

    const VString vb = u"VB."_s;
    // These labels have no "VB." form, so the same list serves the plain and the qualified
    // document.
    const VStringList noBindings = {u"states binding with PropertyChanges in State"_s,
                                    u"transitions binding with Transition"_s};
    const VString readonlyWithoutValue = u"readonly property type name;"_s;

    // The empty line in the body of the root Item, where definitions, bindings and types can all
    // start, so all three groups are expected.
    VTest::newRow("object body") << u"Plain.zel"_s << 5 << 1
                                 << (declarationSnippets() + briskBindingSnippets(VString()) +
                                     briskSnippets(VString(), VString()))
                                 << VStringList{readonlyWithoutValue};
    // Inside the VyrObject, which has no states or transitions to bind, while a child type may
    // still be written. The empty text asks only that "Item snippet" be present.
    VTest::newRow("object without states")
        << u"Plain.zel"_s << 7 << 8 << ExpectedList{{u"Item snippet"_s, VString()}} << noBindings;
    // The position is before the indentation, so nothing of the qualifier precedes it and the
    // snippets have to bring "VB." themselves. The row makes no statement about the binding
    // snippets.
    VTest::newRow("qualified, line start") << u"Qualified.zel"_s << 5 << 1 << briskSnippets(vb, vb)
                                           << VStringList{readonlyWithoutValue};
    // Character 6 becomes column 5, right after "VB" and before the dot: the qualifier is not
    // complete yet, so labels and texts carry it in full.
    VTest::newRow("qualified, before the dot")
        << u"Qualified.zel"_s << 5 << 6 << (briskBindingSnippets(vb) + briskSnippets(vb, vb))
        << VStringList{readonlyWithoutValue};
    // One column further the qualifier and its dot are already typed. The outer types lose the
    // prefix, while types inside the snippets keep it, as do those in the binding snippets.
    VTest::newRow("qualified, after the dot")
        << u"Qualified.zel"_s << 5 << 7 << (briskBindingSnippets(vb) + briskSnippets(VString(), vb))
        << VStringList{readonlyWithoutValue};
    VTest::newRow("binding value, before the dot")
        << u"Qualified.zel"_s << 4 << 23 << briskSnippets(vb, vb) << noBindings;
    VTest::newRow("binding value, after the dot")
        << u"Qualified.zel"_s << 4 << 24 << briskSnippets(VString(), vb) << noBindings;
    // With nothing expected, this row tests only through its list of labels that must not appear.
    VTest::newRow("no Brisk import") << u"NoBrisk.zel"_s << 4 << 1 << ExpectedList()
                                     << VStringList{u"Item snippet"_s, u"BorderImage snippet"_s};
}

void TestZellsCompletionPlugins::briskSnippetRows()
{
    VFETCH(VString, file);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(ExpectedList, expected);
    VFETCH(VStringList, notExpected);

    const VFactoryLoader loader(VZelLSPluginFactory_iid, u"/zells"_s);
    const VZelLSCompletion engine(loader);
    // Exactly one plug-in, so that a row does not pass or fail because of another plug-in's
    // snippets.
    VCOMPARE(engine.pluginCount(), vsizetype(1));
    const VList<CompletionItem> items =
        CompletionTest::completeAt(engine, workspace(), file, line - 1, character - 1);

    // Labels of the completions marked as snippets. The checks for unwanted and repeated labels
    // use this list, so a plain completion of the same name does not disturb them.
    VStringList snippetLabels;
    for (const CompletionItem &item : items) {
        // The kind is optional and has to be tested before it is read.
        if (item.kind && item.kind->toInt() == int(VLspSpecification::CompletionItemKind::Snippet))
            snippetLabels << VString::fromUtf8(item.label);
    }
    for (const Expected &e : expected) {
        bool found = false;
        // The search does not stop at the first match, so if a label occurs more than once the
        // text of each such item is compared.
        for (const CompletionItem &item : items) {
            if (VString::fromUtf8(item.label) != e.label)
                continue;
            found = true;
            // An item without inserted text counts as empty text here and fails the comparison,
            // instead of an empty optional being read.
            if (!e.text.isEmpty())
                VCOMPARE(VString::fromUtf8(item.insertText.value_or(VByteArray())), e.text);
            // The later lines of a snippet are indented only relative to its first line, so the
            // client must be told to add the indentation of the place of insertion. Snippets of
            // one line are exempt.
            if (item.insertText && item.insertText->contains('\n'))
                VVERIFY(item.insertTextMode ==
                        VLspSpecification::InsertTextMode::AdjustIndentation);
        }
        VVERIFY2(found,
                 (u"no "_s + e.label + u" in " + snippetLabels.join(u", ")).toUtf8().constData());
    }
    for (const VString &label : notExpected)
        VVERIFY2(!snippetLabels.contains(label), (u"unexpected "_s + label).toUtf8().constData());
    // Every snippet once.
    VStringList sorted = snippetLabels;
    // Works on a copy: if a label occurs twice, the copy becomes shorter than the original list
    // and the sizes differ.
    sorted.removeDuplicates();
    VCOMPARE(sorted.size(), snippetLabels.size());
}

VTEST_MAIN(TestZellsCompletionPlugins)
