#pragma once

// Private: the report writers of the runner (plain text and JUnit XML).

#include <cstdio>
#include <memory>
#include <string>

namespace VTest::Internal {

enum class Incident { Pass, Fail, Skip, ExpectedFail, UnexpectedPass };

struct Totals
{
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    int expectedFailures = 0;
    int unexpectedPasses = 0;
};

class Reporter
{
public:
    virtual ~Reporter();
    virtual void startRunSet(const std::string &object) = 0;
    // `where` is "Object::function(tag)"; `details` lines start with three
    // blanks and end with a line feed.
    virtual void incident(Incident incident, const std::string &object, const std::string &function,
                          const std::string &where, const std::string &message,
                          const std::string &details, const char *file, int line) = 0;
    // A logged message, an informational note or a trace; `kind` is the
    // printed kind ("WARNING", "INFO", ...).
    virtual void message(const char *kind, const std::string &where, const std::string &text,
                         const char *file, int line) = 0;
    virtual void endRunSet(const std::string &object, const Totals &totals) = 0;
    virtual void flush() = 0;
};

// `out` is written and, when `owned`, closed by the reporter. Verbosity 0
// leaves out passes, skips and messages below warnings.
std::unique_ptr<Reporter> makeTextReporter(std::FILE *out, bool owned, int verbosity);
std::unique_ptr<Reporter> makeJUnitReporter(std::FILE *out, bool owned);

} // namespace VTest::Internal
