/*
 * Turns logging calls into messages and passes them to one process-wide handler. The printf
 * members format their text and call vMessageOutput() at once, while the stream members return a
 * VDebug that carries the type and context. vMessageOutput() chooses between the installed handler
 * and the default one, using an atomic pointer shared by all threads and a depth count for each
 * thread. Fatal messages skip the level test and end in abort().
 */
#include "vyr/core/vlogging.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vstring.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Null while the default handler is installed.
std::atomic<VtMessageHandler> installedHandler{nullptr};

// How many handlers run on this thread right now.
thread_local int handlerDepth = 0;

struct HandlerDepthGuard
{
    HandlerDepthGuard() { ++handlerDepth; }
    ~HandlerDepthGuard() { --handlerDepth; }
    VYR_DISABLE_COPY_MOVE(HandlerDepthGuard)
};

// Formats in two passes, one to measure and one to write. The first pass uses a copy because
// vsnprintf consumes its argument list. For "%d files" with 12, the first pass gives 8 and the
// second fills "12 files".
std::string formatted(const char *format, va_list arguments)
{
    if (!format)
        return {};
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A negative result is a formatting error and 0 is an empty text; both give an empty string.
    if (length <= 0)
        return {};
    std::string text(size_t(length), '\0');
    // The extra 1 is for the terminating null, which lands on the string's own terminator.
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

} // namespace

VtMessageHandler vInstallMessageHandler(VtMessageHandler handler)
{
    // The default handler is stored as null, so passing back the pointer returned by an earlier
    // call restores that state.
    if (handler == &vDefaultMessageHandler)
        handler = nullptr;
    const VtMessageHandler previous = installedHandler.exchange(handler, std::memory_order_acq_rel);
    return previous ? previous : &vDefaultMessageHandler;
}

void vDefaultMessageHandler(VyrMsgType, const VMessageLogContext &, const VString &message)
{
    const VByteArray utf8 = message.toUtf8();
    std::string line(utf8.constData(), size_t(utf8.size()));
    line += '\n';
    // One write per message, so lines of several threads do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void vMessageOutput(VyrMsgType type, const VMessageLogContext &context, const VString &message)
{
    const VtMessageHandler handler = installedHandler.load(std::memory_order_acquire);
    // A handler that logs would otherwise call itself without end. The count belongs to the
    // thread, so other threads still reach the installed handler meanwhile.
    if (!handler || handlerDepth > 0) {
        vDefaultMessageHandler(type, context, message);
        return;
    }
    // The destructor lowers the count even when the handler throws.
    HandlerDepthGuard guard;
    handler(type, context, message);
}

VDebug VMessageLogger::stream(VyrMsgType type) const
{
    VMessageLogContext context = m_context;
    if (!context.category) {
        if (!VLoggingCategory::defaultCategory()->isEnabled(type))
            return VDebug(VDebug::Discarding);
        context.category = VLoggingCategory::defaultCategory()->categoryName();
    }
    return VDebug(type, context);
}

void VMessageLogger::printfMessage(VyrMsgType type, const char *format, va_list arguments) const
{
    VMessageLogContext context = m_context;
    if (!context.category) {
        // Returns before formatting, so a disabled level costs no text building.
        if (!VLoggingCategory::defaultCategory()->isEnabled(type))
            return;
        context.category = VLoggingCategory::defaultCategory()->categoryName();
    }
    const std::string text = formatted(format, arguments);
    vMessageOutput(type, context, VString::fromUtf8(text.data(), vsizetype(text.size())));
}

// Each generated member owns its argument list and ends it after printfMessage() has returned.
#define VYR_PRINTF_LOGGER_(member, type)                                                           \
    void VMessageLogger::member(const char *format, ...) const                                     \
    {                                                                                              \
        va_list arguments;                                                                         \
        va_start(arguments, format);                                                               \
        printfMessage(type, format, arguments);                                                    \
        va_end(arguments);                                                                         \
    }

VYR_PRINTF_LOGGER_(debug, VtDebugMsg)
VYR_PRINTF_LOGGER_(info, VtInfoMsg)
VYR_PRINTF_LOGGER_(warning, VtWarningMsg)
VYR_PRINTF_LOGGER_(critical, VtCriticalMsg)

#undef VYR_PRINTF_LOGGER_

void VMessageLogger::fatal(const char *format, ...) const
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatted(format, arguments);
    va_end(arguments);
    VMessageLogContext context = m_context;
    // Replaces any category the logger was made with.
    context.category = VLoggingCategory::defaultCategory()->categoryName();
    vMessageOutput(VtFatalMsg, context, VString::fromUtf8(text.data(), vsizetype(text.size())));
    // Reached when the handler returns; this keeps the [[noreturn]] promise.
    std::abort();
}

namespace VyrPrivate {

void assertFailed(const char *condition, const char *file, int line)
{
    // The condition is passed as an argument, not as the format, so a '%' in it is printed as it
    // stands.
    VMessageLogger(file, line, nullptr)
        .fatal("ASSERT: \"%s\" in file %s, line %d", condition, file ? file : "", line);
}

void assertFailedWithText(const char *where, const char *what, const char *file, int line)
{
    // Null texts are replaced because "%s" needs a valid pointer.
    VMessageLogger(file, line, nullptr)
        .fatal("ASSERT failure in %s: \"%s\", file %s, line %d", where ? where : "",
               what ? what : "", file ? file : "", line);
}

} // namespace VyrPrivate
