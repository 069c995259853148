#pragma once

// Comparison rules of the checks (VCOMPARE, the relational compares and their
// function forms):
//   - integers of different types compare by value (-1 never equals an
//     unsigned maximum);
//   - floating point compares fuzzily (relative, about 12 digits for double,
//     5 for float; infinities and NaNs compare equal to themselves);
//   - C strings compare by content;
//   - std::optional<T> against T (equal when it holds an equal value) and
//     against another optional (both empty, or both holding equal values);
//   - sequences (lists, vectors, arrays) whose elements have == compare size
//     first, then element by element with these same rules; pairs and tuples
//     element by element;
//   - enumerations by value, also against integers;
//   - everything else with ==, or with a comparesEqual(a, b) found by
//     argument-dependent lookup.

#include "vyr/test/vtestcase.h"
#include "vyr/test/vteststring.h"

#include <cstring>
#include <utility>

namespace VTest {
namespace Internal {

bool fuzzyEqual(double a, double b);
bool fuzzyEqual(float a, float b);
std::string listIndexMessage(long long index);

template<class T>
constexpr bool isCString = CString<T> ||
                           (std::is_array_v<T> &&
                            std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>);

inline bool cStringEqual(const char *a, const char *b)
{
    if (!a || !b)
        return a == b;
    return std::strcmp(a, b) == 0;
}

template<class A, class E> bool equals(const A &a, const E &e)
{
    if constexpr (PlainInteger<A> && PlainInteger<E>) {
        return std::cmp_equal(a, e);
    } else if constexpr ((std::is_floating_point_v<A> || std::is_floating_point_v<E>)&&(
                             std::is_floating_point_v<A> ||
                             PlainInteger<A>)&&(std::is_floating_point_v<E> || PlainInteger<E>)) {
        // With a float on either side, float precision decides.
        if constexpr (std::is_same_v<A, float> || std::is_same_v<E, float>)
            return fuzzyEqual(static_cast<float>(a), static_cast<float>(e));
        else
            return fuzzyEqual(static_cast<double>(a), static_cast<double>(e));
    } else if constexpr (std::is_enum_v<A> && PlainInteger<E>) {
        return std::cmp_equal(static_cast<std::underlying_type_t<A>>(a), e);
    } else if constexpr (PlainInteger<A> && std::is_enum_v<E>) {
        return std::cmp_equal(a, static_cast<std::underlying_type_t<E>>(e));
    } else if constexpr (isCString<A> && isCString<E>) {
        return cStringEqual(a, e);
    } else if constexpr (IsOptional<A>::value && IsOptional<E>::value) {
        if (a.has_value() != e.has_value())
            return false;
        return !a.has_value() || equals(*a, *e);
    } else if constexpr (IsOptional<A>::value) {
        return a.has_value() && equals(*a, e);
    } else if constexpr (IsOptional<E>::value) {
        return e.has_value() && equals(a, *e);
    } else if constexpr (ComparableSequences<A, E>) {
        if (!std::cmp_equal(a.size(), e.size()))
            return false;
        auto ie = e.begin();
        for (auto ia = a.begin(); ia != a.end(); ++ia, ++ie) {
            if (!equals(*ia, *ie))
                return false;
        }
        return true;
    } else if constexpr (TupleLike<A> && TupleLike<E>) {
        static_assert(std::tuple_size_v<A> == std::tuple_size_v<E>,
                      "compared tuples have different sizes");
        return [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            return (equals(std::get<I>(a), std::get<I>(e)) && ...);
        }
        (std::make_index_sequence<std::tuple_size_v<A>>());
    } else if constexpr (requires { static_cast<bool>(a == e); }) {
        return static_cast<bool>(a == e);
    } else if constexpr (requires { static_cast<bool>(comparesEqual(a, e)); }) {
        return static_cast<bool>(comparesEqual(a, e));
    } else {
        static_assert(sizeof(A) == 0, "VCOMPARE: the compared types have no equality");
        return false;
    }
}

template<class A, class E> bool less(const A &a, const E &e)
{
    if constexpr (PlainInteger<A> && PlainInteger<E>)
        return std::cmp_less(a, e);
    else if constexpr (isCString<A> && isCString<E>)
        return std::strcmp(a, e) < 0;
    else
        return static_cast<bool>(a < e);
}

template<class A, class E> bool holds(const A &a, const E &e, ComparisonOperation op)
{
    switch (op) {
    case ComparisonOperation::Equal:
        return equals(a, e);
    case ComparisonOperation::NotEqual:
        return !equals(a, e);
    case ComparisonOperation::LessThan:
        return less(a, e);
    case ComparisonOperation::LessThanOrEqual:
        return !less(e, a);
    case ComparisonOperation::GreaterThan:
        return less(e, a);
    case ComparisonOperation::GreaterThanOrEqual:
        return !less(a, e);
    }
    return false;
}

bool relationFailed(ComparisonOperation op, const std::string &leftValue,
                    const std::string &rightValue, const char *leftText, const char *rightText,
                    const char *file, int line);
const char *relationMacro(ComparisonOperation op);

} // namespace Internal

// Compares `actual` with `expected` and records the result in the running run.
// Returns false when the caller should end its function: a failure, or an
// expected failure or unexpected pass declared with Abort.
template<class A, class E>
bool vCompare(const A &actual, const E &expected, const char *actualText, const char *expectedText,
              const char *file, int line)
{
    using namespace Internal;
    if constexpr (ComparableSequences<A, E>) {
        if (!std::cmp_equal(actual.size(), expected.size())) {
            return checkFailed("Compared lists have different sizes.",
                               valueLines("Actual   ", actualText, toString(actual.size()),
                                          "Expected ", expectedText, toString(expected.size())),
                               "VCOMPARE", actualText, expectedText, file, line);
        }
        long long index = 0;
        auto ie = expected.begin();
        for (auto ia = actual.begin(); ia != actual.end(); ++ia, ++ie, ++index) {
            if (!equals(*ia, *ie)) {
                return checkFailed(listIndexMessage(index),
                                   valueLines("Actual   ", actualText, toString(*ia), "Expected ",
                                              expectedText, toString(*ie)),
                                   "VCOMPARE", actualText, expectedText, file, line);
            }
        }
        return checkPassed("VCOMPARE", actualText, expectedText, file, line);
    } else {
        if (equals(actual, expected))
            return checkPassed("VCOMPARE", actualText, expectedText, file, line);
        return checkFailed("Compared values are not the same",
                           valueLines("Actual   ", actualText, toString(actual), "Expected ",
                                      expectedText, toString(expected)),
                           "VCOMPARE", actualText, expectedText, file, line);
    }
}

// The relational compare: checks `left op right` and reports both labels and
// values when it does not hold.
template<class L, class R>
bool vCompareOp(const L &left, const R &right, ComparisonOperation op, const char *leftText,
                const char *rightText, const char *file, int line)
{
    using namespace Internal;
    if (holds(left, right, op))
        return checkPassed(relationMacro(op), leftText, rightText, file, line);
    return relationFailed(op, toString(left), toString(right), leftText, rightText, file, line);
}

} // namespace VTest
