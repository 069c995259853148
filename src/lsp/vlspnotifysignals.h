#pragma once

// VLspNotifySignals: the incoming known notifications as signals, so that any
// number of receivers can react to one notification.
//
//     VObject::connect(server->notifySignals(),
//                      &VLspNotifySignals::receivedDidOpenTextDocumentNotification, this,
//                      &TextSynchronization::didOpen);
//
// registerHandlers() installs one typed notification handler per signal on a
// protocol. At every notification it emits the signal when at least one
// receiver is connected to it at that moment; otherwise the notification goes
// to the protocol's undispatched-notification handling (by default a log
// line). "$/progress" has no signal.

#include "lsp/vlspprotocolmethods.h"

#include "vyr/core/vobject.h"

class VLanguageServerProtocol;

namespace VLspSpecification {
namespace Notifications {
// CancelParamsType, InitializedParamsType, ..., PublishDiagnosticsParamsType.
#define VLSP_NOTIFICATION_PARAMS_ALIAS(Base, method, Params)                                       \
    using Base##ParamsType = VLSP_TYPE(Params);
VLSP_NOTIFICATION_METHODS(VLSP_NOTIFICATION_PARAMS_ALIAS)
#undef VLSP_NOTIFICATION_PARAMS_ALIAS
} // namespace Notifications
} // namespace VLspSpecification

class VLspNotifySignals : public VObject
{
    V_OBJECT(VLspNotifySignals, VObject)
public:
    explicit VLspNotifySignals(VObject *parent = nullptr);
    ~VLspNotifySignals() override;

    // Registers the handlers of the 21 notifications on `protocol`, which must
    // outlive this object's use of it.
    void registerHandlers(VLanguageServerProtocol *protocol);

    // receivedCancelNotification(const CancelParamsType &), ...
#define VLSP_NOTIFICATION_SIGNAL(Base, method, Params)                                             \
    void received##Base##Notification(                                                             \
        const VLspSpecification::Notifications::Base##ParamsType &params)                          \
        V_SIGNAL_BODY(received##Base##Notification, params)
    VLSP_NOTIFICATION_METHODS(VLSP_NOTIFICATION_SIGNAL)
#undef VLSP_NOTIFICATION_SIGNAL

private:
    V_META_BEGIN
#define VLSP_NOTIFICATION_SIGNAL_ENTRY(Base, method, Params) V_SIGNAL(received##Base##Notification)
    VLSP_NOTIFICATION_METHODS(VLSP_NOTIFICATION_SIGNAL_ENTRY)
#undef VLSP_NOTIFICATION_SIGNAL_ENTRY
    V_META_END
};
