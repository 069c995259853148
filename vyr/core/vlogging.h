#pragma once

// The message logger: one statement makes one message, handed to the
// process-wide handler (vmessagelogcontext.h) with its type and context.
//
//   vDebug() << "loaded" << count << "files";      // category "default"
//   vWarning("cannot open %s", path);              // printf form
//   vCWarning(domLog) << "unknown kind" << name;   // category function
//   vCDebug(domLog, "step %d", n);                 // printf form, category
//   vFatal("Could not open file %s", name);        // logs, then aborts
//
// The category forms test the level first and evaluate nothing of the
// statement when it is off. The plain forms log in the category "default";
// when a level of it is switched off their stream discards what it is given.

#include "vyr/core/vdebug.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vmessagelogcontext.h"

#include <cstdarg>
#include <type_traits>

#if defined(__GNUC__)
#define V_FUNC_INFO __PRETTY_FUNCTION__
#define V_PRINTF_FORMAT_(formatIndex, firstArgument)                                               \
    __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define V_FUNC_INFO __func__
#define V_PRINTF_FORMAT_(formatIndex, firstArgument)
#endif

class VMessageLogger
{
public:
    // A null category means "default", whose enabled levels the plain loggers
    // check; with a category the caller has checked the level already.
    constexpr VMessageLogger(const char *file, int line, const char *function,
                             const char *category = nullptr) noexcept
        : m_context(file, line, function, category)
    {}

    VDebug debug() const { return stream(VtDebugMsg); }
    VDebug info() const { return stream(VtInfoMsg); }
    VDebug warning() const { return stream(VtWarningMsg); }
    VDebug critical() const { return stream(VtCriticalMsg); }

    void debug(const char *format, ...) const V_PRINTF_FORMAT_(2, 3);
    void info(const char *format, ...) const V_PRINTF_FORMAT_(2, 3);
    void warning(const char *format, ...) const V_PRINTF_FORMAT_(2, 3);
    void critical(const char *format, ...) const V_PRINTF_FORMAT_(2, 3);

    // Sends a fatal message (category "default") to the installed handler,
    // then ends the process with abort(), whatever the handler did.
    [[noreturn]] void fatal(const char *format, ...) const V_PRINTF_FORMAT_(2, 3);

private:
    VDebug stream(VyrMsgType type) const;
    void printfMessage(VyrMsgType type, const char *format, va_list arguments) const;

    VMessageLogContext m_context;
};

namespace VyrPrivate {

// A category given to the category loggers: a category function (called) or a
// category object.
template<class C> inline const VLoggingCategory &loggingCategory(C &&category)
{
    if constexpr (std::is_invocable_v<C>)
        return category();
    else
        return category;
}

[[noreturn]] void assertFailed(const char *condition, const char *file, int line);
[[noreturn]] void assertFailedWithText(const char *where, const char *what, const char *file,
                                       int line);

} // namespace VyrPrivate

#define vDebug VMessageLogger(__FILE__, __LINE__, V_FUNC_INFO).debug
#define vInfo VMessageLogger(__FILE__, __LINE__, V_FUNC_INFO).info
#define vWarning VMessageLogger(__FILE__, __LINE__, V_FUNC_INFO).warning
#define vCritical VMessageLogger(__FILE__, __LINE__, V_FUNC_INFO).critical
#define vFatal VMessageLogger(__FILE__, __LINE__, V_FUNC_INFO).fatal

// The loop runs its body once when the level is on and not at all otherwise,
// so neither the stream items nor the printf arguments are evaluated then.
#define V_LOGGING_WITH_CATEGORY_(category, type, member)                                           \
    for (const VLoggingCategory *vyrLogCategory_ = &::VyrPrivate::loggingCategory(category);       \
         vyrLogCategory_ && vyrLogCategory_->isEnabled(type); vyrLogCategory_ = nullptr)           \
    VMessageLogger(__FILE__, __LINE__, V_FUNC_INFO, vyrLogCategory_->categoryName()).member

#define vCDebug(category, ...) V_LOGGING_WITH_CATEGORY_(category, VtDebugMsg, debug)(__VA_ARGS__)
#define vCInfo(category, ...) V_LOGGING_WITH_CATEGORY_(category, VtInfoMsg, info)(__VA_ARGS__)
#define vCWarning(category, ...)                                                                   \
    V_LOGGING_WITH_CATEGORY_(category, VtWarningMsg, warning)(__VA_ARGS__)
#define vCCritical(category, ...)                                                                  \
    V_LOGGING_WITH_CATEGORY_(category, VtCriticalMsg, critical)(__VA_ARGS__)

// Checked in every build: a false condition is a fatal message.
#define V_ASSERT(condition)                                                                        \
    ((condition) ? static_cast<void>(0)                                                            \
                 : ::VyrPrivate::assertFailed(#condition, __FILE__, __LINE__))
#define V_ASSERT_X(condition, where, what)                                                         \
    ((condition) ? static_cast<void>(0)                                                            \
                 : ::VyrPrivate::assertFailedWithText(where, what, __FILE__, __LINE__))
