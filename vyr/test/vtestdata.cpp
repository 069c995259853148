// Row tables: columns, rows and the values of the running row.

#include "vyr/test/vtestdata.h"
#include "vyr/test/vtestcase_p.h"
#include "vyr/test/vteststring.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vstring.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace VTest {

using namespace Internal;

namespace {

// Gate for the calls that build a table. The caller must already hold the state's lock, since both
// the phase check and failLocked work on the shared state. A refusal is recorded as a failure
// here, so callers only have to stop.
bool inDataFunctionLocked(State &s, const char *what)
{
    if (s.phase == Phase::DataFunction && s.table)
        return true;
    failLocked(s, std::string(what) + " called outside a data function", {}, nullptr, 0);
    return false;
}

std::string quoted(const std::string &text)
{
    return "'" + text + "'";
}

// The row being filled; its index says which row of the table it is.
VTestData &rowHandle(int row);

} // namespace

// Private access to VTestData's constructor for the functions above.
class VTestTable
{
public:
    static VTestData make(int row) { return VTestData(row); }
};

namespace {
VTestData &rowHandle(int row)
{
    // One handle per thread is reused for each row, so that a reference can be returned for
    // chaining. A reference kept from an earlier row therefore points at the newest row made on
    // the same thread.
    thread_local VTestData handle = VTestTable::make(-1);
    handle = VTestTable::make(row);
    return handle;
}
} // namespace

namespace Internal {

// Catches a row with too few values: with 3 columns and 2 values it fails the unit. Too many
// values are reported by append() as they arrive, so they are not repeated here.
void checkLastRowLocked(State &s)
{
    if (!s.table || s.table->rows.empty())
        return;
    const TestTable::Row &row = s.table->rows.back();
    if (row.values.size() < s.table->columns.size()) {
        failLocked(s,
                   "Row " + quoted(row.tag) + " has " + std::to_string(row.values.size()) +
                       " values, but the table has " + std::to_string(s.table->columns.size()) +
                       " columns",
                   {}, nullptr, 0);
    }
}

// Values are matched to columns by position, so the set of columns has to be final before the
// first row exists. Names must be non-empty and unique because fetchCell() looks cells up by name.
void addColumn(const char *name, const std::type_info &type)
{
    State &s = state();
    {
        std::lock_guard lock(s.mutex);
        if (!inDataFunctionLocked(s, "addColumn()"))
            return;
        const std::string columnName = name ? name : "";
        TestTable &table = *s.table;
        if (!table.rows.empty()) {
            failLocked(s, "addColumn(" + quoted(columnName) + ") called after rows were added", {},
                       nullptr, 0);
        } else if (columnName.empty()) {
            failLocked(s, "addColumn() needs a column name", {}, nullptr, 0);
        } else {
            for (const auto &column : table.columns) {
                if (column.name == columnName) {
                    failLocked(s, "Column " + quoted(columnName) + " is declared twice", {},
                               nullptr, 0);
                    return;
                }
            }
            // Keeping the bare address is enough: type_info objects live until the program ends.
            table.columns.push_back({columnName, &type});
            return;
        }
    }
    // Runs after the lock's block has closed. The mutex is not recursive, so a notifier that took
    // the lock again would deadlock inside it.
    notifyDecided();
}

const std::any *fetchCell(const char *name, const char *file, int line)
{
    State &s = state();
    {
        std::lock_guard lock(s.mutex);
        const std::string columnName = name ? name : "";
        // A row of -1 means that no data row is running, so it is ruled out before the index is
        // converted to an unsigned type.
        if (!s.table || s.row < 0 || s.row >= int(s.table->rows.size())) {
            failLocked(s, "VFETCH(" + columnName + "): the running function has no data row", {},
                       file, line);
        } else {
            const TestTable &table = *s.table;
            // The position of the name among the columns is also the position of the value in the
            // row, which is why append() must keep the two in step.
            for (std::size_t i = 0; i < table.columns.size(); ++i) {
                if (table.columns[i].name == columnName)
                    return &table.rows[std::size_t(s.row)].values[i];
            }
            failLocked(s, "VFETCH: the table has no column " + quoted(columnName), {}, file, line);
        }
    }
    notifyDecided();
    return nullptr;
}

void fetchTypeMismatch(const char *name, const std::type_info &requested, const std::any &cell,
                       const char *file, int line)
{
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        failLocked(s,
                   "VFETCH: column " + quoted(name ? name : "") + " holds values of type " +
                       quoted(typeName(cell.type())) + ", not " + quoted(typeName(requested)),
                   {}, file, line);
    }
    notifyDecided();
}

} // namespace Internal

VTestData &newRow(const char *tag)
{
    State &s = state();
    int row = -1;
    bool failed = false;
    {
        std::lock_guard lock(s.mutex);
        if (!inDataFunctionLocked(s, "newRow()")) {
            failed = true;
        } else if (s.table->columns.empty()) {
            failLocked(s, "newRow() called before any column was added", {}, nullptr, 0);
            failed = true;
        } else {
            // A row has no explicit end, so the start of the next one is the moment to check that
            // the previous one is complete. This must come before push_back, which changes which
            // row is last.
            checkLastRowLocked(s);
            s.table->rows.push_back({tag ? tag : "", {}});
            row = int(s.table->rows.size()) - 1;
        }
    }
    if (failed)
        notifyDecided();
    // After a refused call the row is still -1, and values streamed into that handle are dropped
    // without further failures.
    return rowHandle(row);
}

VTestData &addRow(const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list copy;
    // Measuring the text uses up an argument list, so the first pass works on a copy and the
    // second on the original.
    va_copy(copy, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // For "row %d" with 12 the first pass returns 6, so the tag gets 6 characters and the second
    // pass may write 7, the last being the terminator. A formatting error gives a negative size
    // and thus an empty tag.
    std::string tag(size > 0 ? std::size_t(size) : 0, '\0');
    if (size > 0)
        std::vsnprintf(tag.data(), tag.size() + 1, format, arguments);
    va_end(arguments);
    return newRow(tag.c_str());
}

void VTestData::append(const std::type_info &type, std::any &&value)
{
    if (m_row < 0)
        return; // the row could not be made; that failure is recorded
    State &s = state();
    {
        std::lock_guard lock(s.mutex);
        if (!s.table || m_row >= int(s.table->rows.size()))
            return;
        TestTable &table = *s.table;
        TestTable::Row &row = table.rows[std::size_t(m_row)];
        // The number of values already stored is the column of the next one: with 2 stored, the
        // new value belongs to column index 2 and is reported as value 3.
        const std::size_t index = row.values.size();
        if (index >= table.columns.size()) {
            failLocked(s,
                       "Row " + quoted(row.tag) + " has more values than the table's " +
                           std::to_string(table.columns.size()) + " columns",
                       {}, nullptr, 0);
        } else if (*table.columns[index].type != type) {
            failLocked(s,
                       "Value " + std::to_string(index + 1) + " of row " + quoted(row.tag) +
                           " has type " + quoted(typeName(type)) + ", but column " +
                           quoted(table.columns[index].name) + " holds " +
                           quoted(typeName(*table.columns[index].type)),
                       {}, nullptr, 0);
        } else {
            row.values.push_back(std::move(value));
            return;
        }
        // Keep the row's shape, so that later values are checked against
        // their own columns.
        row.values.emplace_back();
    }
    notifyDecided();
}

namespace {

// The type of the next value of the row, or null when the row is full or not
// there.
const std::type_info *nextColumnType(int row)
{
    State &s = state();
    // The lock is released on return, before the caller goes on to append(), which takes it again
    // itself.
    std::lock_guard lock(s.mutex);
    if (row < 0 || !s.table || row >= int(s.table->rows.size()))
        return nullptr;
    const std::size_t index = s.table->rows[std::size_t(row)].values.size();
    if (index >= s.table->columns.size())
        return nullptr;
    return s.table->columns[index].type;
}

} // namespace

VTestData &VTestData::operator<<(const char *text)
{
    const std::type_info *column = nextColumnType(m_row);
    // A literal is converted to the column's own string type first, because append() accepts only
    // that exact type.
    if (column && *column == typeid(VString))
        append(typeid(VString), std::any(VString::fromUtf8(text)));
    else if (column && *column == typeid(VByteArray))
        append(typeid(VByteArray), std::any(VByteArray(text)));
    else if (column && *column == typeid(std::string))
        append(typeid(std::string), std::any(std::string(text ? text : "")));
    else
        append(typeid(const char *), std::any(text));
    return *this;
}

VTestData &VTestData::operator<<(const char16_t *text)
{
    const std::type_info *column = nextColumnType(m_row);
    if (column && *column == typeid(VString))
        append(typeid(VString), std::any(VString::fromUtf16(text)));
    else
        append(typeid(const char16_t *), std::any(text));
    return *this;
}

} // namespace VTest
