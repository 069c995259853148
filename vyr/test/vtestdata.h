#pragma once

// Row tables of data-driven test functions.
//
// A data function X_data declares typed columns and adds rows; X then runs once
// per row and reads the running row's values with VFETCH:
//
//   void TestFoo::parse_data()
//   {
//       VTest::addColumn<VString>("input");
//       VTest::addColumn<int>("expected");
//       VTest::newRow("empty") << VString() << 0;
//       VTest::addRow("number %d", 42) << u"42"_s << 42;
//   }
//   void TestFoo::parse()
//   {
//       VFETCH(VString, input);
//       VFETCH(int, expected);
//       VCOMPARE(parse(input), expected);
//   }
//
// A value must have exactly its column's type; a text literal is accepted for
// columns of VString, VByteArray, std::string and const char *. A wrong type,
// or a row with too many or too few values, fails the data function (and so
// its test function, which then does not run). Row tags may repeat: every row
// runs.

#include "vyr/core/vglobal.h"

#include <any>
#include <typeinfo>

namespace VTest {

// The row being filled by a data function.
class VTestData
{
public:
    template<class T> VTestData &operator<<(const T &value)
    {
        append(typeid(T), std::any(value));
        return *this;
    }
    VTestData &operator<<(const char *text);     // UTF-8
    VTestData &operator<<(const char16_t *text); // UTF-16

private:
    friend class VTestTable;
    explicit VTestData(int row) : m_row(row) {}
    void append(const std::type_info &type, std::any &&value);

    int m_row;
};

namespace Internal {
void addColumn(const char *name, const std::type_info &type);
// The cell of column `name` in the running row, or null after recording the
// failure (unknown column, no row running).
const std::any *fetchCell(const char *name, const char *file, int line);
void fetchTypeMismatch(const char *name, const std::type_info &requested, const std::any &cell,
                       const char *file, int line);

template<class T> const T *fetch(const char *name, const char *file, int line)
{
    const std::any *cell = fetchCell(name, file, line);
    if (!cell)
        return nullptr;
    if (const T *value = std::any_cast<T>(cell))
        return value;
    fetchTypeMismatch(name, typeid(T), *cell, file, line);
    return nullptr;
}
} // namespace Internal

// Declares a column of type T. Columns come before the first row.
template<class T> void addColumn(const char *name)
{
    Internal::addColumn(name, typeid(T));
}

// Adds a row named `tag` to the running data function's table.
VTestData &newRow(const char *tag);
// Adds a row whose tag is formatted printf-style.
VTestData &addRow(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace VTest

// Declares the local `name` holding the running row's value of column `name`.
// An unknown column or a type other than the column's fails the run and ends
// the function.
#define VFETCH(Type, name)                                                                         \
    const Type *vyrFetched_##name = ::VTest::Internal::fetch<Type>(#name, __FILE__, __LINE__);     \
    if (!vyrFetched_##name)                                                                        \
        return;                                                                                    \
    Type name = *vyrFetched_##name
