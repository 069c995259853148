#pragma once

// The JSON form of the engine's message records. Every object written carries
// "jsonrpc": "2.0"; a member whose value is undefined is left out. Incoming
// objects are read without looking at their "jsonrpc" member. Nothing here
// fails: missing members read as undefined or empty text, members of the wrong
// kind as empty text ("method", "message") or as they are (ids, params, codes,
// data); the engine validates kinds.

#include "jsonrpc/vjsonrpcprotocol.h"

#include "vyr/core/vjsonobject.h"

namespace VJsonRpc {

// "id", "method" (when a string) and "params" of a request object.
VJsonRpcProtocol::Request parseRequest(const VJsonObject &object);
VJsonRpcProtocol::Notification parseNotification(const VJsonObject &object);
// A response object: "error" (its "code" as it stands, its "message" when a
// string, its "data") or else "result".
VJsonRpcProtocol::Response parseResponse(const VJsonObject &object);

// The object of a request ("jsonrpc", "id", "method", "params") or of a
// notification ("jsonrpc", "method", "params").
template<class Message> VJsonObject createRequest(const Message &message);
template<> VJsonObject createRequest(const VJsonRpcProtocol::Request &request);
template<> VJsonObject createRequest(const VJsonRpcProtocol::Notification &notification);

// A success response ("result": data) or, when errorCode is a JSON number, an
// error response ("error": {"code", "message", "data" unless undefined}). The
// "id" member is `id` (left out when undefined); the response's own id is not
// read.
VJsonObject createResponse(const VJsonValue &id, const VJsonRpcProtocol::Response &response);

// A response with the predefined message of `code` ("Parse error", "Invalid
// Request", "Method not found", "Invalid Parameters", "Internal Error"; empty
// for other codes), undefined data and the given id.
VJsonRpcProtocol::Response createPredefinedError(int code, const VJsonValue &id);
VJsonObject createInvalidRequestResponse(const VJsonValue &id);
VJsonObject createMethodNotFoundResponse(const VJsonValue &id);

// Whether `id` may identify a request: null, a number or a string.
bool isValidRequestId(const VJsonValue &id);

} // namespace VJsonRpc
