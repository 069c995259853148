#pragma once

// VZelDebugTranslationClient: the client of the translation service
// ("DebugTranslation"). Tests send its requests themselves; it decodes the
// replies into its public members, each kept until the next reply of its
// kind. Requests and replies travel at the engine's debug data-stream
// version.

#include "debugclient/vzeldebugclient.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vurl.h"

class VDataStream;

namespace VZelDebugTranslation {

enum Request : vint32 {
    ChangeLanguage = 1,
    TranslationIssuesRequest = 4,
    TranslatableTextOccurrencesRequest = 5
};
enum Reply : vint32 {
    LanguageChanged = 101,
    ZelStates = 102,
    TranslationIssues = 104,
    TranslatableTextOccurrences = 105
};

// Where a record points into a document.
struct CodeMarker
{
    VUrl url;
    vint32 line = 0;
    vint32 column = 0;
};

struct TranslationIssue
{
    CodeMarker codeMarker;
    VString language;
    vint32 type = 0;
};

struct ZelElement
{
    CodeMarker codeMarker;
    VString elementId;
    VString elementType;
    VString propertyName;
    VString translationId;
    VString translatedText;
    VString fontFamily;
    double fontPointSize = 0;
    vint32 fontPixelSize = 0;
    VString fontStyleName;
    vint32 horizontalAlignment = 0;
    vint32 verticalAlignment = 0;
    VString stateName;
};

struct ZelState
{
    VString name;
};

VDataStream &operator>>(VDataStream &stream, CodeMarker &marker);
VDataStream &operator<<(VDataStream &stream, const CodeMarker &marker);
VDataStream &operator>>(VDataStream &stream, TranslationIssue &issue);
VDataStream &operator<<(VDataStream &stream, const TranslationIssue &issue);
VDataStream &operator>>(VDataStream &stream, ZelElement &element);
VDataStream &operator<<(VDataStream &stream, const ZelElement &element);
VDataStream &operator>>(VDataStream &stream, ZelState &state);
VDataStream &operator<<(VDataStream &stream, const ZelState &state);

} // namespace VZelDebugTranslation

class VZelDebugTranslationClient : public VZelDebugClient
{
    V_OBJECT(VZelDebugTranslationClient, VZelDebugClient)
public:
    explicit VZelDebugTranslationClient(VZelDebugConnection *connection);

    bool languageChanged = false;
    VList<VZelDebugTranslation::TranslationIssue> translationIssues;
    VList<VZelDebugTranslation::ZelElement> zelElements;
    VList<VZelDebugTranslation::ZelState> zelStates;

protected:
    void messageReceived(const VByteArray &message) override;

private:
    V_META_BEGIN
    V_SLOT(messageReceived)
    V_META_END
};
