// Placeholder substitution: VString::arg.
//
// A placeholder is '%' followed by one or two decimal digits ("%0" to "%99"),
// optionally with an 'L' between them ("%L1", accepted and treated alike).
// Two digits always form one number, so "%10" is ten.

#include "vyr/core/vstring.h"

#include "vyr/core/vtextalgorithms_p.h"

#include <algorithm>
#include <vector>

using namespace VyrPrivate;

namespace {

// Replaces numbered placeholders in a text with arguments. One scan lists the placeholders with
// their positions, each caller decides which numbers are to be filled, and a single pass then
// copies the text between them and puts the arguments in. Inserted text is not scanned within the
// same call, but a chained arg call scans the earlier result again. The numeric overloads format
// and pad first, then join the path of the string overload.
struct Placeholder
{
    vsizetype start;  // index of '%'
    vsizetype length; // units of the whole placeholder
    int number;
};

// Every placeholder of `text`, in order.
std::vector<Placeholder> placeholders(VStringView text)
{
    std::vector<Placeholder> found;
    const char16_t *p = text.utf16();
    const vsizetype n = text.size();
    for (vsizetype i = 0; i + 1 < n; ++i) {
        if (p[i] != u'%')
            continue;
        vsizetype j = i + 1;
        // A text ending in "%L" leaves j on the 'L', which then fails the digit test.
        if (p[j] == u'L' && j + 1 < n)
            ++j;
        if (p[j] < u'0' || p[j] > u'9')
            continue;
        int number = p[j] - u'0';
        ++j;
        // At most two digits are taken: "%123" is placeholder 12 followed by a literal '3'.
        if (j < n && p[j] >= u'0' && p[j] <= u'9') {
            number = number * 10 + (p[j] - u'0');
            ++j;
        }
        found.push_back({i, j - i, number});
        i = j - 1;
    }
    return found;
}

// Replaces the placeholders whose numbers appear in `numbers` (ascending) by the
// argument at the same index, in one pass.
VString substitute(const VString &text, const std::vector<Placeholder> &found,
                   const std::vector<int> &numbers, const VStringView *args)
{
    VString out;
    out.reserve(text.size());
    const VStringView src = text;
    vsizetype copied = 0;
    for (const Placeholder &ph : found) {
        const auto it = std::lower_bound(numbers.begin(), numbers.end(), ph.number);
        // A number without an argument leaves copied where it is, so its placeholder goes out
        // unchanged with the next literal run.
        if (it == numbers.end() || *it != ph.number)
            continue;
        out.append(src.sliced(copied, ph.start - copied));
        out.append(args[it - numbers.begin()]);
        copied = ph.start + ph.length;
    }
    out.append(src.sliced(copied));
    return out;
}

// A positive width pads on the left and a negative one on the right; text already that wide is
// never cut.
VString padded(VStringView a, int fieldWidth, VChar fill)
{
    const vsizetype width = fieldWidth < 0 ? -vsizetype(fieldWidth) : vsizetype(fieldWidth);
    if (a.size() >= width)
        return VString(a);
    VString pad(width - a.size(), fill);
    if (fieldWidth > 0)
        return pad.append(a);
    return VString(a).append(pad);
}

// Pads a number; a zero fill goes between the sign and the digits.
VString paddedNumber(const VString &digits, int fieldWidth, VChar fill)
{
    // For "-42" in width 6 this gives "-00042", where plain padding would put the zeros before the
    // sign.
    if (fieldWidth > 0 && fill == VChar(u'0') && digits.startsWith(VChar(u'-')) &&
        digits.size() < fieldWidth) {
        VString s(u"-");
        s.append(VString(fieldWidth - digits.size(), fill));
        s.append(VStringView(digits).sliced(1));
        return s;
    }
    return padded(digits, fieldWidth, fill);
}

} // namespace

VString VString::arg(VStringView a, int fieldWidth, VChar fill) const
{
    const std::vector<Placeholder> found = placeholders(*this);
    if (found.empty())
        return *this;
    // Starts above 99, the highest possible number. Only the lowest number present is filled, at
    // each of its places: "%2 %5 %2" with "x" becomes "x %5 x".
    int lowest = 100;
    for (const Placeholder &ph : found)
        lowest = std::min(lowest, ph.number);
    // The view below may point into this string, so it has to live until substitute returns.
    const VString value = fieldWidth ? padded(a, fieldWidth, fill) : VString();
    const VStringView arg = fieldWidth ? VStringView(value) : a;
    return substitute(*this, found, {lowest}, &arg);
}

VString VString::arg(VLatin1StringView a, int fieldWidth, VChar fill) const
{
    return arg(VStringView(VString(a)), fieldWidth, fill);
}

VString VString::arg(long long a, int fieldWidth, int base, VChar fill) const
{
    return arg(VStringView(paddedNumber(number(a, base), fieldWidth, fill)));
}

VString VString::arg(unsigned long long a, int fieldWidth, int base, VChar fill) const
{
    return arg(VStringView(paddedNumber(number(a, base), fieldWidth, fill)));
}

VString VString::arg(double a, int fieldWidth, char format, int precision, VChar fill) const
{
    return arg(VStringView(paddedNumber(number(a, format, precision), fieldWidth, fill)));
}

VString VString::multiArg(vsizetype count, const VString *args) const
{
    const std::vector<Placeholder> found = placeholders(*this);
    if (found.empty())
        return *this;
    // Arguments go by rank, not by number: "%3 %1 %3" with "a" and "b" gives "b a b".
    std::vector<int> numbers;
    for (const Placeholder &ph : found)
        numbers.push_back(ph.number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    // With too few arguments the highest numbers are dropped and their placeholders stay in the
    // text.
    if (vsizetype(numbers.size()) > count)
        numbers.resize(size_t(count));
    std::vector<VStringView> views(args,
                                   args + std::min<vsizetype>(count, vsizetype(numbers.size())));
    return substitute(*this, found, numbers, views.data());
}
