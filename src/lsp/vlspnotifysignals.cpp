/*
 * Bridges typed protocol notifications to signals: each handler emits its signal if someone is
 * connected, and otherwise hands the notification back to the protocol.
 */
#include "lsp/vlspnotifysignals.h"

#include "lsp/vlanguageserverprotocol.h"

#include "vyr/core/vmetaobject.h"

#include <utility>

VLspNotifySignals::VLspNotifySignals(VObject *parent) : VObject(parent) {}

VLspNotifySignals::~VLspNotifySignals() = default;

void VLspNotifySignals::registerHandlers(VLanguageServerProtocol *protocol)
{
    using namespace VLspSpecification;
// The signal index is looked up once, at the first notification, and then shared by all instances;
// the connection test runs every time, so receivers may come and go after registration. The
// handlers keep plain pointers to this object and the protocol, so both must be alive whenever one
// runs.
#define VLSP_NOTIFICATION_HANDLER(Base, method, Params)                                            \
    protocol->register##Base##NotificationHandler(                                                 \
        [this, protocol](const VByteArray &receivedMethod, const VLSP_TYPE(Params) & params) {     \
            static const int signalIndex = staticMetaObject()->indexOfSignal(                      \
                &VLspNotifySignals::received##Base##Notification);                                 \
            if (isSignalConnectedIndex(signalIndex)) {                                             \
                received##Base##Notification(params);                                              \
                return;                                                                            \
            }                                                                                      \
            protocol->handleUndispatchedNotification(                                              \
                receivedMethod, VLspSpecification::NotificationParams(                             \
                                    std::in_place_type<VLSP_TYPE(Params)>, params));               \
        });
    // Expands to one registration per table entry, so a new entry gets its handler here without
    // further code.
    VLSP_NOTIFICATION_METHODS(VLSP_NOTIFICATION_HANDLER)
#undef VLSP_NOTIFICATION_HANDLER
}
