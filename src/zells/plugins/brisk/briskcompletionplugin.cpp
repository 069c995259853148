// The completion plug-in of the Brisk module: ready-made objects of the
// module's types, and bindings of `states` and `transitions` where the object
// has both. Offered only in documents that import the module; the types carry
// the import's qualifier ("VB.Item"), except where the qualifier and its dot
// are typed already. A module library in the plug-in folder "/zells": it
// uses the framework and language-server symbols of the program that loads it.

#include "zells/analysis/vzellsutils.h"
#include "zells/features/vzellscompletionplugin.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomimports.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vplugin.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include <optional>
#include <string>
#include <string_view>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

using Sink = VZelLSCompletion::BackInsertIterator;

struct SnippetText
{
    const char *label;
    const char *text;
};

// "%1" stands for the type prefix, "%2" for the prefix of types inside the
// object; both are empty or the import's qualifier with its dot.
constexpr SnippetText typeSnippets[] = {
    {"%1BorderImage snippet",
     "%1BorderImage {\n\tid: ${1:name}\n\tsource: \"${2:file}\"\n\twidth: ${3:100}; height: "
     "${4:100}\n\tborder.left: ${5: 5}; border.top: ${5}\n\tborder.right: ${5}; border.bottom: "
     "${5}\n}"},
    {"%1ColorAnimation snippet",
     "%1ColorAnimation {\n\tfrom: \"${1:white}\"\n\tto: \"${2:black}\"\n\tduration: ${3:200}\n}"},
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

constexpr SnippetText bindingSnippets[] = {
    {"states binding with PropertyChanges in State",
     "states: [\n\t%1State {\n\t\tname: \"${1:name}\"\n\t\t%1PropertyChanges {\n\t\t\ttarget: "
     "${2:object}\n\t\t}\n\t}\n]"},
    {"transitions binding with Transition",
     "transitions: [\n\t%1Transition {\n\t\tfrom: \"${1:fromState}\"\n\t\tto: "
     "\"${2:fromState}\"\n\t}\n]"},
};

std::string substituted(std::string_view format, const std::string &first,
                        const std::string &second)
{
    std::string out;
    out.reserve(format.size() + 16);
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() &&
            (format[i + 1] == '1' || format[i + 1] == '2')) {
            out += format[i + 1] == '1' ? first : second;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// The qualifier of the document's import of the Brisk module ("" when it is
// imported without one); nothing when the document does not import it.
std::optional<VString> briskQualifier(const DomItem &itemAtCursor)
{
    const DomItem fileItem = itemAtCursor.containingFile();
    const ZelFile *file = fileItem.as<ZelFile>();
    if (!file)
        return std::nullopt;
    for (const Import &import : file->imports()) {
        if (import.uri.isModule() && import.uri.moduleUri() == u"VyrBrisk")
            return import.importId;
    }
    return std::nullopt;
}

void addTypeSnippets(const DomItem &itemAtCursor, const VString &qualifier, Sink result)
{
    const std::string inner = qualifier.isEmpty() ? std::string() : qualifier.toStdString() + '.';
    // Once the qualifier and its dot are typed, the types go without it. The
    // cursor stands after the dot only on the name behind it: on the access
    // as a whole it stands at the dot, with the qualifier still to complete.
    const bool qualifierTyped = !qualifier.isEmpty() &&
                                VZelLSUtils::isFieldMemberAccess(itemAtCursor) &&
                                VZelLSUtils::qualifiersFrom(itemAtCursor) == qualifier + u'.';
    const std::string typePrefix = qualifierTyped ? std::string() : inner;
    for (const SnippetText &s : typeSnippets)
        *result = VZelLSCompletion::makeSnippet(substituted(s.label, typePrefix, inner),
                                                substituted(s.text, typePrefix, inner));
}

class BriskCompletionPlugin : public VZelLSCompletionPlugin
{
public:
    void suggestSnippetsForLeftHandSideOfBinding(const DomItem &itemAtCursor, Sink result) override
    {
        const std::optional<VString> qualifier = briskQualifier(itemAtCursor);
        if (!qualifier)
            return;
        const VZelJSScope::ConstPtr object =
            itemAtCursor.zelObject(GoTo::Strict, FilterUpOptions::ReturnOuter)
                .semanticScope()
                .toStrongRef();
        if (object && object->hasProperty(u"states"_s) && object->hasProperty(u"transitions"_s)) {
            const std::string prefix =
                qualifier->isEmpty() ? std::string() : qualifier->toStdString() + '.';
            for (const SnippetText &s : bindingSnippets)
                *result =
                    VZelLSCompletion::makeSnippet(s.label, substituted(s.text, prefix, prefix));
        }
        addTypeSnippets(itemAtCursor, *qualifier, result);
    }

    void suggestSnippetsForRightHandSideOfBinding(const DomItem &itemAtCursor, Sink result) override
    {
        if (const std::optional<VString> qualifier = briskQualifier(itemAtCursor))
            addTypeSnippets(itemAtCursor, *qualifier, result);
    }
};

class BriskCompletionPluginFactory : public VObject, public VZelLSPluginFactory
{
    V_OBJECT(BriskCompletionPluginFactory, VObject)
public:
    std::unique_ptr<VZelLSCompletionPlugin> makeCompletionPlugin() override
    {
        return std::make_unique<BriskCompletionPlugin>();
    }
};

} // namespace

V_PLUGIN_EXPORT(BriskCompletionPluginFactory, VZelLSPluginFactory_iid, R"({"Keys": ["brisk"]})")
