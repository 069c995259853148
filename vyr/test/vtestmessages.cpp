// Messages while the runner runs: the runner's message handler, announced
// (ignored) messages and fail-on-warning rules.

#include "vyr/test/vtest.h"
#include "vyr/test/vtestcase_p.h"
#include "vyr/test/vtestmessages_p.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstring.h"

namespace VTest::Internal {

// Tries any, then pattern, then the exact text; the first that is set decides. The text comparison
// is on whole UTF-8 strings, so "disk" does not match "disk full".
bool MessageMatcher::matches(const VString &message, const std::string &utf8) const
{
    if (any)
        return true;
    if (pattern)
        return pattern->match(message).hasMatch();
    return utf8 == text;
}

std::string MessageMatcher::describe() const
{
    if (any)
        return "any message";
    if (pattern)
        return "a message matching /" + patternText + "/";
    return "\"" + text + "\"";
}

namespace {

std::string utf8(const VString &text)
{
    const VByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

MessageMatcher matcherFor(const VRegularExpression &pattern)
{
    MessageMatcher m;
    m.pattern = std::make_shared<const VRegularExpression>(pattern);
    m.patternText = utf8(pattern.pattern());
    return m;
}

MessageMatcher matcherFor(const char *text)
{
    MessageMatcher m;
    // Null is taken as "", which matches an empty message, not any message.
    m.text = text ? text : "";
    return m;
}

const char *kindOf(VyrMsgType type)
{
    switch (type) {
    case VtDebugMsg:
        return "DEBUG";
    case VtInfoMsg:
        return "INFO";
    case VtWarningMsg:
        return "WARNING";
    case VtCriticalMsg:
        return "CRITICAL";
    case VtFatalMsg:
        return "FATAL";
    }
    return "MESSAGE";
}

void addWarningRule(MessageMatcher &&matcher)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // A rule set in the InitTestCase phase is kept apart from those set in other phases;
    // messageHandler consults both lists.
    if (s.phase == Phase::InitTestCase)
        s.caseWarningRules.push_back(std::move(matcher));
    else
        s.unitWarningRules.push_back(std::move(matcher));
}

void addIgnored(VyrMsgType type, MessageMatcher &&matcher)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Equal entries are kept side by side, since each one uses up one message.
    s.ignoredMessages.push_back({int(type), std::move(matcher)});
}

} // namespace

// Takes a message through three steps: an announced one is swallowed, the rest are reported within
// the limits, and a warning is then held against the fail-on-warning rules. The shared state is
// used under s.mutex, while notifyDecided waits until the lock is released, which is why failed is
// declared outside the block.
void messageHandler(VyrMsgType type, const VMessageLogContext &context, const VString &message)
{
    const std::string text = utf8(message);
    State &s = state();
    bool failed = false;
    {
        std::lock_guard lock(s.mutex);
        // The first entry that fits is removed with the message: announced once and sent twice,
        // the second is reported. Returning here also spares an announced warning the rules below,
        // and leaves the loop before the erased iterator is used again.
        for (auto it = s.ignoredMessages.begin(); it != s.ignoredMessages.end(); ++it) {
            if (it->type == int(type) && it->matcher.matches(message, text)) {
                s.ignoredMessages.erase(it);
                return;
            }
        }

        // Ahead of the verbosity and count limits, so neither can hold back a fatal message.
        if (type == VtFatalMsg) {
            // vFatal ends the process after this handler returns: leave a
            // complete report naming the running function and row.
            reportMessage(s, kindOf(type), text, context.file, context.line);
            flushReporters(s);
            return;
        }

        const bool quiet = s.verbosity == 0 && (type == VtDebugMsg || type == VtInfoMsg);
        if (!quiet) {
            // With maxMessages 2 the third message prints the notice and later ones nothing; 0 or
            // less means no limit. Quiet messages do not count.
            if (s.maxMessages <= 0 || s.printedMessages < s.maxMessages) {
                ++s.printedMessages;
                reportMessage(s, kindOf(type), text, context.file, context.line);
            } else if (!s.messagesCapped) {
                s.messagesCapped = true;
                reportMessage(s, "INFO",
                              "Further messages are not printed (limit " +
                                  std::to_string(s.maxMessages) + ", see -maxwarnings)",
                              nullptr, 0);
            }
        }

        // Outside the printing limits: a warning that was not printed can still fail the test.
        if (type == VtWarningMsg) {
            bool matched = false;
            for (const auto *rules : {&s.caseWarningRules, &s.unitWarningRules}) {
                for (const MessageMatcher &rule : *rules)
                    matched = matched || rule.matches(message, text);
            }
            if (matched) {
                failLocked(s, "Received a warning that fails the test: " + text, {}, context.file,
                           context.line);
                failed = true;
            }
        }
    }
    if (failed)
        notifyDecided();
}

} // namespace VTest::Internal

namespace VTest {

using namespace Internal;

void failOnWarning()
{
    MessageMatcher m;
    m.any = true;
    addWarningRule(std::move(m));
}

void failOnWarning(const char *message)
{
    addWarningRule(matcherFor(message));
}

namespace {
// An invalid pattern is recorded as a failure, and the false result keeps the callers from storing
// it.
bool checkPattern(const VRegularExpression &pattern, const char *function)
{
    if (pattern.isValid())
        return true;
    recordFailure((std::string(function) + ": invalid pattern /" + utf8(pattern.pattern()) +
                   "/: " + utf8(pattern.errorString()))
                      .c_str(),
                  nullptr, 0);
    return false;
}
} // namespace

void failOnWarning(const VRegularExpression &pattern)
{
    if (checkPattern(pattern, "failOnWarning"))
        addWarningRule(matcherFor(pattern));
}

void ignoreMessage(VyrMsgType type, const char *message)
{
    addIgnored(type, matcherFor(message));
}

void ignoreMessage(VyrMsgType type, const VRegularExpression &pattern)
{
    if (checkPattern(pattern, "ignoreMessage"))
        addIgnored(type, matcherFor(pattern));
}

} // namespace VTest
