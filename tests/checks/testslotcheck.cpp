// testslotcheck: finds test functions that never run.
//
//   testslotcheck <file or folder>...
//
// The runner runs only the functions that a test class lists in its meta
// block (V_SLOT), so a test function that is declared but not listed is
// silently skipped. This reads every .h and .cpp file under the given paths,
// finds each class whose meta block lists at least one slot, and reports
// every member function of the shape of a test function (returns void, takes
// no arguments) that the meta block does not list. A member that is not a
// test function is marked with V_TEST_HELPER (vyr/test/vtest.h) in front of
// its declaration. Exit code 0 when nothing is found, 1 when something is,
// 2 on a usage or read error.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Token
{
    std::string text;
    int line;
};

bool isIdentStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentChar(char c)
{
    return isIdentStart(c) || (c >= '0' && c <= '9');
}

// Splits a source text into identifiers, numbers and single punctuation
// characters. Comments, string and character literals (raw strings
// included) and preprocessor lines are dropped.
std::vector<Token> tokenize(std::string_view s)
{
    std::vector<Token> out;
    int line = 1;
    bool lineStart = true; // only white space since the last new line
    size_t i = 0;
    const size_t n = s.size();
    auto skipTo = [&](size_t end) {
        for (; i < end && i < n; ++i)
            if (s[i] == '\n')
                ++line;
    };
    while (i < n) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (c == '#' && lineStart) {
            // A directive, with its continuation lines.
            while (i < n && s[i] != '\n') {
                if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n') {
                    ++line;
                    i += 2;
                    continue;
                }
                ++i;
            }
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            while (i < n && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const size_t end = s.find("*/", i + 2);
            skipTo(end == std::string_view::npos ? n : end + 2);
            continue;
        }
        if (c == '"' || c == '\'') {
            ++i;
            while (i < n && s[i] != c && s[i] != '\n') {
                if (s[i] == '\\')
                    ++i;
                ++i;
            }
            ++i;
            continue;
        }
        if (isIdentStart(c)) {
            size_t j = i;
            while (j < n && isIdentChar(s[j]))
                ++j;
            const std::string_view word = s.substr(i, j - i);
            if (j < n && s[j] == '"' && !word.empty() && word.back() == 'R' &&
                (word == "R" || word == "LR" || word == "uR" || word == "UR" || word == "u8R")) {
                // R"delim( ... )delim"
                const size_t open = s.find('(', j + 1);
                if (open == std::string_view::npos) {
                    skipTo(n);
                    continue;
                }
                const std::string close = ")" + std::string(s.substr(j + 1, open - j - 1)) + "\"";
                const size_t end = s.find(close, open + 1);
                skipTo(end == std::string_view::npos ? n : end + close.size());
                continue;
            }
            if (j < n && (s[j] == '"' || s[j] == '\'') &&
                (word == "L" || word == "u" || word == "U" || word == "u8")) {
                i = j; // an encoding prefix: the literal follows
                continue;
            }
            out.push_back({std::string(word), line});
            i = j;
            continue;
        }
        if (c >= '0' && c <= '9') {
            size_t j = i;
            while (j < n && (isIdentChar(s[j]) || s[j] == '.' || s[j] == '\''))
                ++j;
            out.push_back({std::string(s.substr(i, j - i)), line});
            i = j;
            continue;
        }
        out.push_back({std::string(1, c), line});
        ++i;
    }
    return out;
}

// Index of the token that closes the bracket at `open`, or tokens.size().
size_t matching(const std::vector<Token> &t, size_t open)
{
    const std::string &o = t[open].text;
    const std::string c = o == "{" ? "}" : o == "(" ? ")" : "]";
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
        if (t[i].text == o)
            ++depth;
        else if (t[i].text == c && --depth == 0)
            return i;
    }
    return t.size();
}

struct Finding
{
    std::string className;
    std::string function;
    int line;
};

const std::set<std::string> registrations = {"V_SLOT", "V_SLOT_AS", "V_SIGNAL", "V_SIGNAL_AS",
                                             "V_INVOKABLE"};

// Checks the class whose body spans tokens (open, close).
void checkClass(const std::vector<Token> &t, const std::string &name, size_t open, size_t close,
                std::vector<Finding> &findings)
{
    std::set<std::string> registered;
    int slots = 0;
    bool inMeta = false;
    struct Candidate
    {
        std::string name;
        int line;
    };
    std::vector<Candidate> candidates;
    size_t declStart = open + 1; // first token of the current member declaration
    for (size_t i = open + 1; i < close; ++i) {
        const std::string &w = t[i].text;
        if (w == "V_META_BEGIN" || w == "V_SLOTS_BEGIN") {
            inMeta = true;
            declStart = i + 1;
            continue;
        }
        if (w == "V_META_END" || w == "V_SLOTS_END") {
            inMeta = false;
            declStart = i + 1;
            continue;
        }
        if (inMeta) {
            if (registrations.count(w) && i + 2 < close && t[i + 1].text == "(") {
                registered.insert(t[i + 2].text);
                if (w == "V_SLOT" || w == "V_SLOT_AS")
                    ++slots;
            }
            continue;
        }
        if (w == "{") {
            // A nested body (inline function, nested class, initializer):
            // it ends the declaration it belongs to.
            i = matching(t, i);
            declStart = i + 1;
            continue;
        }
        if (w == ";") {
            declStart = i + 1;
            continue;
        }
        if (w == ":" && i > declStart && i - declStart == 1 &&
            (t[i - 1].text == "public" || t[i - 1].text == "private" ||
             t[i - 1].text == "protected")) {
            declStart = i + 1;
            continue;
        }
        // void name ( ) or void name ( void ), as a member of this class.
        if (w == "void" && i + 3 < close && isIdentStart(t[i + 1].text[0]) &&
            t[i + 2].text == "(") {
            size_t p = i + 3;
            if (t[p].text == "void")
                ++p;
            if (t[p].text != ")")
                continue;
            bool skip = false;
            for (size_t k = declStart; k < i; ++k) {
                const std::string &q = t[k].text;
                if (q == "V_TEST_HELPER" || q == "static" || q == "friend" || q == "virtual" ||
                    q == "using" || q == "typedef" || q == "template")
                    skip = true;
            }
            if (i > declStart && t[i - 1].text == "(") // void (*f)() and the like
                skip = true;
            // An override is listed by the class that declares the function.
            for (size_t k = p + 1; k < close && t[k].text != ";" && t[k].text != "{"; ++k)
                if (t[k].text == "override" || t[k].text == "final")
                    skip = true;
            if (!skip)
                candidates.push_back({t[i + 1].text, t[i + 1].line});
        }
    }
    if (slots == 0)
        return;
    for (const Candidate &c : candidates)
        if (!registered.count(c.name))
            findings.push_back({name, c.name, c.line});
}

std::vector<Finding> checkText(std::string_view text)
{
    const std::vector<Token> t = tokenize(text);
    std::vector<Finding> findings;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].text != "class" && t[i].text != "struct")
            continue;
        if (i > 0 && t[i - 1].text == "enum")
            continue;
        // class [attributes] Name [final] [: bases] { ... }
        std::string name;
        size_t j = i + 1;
        for (; j < t.size(); ++j) {
            const std::string &w = t[j].text;
            if (w == "{" || w == ";" || w == ">" || w == "," || w == ")" || w == "(" || w == "=")
                break;
            if (w == ":" && !(j + 1 < t.size() && t[j + 1].text == ":"))
                break;
            if (isIdentStart(w[0]) && name.empty())
                name = w;
        }
        if (j < t.size() && t[j].text == ":") {
            while (j < t.size() && t[j].text != "{" && t[j].text != ";")
                ++j;
        }
        if (name.empty() || j >= t.size() || t[j].text != "{")
            continue;
        const size_t close = matching(t, j);
        checkClass(t, name, j, close, findings);
    }
    return findings;
}

bool readFile(const fs::path &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <file or folder>...\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> files;
    for (int a = 1; a < argc; ++a) {
        const fs::path root(argv[a]);
        std::error_code ec;
        if (fs::is_regular_file(root, ec)) {
            files.push_back(root);
            continue;
        }
        if (!fs::is_directory(root, ec)) {
            std::fprintf(stderr, "testslotcheck: cannot read %s\n", argv[a]);
            return 2;
        }
        for (auto it = fs::recursive_directory_iterator(root, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::path &p = it->path();
            if (it->is_regular_file() && (p.extension() == ".h" || p.extension() == ".cpp"))
                files.push_back(p);
        }
        if (ec) {
            std::fprintf(stderr, "testslotcheck: cannot read %s: %s\n", argv[a],
                         ec.message().c_str());
            return 2;
        }
    }
    std::sort(files.begin(), files.end());

    int found = 0;
    for (const fs::path &file : files) {
        std::string text;
        if (!readFile(file, text)) {
            std::fprintf(stderr, "testslotcheck: cannot read %s\n", file.c_str());
            return 2;
        }
        for (const Finding &f : checkText(text)) {
            std::printf("%s:%d: %s::%s() is declared but not listed with V_SLOT, so it never "
                        "runs (mark a helper with V_TEST_HELPER)\n",
                        file.c_str(), f.line, f.className.c_str(), f.function.c_str());
            ++found;
        }
    }
    if (found)
        std::printf("testslotcheck: %d unlisted test function(s) in %zu files\n", found,
                    files.size());
    return found ? 1 : 0;
}
