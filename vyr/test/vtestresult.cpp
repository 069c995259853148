// The report writers: plain text (one line per run, blocks for failures) and
// JUnit XML (written when the report is closed).

#include "vyr/test/vtestreport_p.h"

#include <algorithm>
#include <string>
#include <vector>

namespace VTest::Internal {

// Virtual, so that deleting through std::unique_ptr<Reporter> runs the TextReporter or
// JUnitReporter destructor, where owned streams are closed and the XML is written.
Reporter::~Reporter() = default;

namespace {

// Each label is nine characters, the width message() pads its shorter kinds to, so the text after
// it lines up.
const char *incidentLabel(Incident incident)
{
    switch (incident) {
    case Incident::Pass:
        return "PASS   : ";
    case Incident::Fail:
        return "FAIL!  : ";
    case Incident::Skip:
        return "SKIP   : ";
    case Incident::ExpectedFail:
        return "XFAIL  : ";
    case Incident::UnexpectedPass:
        return "XPASS  : ";
    }
    return "?      : ";
}

// Empty when there is no file, so callers can append it without a check; otherwise a whole line
// with its line feed.
std::string location(const char *file, int line)
{
    if (!file || !*file)
        return {};
    return "   Loc: [" + std::string(file) + "(" + std::to_string(line) + ")]\n";
}

class TextReporter final : public Reporter
{
public:
    TextReporter(std::FILE *out, bool owned, int verbosity)
        : m_out(out), m_owned(owned), m_verbosity(verbosity)
    {}
    ~TextReporter() override
    {
        std::fflush(m_out);
        if (m_owned)
            std::fclose(m_out);
    }

    void startRunSet(const std::string &object) override
    {
        write("=== Testing " + object + " ===\n");
    }

    void incident(Incident incident, const std::string &, const std::string &,
                  const std::string &where, const std::string &message, const std::string &details,
                  const char *file, int line) override
    {
        // Failures, expected failures and unexpected passes are written at every verbosity.
        if (m_verbosity == 0 && (incident == Incident::Pass || incident == Incident::Skip))
            return;
        std::string text = incidentLabel(incident) + where;
        if (!message.empty())
            text += " " + message;
        text += "\n";
        text += details;
        text += location(file, line);
        write(text);
    }

    void message(const char *kind, const std::string &where, const std::string &text,
                 const char *file, int line) override
    {
        std::string out = kind;
        // "INFO" gets three blanks; "CRITICAL", at eight characters, is left whole and shifts its
        // line by one.
        if (out.size() < 7)
            out.append(7 - out.size(), ' ');
        out += ": ";
        if (!where.empty())
            out += where + " ";
        out += text + "\n";
        out += location(file, line);
        write(out);
    }

    void endRunSet(const std::string &object, const Totals &t) override
    {
        std::string out = "Totals: " + object + ": " + std::to_string(t.passed) + " passed, " +
                          std::to_string(t.failed) + " failed, " + std::to_string(t.skipped) +
                          " skipped, " + std::to_string(t.expectedFailures) +
                          " expected failures, " + std::to_string(t.unexpectedPasses) +
                          " unexpected passes\n";
        out += "=== Finished " + object + " ===\n";
        write(out);
    }

    void flush() override { std::fflush(m_out); }

private:
    void write(const std::string &text)
    {
        std::fwrite(text.data(), 1, text.size(), m_out);
        // Flushed at each write, so a process that dies later leaves the lines up to that point.
        std::fflush(m_out);
    }

    std::FILE *m_out;
    bool m_owned;
    int m_verbosity;
};

// Serves both attribute values and element text, hence the quotes. Works byte by byte; the bytes
// of a multi-byte UTF-8 character are all 0x80 or above and pass through unchanged.
std::string xmlEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    // unsigned, as a signed char would make those bytes negative and send them to the c < 0x20
    // branch.
    for (unsigned char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // An XML parser turns a plain line break in an attribute value into a blank; the reference
        // survives.
        case '\n':
            out += "&#10;";
            break;
        default:
            if (c < 0x20 && c != '\t')
                out += "&#" + std::to_string(c) + ";";
            else
                out += char(c);
        }
    }
    return out;
}

// Collects the suites in memory and writes the document in the destructor, because the opening tag
// of a suite carries counts known at its end. incident and message fill the last suite; writeAll
// goes through them all. The file holds no results before the reporter is destroyed.
class JUnitReporter final : public Reporter
{
    // The results reported under one name. failures holds finished, escaped elements; the other
    // strings are raw and are escaped in writeAll, so escaping them earlier would do it twice.
    struct Case
    {
        std::string name;
        std::vector<std::string> failures; // XML elements
        std::string skipped;
        bool isSkipped = false;
        std::string output;
    };
    struct Suite
    {
        std::string name;
        std::vector<Case> cases;
        Totals totals;
        // Messages that came before the suite's first case.
        std::string output;
    };

public:
    JUnitReporter(std::FILE *out, bool owned) : m_out(out), m_owned(owned) {}
    ~JUnitReporter() override
    {
        writeAll();
        if (m_owned)
            std::fclose(m_out);
    }

    void startRunSet(const std::string &object) override
    {
        m_suites.push_back({object, {}, {}, {}});
    }

    void incident(Incident incident, const std::string &object, const std::string &function,
                  const std::string &where, const std::string &message, const std::string &details,
                  const char *file, int line) override
    {
        // Opens a suite when none was started, as caseNamed takes m_suites.back().
        if (m_suites.empty())
            startRunSet(object);
        // Drops "Object::": for object "Foo" and where "Foo::bar(x)", 3 + 2 characters go and
        // "bar(x)" stays. std::min keeps substr from throwing on a shorter where, and the empty
        // name then gives way to function.
        std::string name = where.substr(std::min(where.size(), object.size() + 2));
        Case &c = caseNamed(name.empty() ? function : name);
        const std::string text = message + "\n" + details + location(file, line);
        switch (incident) {
        case Incident::Pass:
        case Incident::ExpectedFail:
            c.output += std::string(incidentLabel(incident)) + text;
            break;
        case Incident::Fail:
        case Incident::UnexpectedPass:
            c.failures.push_back(
                "<failure type=\"" + std::string(incident == Incident::Fail ? "fail" : "xpass") +
                "\" message=\"" + xmlEscape(message) + "\">" + xmlEscape(text) + "</failure>");
            break;
        case Incident::Skip:
            c.isSkipped = true;
            c.skipped = message;
            break;
        }
    }

    void message(const char *kind, const std::string &, const std::string &text, const char *,
                 int) override
    {
        if (m_suites.empty())
            return;
        Suite &suite = m_suites.back();
        // Goes to the case added last, or to the suite while it has none.
        std::string &out = suite.cases.empty() ? suite.output : suite.cases.back().output;
        out += std::string(kind) + ": " + text + "\n";
    }

    void endRunSet(const std::string &, const Totals &totals) override
    {
        if (!m_suites.empty())
            m_suites.back().totals = totals;
    }

    void flush() override { std::fflush(m_out); }

private:
    // Looks the name up first, so repeated results share one testcase. Needs a suite to exist. The
    // reference holds until the next push_back to cases.
    Case &caseNamed(const std::string &name)
    {
        auto &cases = m_suites.back().cases;
        for (Case &c : cases) {
            if (c.name == name)
                return c;
        }
        cases.push_back({name, {}, {}, false, {}});
        return cases.back();
    }

    void writeAll()
    {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<testsuites>\n";
        for (const Suite &s : m_suites) {
            // tests counts case names, not results: two rows with the same name make one.
            out += "  <testsuite name=\"" + xmlEscape(s.name) + "\" tests=\"" +
                   std::to_string(s.cases.size()) + "\" failures=\"" +
                   std::to_string(s.totals.failed) + "\" errors=\"0\" skipped=\"" +
                   std::to_string(s.totals.skipped) + "\">\n";
            for (const Case &c : s.cases) {
                out += "    <testcase name=\"" + xmlEscape(c.name) + "\" classname=\"" +
                       xmlEscape(s.name) + "\">\n";
                for (const std::string &f : c.failures)
                    out += "      " + f + "\n";
                // A case that both failed and skipped is written as failed.
                if (c.isSkipped && c.failures.empty())
                    out += "      <skipped message=\"" + xmlEscape(c.skipped) + "\"/>\n";
                if (!c.output.empty())
                    out += "      <system-out>" + xmlEscape(c.output) + "</system-out>\n";
                out += "    </testcase>\n";
            }
            if (!s.output.empty())
                out += "    <system-out>" + xmlEscape(s.output) + "</system-out>\n";
            out += "  </testsuite>\n";
        }
        out += "</testsuites>\n";
        std::fwrite(out.data(), 1, out.size(), m_out);
        std::fflush(m_out);
    }

    std::FILE *m_out;
    bool m_owned;
    std::vector<Suite> m_suites;
};

} // namespace

// With owned true the reporter closes out when destroyed; otherwise the caller must keep out open
// until then, as the destructor still uses it.
std::unique_ptr<Reporter> makeTextReporter(std::FILE *out, bool owned, int verbosity)
{
    return std::make_unique<TextReporter>(out, owned, verbosity);
}

// The caller must destroy the reporter to get the document; an out that is not owned has to stay
// open until then.
std::unique_ptr<Reporter> makeJUnitReporter(std::FILE *out, bool owned)
{
    return std::make_unique<JUnitReporter>(out, owned);
}

} // namespace VTest::Internal
