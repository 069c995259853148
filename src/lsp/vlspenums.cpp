/*
 * Gives the typed JSON builder the protocol words for the two enumerations sent as text, one
 * overload for each type.
 */
#include "lsp/vlspenums.h"

using namespace Vyr::Literals;

namespace VLspSpecification {

VString typedJsonEnumText(TraceValue value)
{
    switch (value) {
    case TraceValue::Off:
        return u"off"_s;
    case TraceValue::Messages:
        return u"messages"_s;
    case TraceValue::Verbose:
        return u"verbose"_s;
    }
    return VString();
}

VString typedJsonEnumText(MarkupKind value)
{
    switch (value) {
    case MarkupKind::PlainText:
        return u"plaintext"_s;
    case MarkupKind::Markdown:
        return u"markdown"_s;
    }
    // Reached only by values without a key: MarkupKind(7) gives "7".
    return VString::number(int(value));
}

} // namespace VLspSpecification
