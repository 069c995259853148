/*
 * Converts between JSON objects and the protocol's request, notification and response records. The
 * parse functions pick out members without judging them: neither the "jsonrpc" version nor the id
 * is checked, so isValidRequestId is a separate step for the caller. createRequest and
 * createResponse go the other way and add the version. An error reply takes two steps:
 * createPredefinedError fills in code and text, and createResponse wraps them with the id.
 */
#include "jsonrpc/vjsonrpcmessages.h"

#include "vyr/core/vstringliteral.h"

using namespace Vyr::Literals;

namespace VJsonRpc {

namespace {

const VString &jsonRpcKey()
{
    // Built once on first use, which the language makes thread-safe; later calls return the same
    // object.
    static const VString key = u"jsonrpc"_s;
    return key;
}

const VString &versionText()
{
    static const VString version = u"2.0"_s;
    return version;
}

} // namespace

VJsonRpcProtocol::Request parseRequest(const VJsonObject &object)
{
    VJsonRpcProtocol::Request request;
    request.id = object.value(u"id"_s);
    request.method = object.value(u"method"_s).toString();
    request.params = object.value(u"params"_s);
    return request;
}

VJsonRpcProtocol::Notification parseNotification(const VJsonObject &object)
{
    VJsonRpcProtocol::Notification notification;
    notification.method = object.value(u"method"_s).toString();
    notification.params = object.value(u"params"_s);
    return notification;
}

VJsonRpcProtocol::Response parseResponse(const VJsonObject &object)
{
    VJsonRpcProtocol::Response response;
    response.id = object.value(u"id"_s);
    const auto error = object.constFind(u"error"_s);
    // The mere presence of "error" decides, and a "result" beside it is ignored. data then holds
    // the error's own data; otherwise it holds the result.
    if (error != object.constEnd()) {
        const VJsonObject errorObject = error.value().toObject();
        response.errorCode = errorObject.value(u"code"_s);
        response.errorMessage = errorObject.value(u"message"_s).toString();
        response.data = errorObject.value(u"data"_s);
        return response;
    }
    response.data = object.value(u"result"_s);
    return response;
}

template<> VJsonObject createRequest(const VJsonRpcProtocol::Request &request)
{
    VJsonObject object;
    object.insert(jsonRpcKey(), versionText());
    object.insert(u"id"_s, request.id);
    object.insert(u"method"_s, request.method);
    object.insert(u"params"_s, request.params);
    return object;
}

// No id is written, which is how JSON-RPC marks a message that expects no reply.
template<> VJsonObject createRequest(const VJsonRpcProtocol::Notification &notification)
{
    VJsonObject object;
    object.insert(jsonRpcKey(), versionText());
    object.insert(u"method"_s, notification.method);
    object.insert(u"params"_s, notification.params);
    return object;
}

VJsonObject createResponse(const VJsonValue &id, const VJsonRpcProtocol::Response &response)
{
    VJsonObject object;
    object.insert(jsonRpcKey(), versionText());
    object.insert(u"id"_s, id);
    // Whether errorCode holds a number picks the branch, as JSON-RPC allows only one of "error"
    // and "result". The id written is the argument; response.id is not looked at.
    if (response.errorCode.isDouble()) {
        VJsonObject error;
        error.insert(u"code"_s, response.errorCode);
        error.insert(u"message"_s,
                     response.errorMessage.isNull() ? VString(u""_s) : response.errorMessage);
        error.insert(u"data"_s, response.data);
        object.insert(u"error"_s, error);
    } else {
        object.insert(u"result"_s, response.data);
    }
    return object;
}

VJsonRpcProtocol::Response createPredefinedError(int code, const VJsonValue &id)
{
    VJsonRpcProtocol::Response response;
    response.id = id;
    // Set before the switch, so a code without a case still makes an error response, just without
    // a predefined text.
    response.errorCode = code;
    switch (code) {
    case VJsonRpcProtocol::ParseError:
        response.errorMessage = u"Parse error"_s;
        break;
    case VJsonRpcProtocol::InvalidRequest:
        response.errorMessage = u"Invalid Request"_s;
        break;
    case VJsonRpcProtocol::MethodNotFound:
        response.errorMessage = u"Method not found"_s;
        break;
    case VJsonRpcProtocol::InvalidParams:
        response.errorMessage = u"Invalid Parameters"_s;
        break;
    case VJsonRpcProtocol::InternalError:
        response.errorMessage = u"Internal Error"_s;
        break;
    default:
        break;
    }
    return response;
}

VJsonObject createInvalidRequestResponse(const VJsonValue &id)
{
    // Undefined only fills the record's own id; createResponse writes the id passed to it.
    return createResponse(
        id, createPredefinedError(VJsonRpcProtocol::InvalidRequest, VJsonValue::Undefined));
}

VJsonObject createMethodNotFoundResponse(const VJsonValue &id)
{
    return createResponse(
        id, createPredefinedError(VJsonRpcProtocol::MethodNotFound, VJsonValue::Undefined));
}

bool isValidRequestId(const VJsonValue &id)
{
    // Booleans, arrays and objects are turned down. Numbers pass whether whole or fractional.
    return id.isNull() || id.isDouble() || id.isString();
}

} // namespace VJsonRpc
