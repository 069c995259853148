#pragma once

// Forward declarations of the DOM's basic types, the error handler type and
// the DOM's name for the non-owning callable reference.

#include "vyr/core/vfunctionref.h"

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

template<class Signature> using FunctionRef = ::VFunctionRef<Signature>;

} // namespace Dom
} // namespace VZelJS
