/*
 * Creates the token whose expiry tells engines their transport is gone.
 */
#include "jsonrpc/vjsonrpctransport.h"

VJsonRpcTransport::VJsonRpcTransport() : m_lifetime(std::make_shared<char>(0)) {}

VJsonRpcTransport::~VJsonRpcTransport() = default;
