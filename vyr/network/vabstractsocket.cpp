/*
 * Turns the integer codes of VSocketDevice into the enums of VAbstractSocket and raises the typed
 * signals with them; the assertions keep those casts valid.
 */
#include "vyr/network/vabstractsocket.h"

// emitError() and error() cast the device code without a lookup table, so the numbers must agree.
// A change on one side alone stops the build here instead of reporting the wrong error at run
// time.
static_assert(int(VAbstractSocket::ConnectionRefusedError) == VSocketDevice::ErrConnectionRefused &&
              int(VAbstractSocket::RemoteHostClosedError) == VSocketDevice::ErrRemoteClosed &&
              int(VAbstractSocket::HostNotFoundError) == VSocketDevice::ErrNotFound &&
              int(VAbstractSocket::SocketAccessError) == VSocketDevice::ErrAccess &&
              int(VAbstractSocket::SocketResourceError) == VSocketDevice::ErrResource &&
              int(VAbstractSocket::SocketTimeoutError) == VSocketDevice::ErrTimeout &&
              int(VAbstractSocket::AddressInUseError) == VSocketDevice::ErrAddressInUse &&
              int(VAbstractSocket::UnsupportedSocketOperationError) ==
                  VSocketDevice::ErrUnsupported &&
              int(VAbstractSocket::UnknownSocketError) == VSocketDevice::ErrUnknown);
// Ties only the four states compared here to device codes; HostLookupState, BoundState and
// ListeningState are not covered.
static_assert(int(VAbstractSocket::UnconnectedState) == VSocketDevice::StUnconnected &&
              int(VAbstractSocket::ConnectingState) == VSocketDevice::StConnecting &&
              int(VAbstractSocket::ConnectedState) == VSocketDevice::StConnected &&
              int(VAbstractSocket::ClosingState) == VSocketDevice::StClosing);

VAbstractSocket::VAbstractSocket(VObject *parent) : VSocketDevice(parent) {}

void VAbstractSocket::emitError(int code)
{
    errorOccurred(SocketError(code));
}

void VAbstractSocket::emitStateChanged(int state)
{
    stateChanged(SocketState(state));
}
