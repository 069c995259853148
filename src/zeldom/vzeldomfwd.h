#pragma once

// Forward declarations of the DOM's basic types and the error handler type.

#include <functional>

namespace VZelJS {
namespace Dom {

class DomItem;
class ErrorGroup;
class ErrorGroups;
class ErrorMessage;
class FieldFilter;
class Path;
class Source;

// A callable taking the message; it may be empty, which means the process-wide
// default handler (see vzeldomerrormessage.h).
using ErrorHandler = std::function<void(const ErrorMessage &)>;

} // namespace Dom
} // namespace VZelJS
