/*
 * Gives the translation records a wire format and sorts incoming replies into the client's public
 * members. The stream operators come in pairs, and the list reads in messageReceived go through
 * them element by element. A reply is a vint32 code followed by the payload for that code, so the
 * code has to be read first.
 */
#include "debugclient/vzeldebugtranslationclient.h"

#include "debugclient/vpacket.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/zel/vzeldebugconnector.h"

namespace VZelDebugTranslation {

// Fields are read in the order the operator below writes them. The stream carries no field names,
// so a change of order or type in one operator needs the same change in the other.
VDataStream &operator>>(VDataStream &stream, CodeMarker &marker)
{
    return stream >> marker.url >> marker.line >> marker.column;
}

VDataStream &operator<<(VDataStream &stream, const CodeMarker &marker)
{
    return stream << marker.url << marker.line << marker.column;
}

VDataStream &operator>>(VDataStream &stream, TranslationIssue &issue)
{
    return stream >> issue.codeMarker >> issue.language >> issue.type;
}

VDataStream &operator<<(VDataStream &stream, const TranslationIssue &issue)
{
    return stream << issue.codeMarker << issue.language << issue.type;
}

VDataStream &operator>>(VDataStream &stream, ZelElement &e)
{
    return stream >> e.codeMarker >> e.elementId >> e.elementType >> e.propertyName >>
           e.translationId >> e.translatedText >> e.fontFamily >> e.fontPointSize >>
           e.fontPixelSize >> e.fontStyleName >> e.horizontalAlignment >> e.verticalAlignment >>
           e.stateName;
}

// The marker goes first through its own operator, so url, line and column precede elementId on the
// wire.
VDataStream &operator<<(VDataStream &stream, const ZelElement &e)
{
    return stream << e.codeMarker << e.elementId << e.elementType << e.propertyName
                  << e.translationId << e.translatedText << e.fontFamily << e.fontPointSize
                  << e.fontPixelSize << e.fontStyleName << e.horizontalAlignment
                  << e.verticalAlignment << e.stateName;
}

VDataStream &operator>>(VDataStream &stream, ZelState &state)
{
    return stream >> state.name;
}

VDataStream &operator<<(VDataStream &stream, const ZelState &state)
{
    return stream << state.name;
}

} // namespace VZelDebugTranslation

VZelDebugTranslationClient::VZelDebugTranslationClient(VZelDebugConnection *connection)
    : VZelDebugClient(VStringLiteral(u"DebugTranslation"), connection)
{}

void VZelDebugTranslationClient::messageReceived(const VByteArray &message)
{
    using namespace VZelDebugTranslation;
    VPacket packet(VZelDebugConnector::s_dataStreamVersion, message);
    vint32 command = 0;
    packet >> command;
    switch (command) {
    // Carries no payload. The flag is only raised here, so a caller waiting for a second change
    // must clear it first.
    case LanguageChanged:
        languageChanged = true;
        break;
    case ZelStates:
        packet >> zelStates;
        break;
    case TranslationIssues:
        packet >> translationIssues;
        break;
    case TranslatableTextOccurrences:
        packet >> zelElements;
        break;
    // The rest of the message stays unread and the members keep their values.
    default:
        vWarning() << "TestDebugTranslationClient: received unknown command: " << command;
        break;
    }
}
