// The name forms of signals, handlers and changed signals: each test and
// each conversion on its own form, on forms that come near it and on the
// empty text.

#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zel/vzelsignalnames.h"

using namespace Vyr::StringLiterals;

namespace {

// A conversion's answer as text: "-" for no answer.
VString answer(const std::optional<VString> &converted)
{
    // The optional itself is tested, not the text in it. A conversion that answers with an empty
    // text therefore gives an empty string here and fails a row that expects "-".
    return converted ? *converted : u"-"_s;
}

// Calls the conversion that has the given name, so that one table of rows can drive all seven. The
// names are compared exactly, so a row must spell its function as it is spelled here.
VString convert(const VString &function, const VString &input)
{
    if (function == u"handlerNameToSignalName"_s)
        return answer(VZelSignalNames::handlerNameToSignalName(input));
    if (function == u"changedSignalNameToPropertyName"_s)
        return answer(VZelSignalNames::changedSignalNameToPropertyName(input));
    if (function == u"changedHandlerNameToPropertyName"_s)
        return answer(VZelSignalNames::changedHandlerNameToPropertyName(input));
    if (function == u"changedHandlerNameToSignalName"_s)
        return answer(VZelSignalNames::changedHandlerNameToSignalName(input));
    if (function == u"signalNameToHandlerName"_s)
        return answer(VZelSignalNames::signalNameToHandlerName(input));
    if (function == u"propertyNameToChangedSignalName"_s)
        return answer(VZelSignalNames::propertyNameToChangedSignalName(input));
    if (function == u"propertyNameToChangedHandlerName"_s)
        return answer(VZelSignalNames::propertyNameToChangedHandlerName(input));
    // A misspelled function in a row ends here. No row expects this text, so the comparison fails
    // instead of passing by chance.
    return u"unknown function"_s;
}

} // namespace

// The rows that a "_data" slot adds are read by the slot of the same name without that ending.
// tests() puts one name through all three checks, while conversions() puts one input through one
// conversion.
class TestVZelSignalNames : public VObject
{
    V_OBJECT(TestVZelSignalNames, VObject)

public:
    void tests_data();
    void tests();
    void conversions_data();
    void conversions();

    V_META_BEGIN
    V_SLOT(tests_data)
    V_SLOT(tests)
    V_SLOT(conversions_data)
    V_SLOT(conversions)
    V_META_END
};

// Every row carries three flags because the forms overlap: a single name can be a handler, a
// changed signal and a changed handler at once.
void TestVZelSignalNames::tests_data()
{
    // Names and types of the columns must agree with the VFETCH lines in tests(), and each row
    // streams its values in this order.
    VTest::addColumn<VString>("name");
    VTest::addColumn<bool>("handler");
    VTest::addColumn<bool>("changedSignal");
    VTest::addColumn<bool>("changedHandler");

    VTest::newRow("handler") << u"onClicked"_s << true << false << false;
    // An underscore has no upper case, so it is accepted directly after "on", while the lower-case
    // letter in "onx" is not.
    VTest::newRow("handler of an underscore signal") << u"on_x"_s << true << false << false;
    // The name also counts as a changed signal, because that check wants only some text before
    // "Changed", and "onWidth" is such text.
    VTest::newRow("changed handler") << u"onWidthChanged"_s << true << true << true;
    VTest::newRow("changed signal") << u"widthChanged"_s << false << true << false;
    VTest::newRow("on alone") << u"on"_s << false << false << false;
    VTest::newRow("on and lower case") << u"onx"_s << false << false << false;
    VTest::newRow("word starting with on") << u"one"_s << false << false << false;
    // Nothing stands before the ending, so there is no property whose change it could announce.
    VTest::newRow("Changed alone") << u"Changed"_s << false << false << false;
    // As a changed signal this reads as the property "on" plus "Changed". As a changed handler it
    // fails, since nothing is left between "on" and "Changed".
    VTest::newRow("handler of the signal changed") << u"onChanged"_s << true << true << false;
    VTest::newRow("lower-case changed") << u"widthchanged"_s << false << false << false;
    VTest::newRow("digit after on") << u"on1"_s << false << false << false;
    VTest::newRow("empty") << VString() << false << false << false;
}

void TestVZelSignalNames::tests()
{
    VFETCH(VString, name);
    VFETCH(bool, handler);
    VFETCH(bool, changedSignal);
    VFETCH(bool, changedHandler);
    VCOMPARE(VZelSignalNames::isHandlerName(name), handler);
    VCOMPARE(VZelSignalNames::isChangedSignalName(name), changedSignal);
    VCOMPARE(VZelSignalNames::isChangedHandlerName(name), changedHandler);
}

void TestVZelSignalNames::conversions_data()
{
    VTest::addColumn<VString>("function");
    VTest::addColumn<VString>("input");
    VTest::addColumn<VString>("expected"); // "-": no answer

    // Names each row after its function and input, so a failure shows both at once. Adding the
    // same pair twice would give two rows one name.
    const auto row = [](const char *function, const VString &input, const VString &expected) {
        VTest::newRow((VString::fromUtf8(function) + u' ' + input).toUtf8().constData())
            << VString::fromUtf8(function) << input << expected;
    };

    // "on" is dropped and the next letter lowered: "onClicked" becomes "Clicked", then "clicked".
    row("handlerNameToSignalName", u"onClicked"_s, u"clicked"_s);
    row("handlerNameToSignalName", u"on_x"_s, u"_x"_s);
    // Only the first letter after "on" changes case; the capital in "Changed" has to survive.
    row("handlerNameToSignalName", u"onWidthChanged"_s, u"widthChanged"_s);
    // From here on the inputs are not handler names. They must give no answer, rather than the
    // input unchanged or an empty text.
    row("handlerNameToSignalName", u"on"_s, u"-"_s);
    row("handlerNameToSignalName", u"onx"_s, u"-"_s);
    row("handlerNameToSignalName", u"clicked"_s, u"-"_s);
    row("handlerNameToSignalName", VString(), u"-"_s);

    row("changedSignalNameToPropertyName", u"widthChanged"_s, u"width"_s);
    row("changedSignalNameToPropertyName", u"Changed"_s, u"-"_s);
    row("changedSignalNameToPropertyName", u"widthchanged"_s, u"-"_s);
    row("changedSignalNameToPropertyName", u"width"_s, u"-"_s);
    row("changedSignalNameToPropertyName", VString(), u"-"_s);

    row("changedHandlerNameToPropertyName", u"onWidthChanged"_s, u"width"_s);
    // Both ends are cut: "on_xChanged" loses "on" and "Changed", and "_x" remains with no letter
    // to lower.
    row("changedHandlerNameToPropertyName", u"on_xChanged"_s, u"_x"_s);
    row("changedHandlerNameToPropertyName", u"onChanged"_s, u"-"_s);
    // The ending fits, but "onx" does not begin a handler name, so the ending alone is not enough.
    row("changedHandlerNameToPropertyName", u"onxChanged"_s, u"-"_s);
    row("changedHandlerNameToPropertyName", u"widthChanged"_s, u"-"_s);
    row("changedHandlerNameToPropertyName", u"onWidth"_s, u"-"_s);
    row("changedHandlerNameToPropertyName", VString(), u"-"_s);

    row("changedHandlerNameToSignalName", u"onWidthChanged"_s, u"widthChanged"_s);
    // A valid handler name, yet no changed handler: without "on" and "Changed" no property name is
    // left.
    row("changedHandlerNameToSignalName", u"onChanged"_s, u"-"_s);
    row("changedHandlerNameToSignalName", u"onWidth"_s, u"-"_s);
    row("changedHandlerNameToSignalName", u"on"_s, u"-"_s);
    row("changedHandlerNameToSignalName", VString(), u"-"_s);

    row("signalNameToHandlerName", u"clicked"_s, u"onClicked"_s);
    row("signalNameToHandlerName", u"_x"_s, u"on_x"_s);
    row("signalNameToHandlerName", u"widthChanged"_s, u"onWidthChanged"_s);
    // The first letter is a capital already and stays. The way back lowers it, giving "changed",
    // so the two conversions do not undo each other for such a name.
    row("signalNameToHandlerName", u"Changed"_s, u"onChanged"_s);
    row("signalNameToHandlerName", VString(), u"-"_s);

    row("propertyNameToChangedSignalName", u"width"_s, u"widthChanged"_s);
    // A property called "on" is not mistaken for the handler prefix; the ending is simply added.
    row("propertyNameToChangedSignalName", u"on"_s, u"onChanged"_s);
    row("propertyNameToChangedSignalName", VString(), u"-"_s);

    row("propertyNameToChangedHandlerName", u"width"_s, u"onWidthChanged"_s);
    row("propertyNameToChangedHandlerName", u"_x"_s, u"on_xChanged"_s);
    // The same property as a handler: "on" is capitalised to "On", then gets the prefix and the
    // ending, which gives "onOnChanged".
    row("propertyNameToChangedHandlerName", u"on"_s, u"onOnChanged"_s);
    row("propertyNameToChangedHandlerName", VString(), u"-"_s);
}

void TestVZelSignalNames::conversions()
{
    VFETCH(VString, function);
    VFETCH(VString, input);
    VFETCH(VString, expected);
    VCOMPARE(convert(function, input), expected);
}

VTEST_MAIN(TestVZelSignalNames)
