/*
 * Provides two list models for view tests: one holds editable pairs of texts, the other is just a
 * row count that keeps changing on a timer. In the first, the row-editing methods check their
 * arguments, announce the change through a begin call, alter the list and close with the matching
 * end call, so attached views can follow. Rejected arguments leave the list as it was and send no
 * notification. The second model makes the same kind of announcements around changes to its
 * counter, with no stored entries behind it.
 */
#include "brisktestutils/brisk/vaimmodel.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vrandomgenerator.h"
#include "vyr/core/vtimer.h"
#include "vyr/core/vvariant.h"
#include "vyr/test/vtest.h"

namespace VBriskViewTestUtils {

VaimModel::VaimModel(VObject *parent) : VAbstractListModel(parent) {}

VaimModel::~VaimModel() = default;

int VaimModel::rowCount(const VModelIndex &) const
{
    return int(m_list.size());
}

int VaimModel::columnCount(const VModelIndex &) const
{
    return m_columns;
}

VVariant VaimModel::data(const VModelIndex &index, int role) const
{
    const int row = index.row();
    // An index without a row, or one left over from a longer list, gives an empty value instead of
    // reaching past the list.
    if (row < 0 || row >= m_list.size())
        return VVariant();
    if (role == Name)
        return VVariant(m_list.at(row).first);
    if (role == Number)
        return VVariant(m_list.at(row).second);
    return VVariant();
}

VHash<int, VByteArray> VaimModel::roleNames() const
{
    // Starts from the base class's names, so the inherited roles stay available beside the two
    // added here.
    VHash<int, VByteArray> names = VAbstractListModel::roleNames();
    names.insert(Name, VByteArray("name"));
    names.insert(Number, VByteArray("number"));
    return names;
}

int VaimModel::count() const
{
    // Counts cells, not rows: 4 rows in 2 columns give 8.
    return rowCount() * columnCount();
}

VString VaimModel::name(int index) const
{
    return index >= 0 && index < m_list.size() ? m_list.at(index).first : VString();
}

VString VaimModel::number(int index) const
{
    return index >= 0 && index < m_list.size() ? m_list.at(index).second : VString();
}

// Tells whether an entry exists at the index, and warns under the caller's name if not. The size
// itself is refused, so this doesn't suit insertion points.
bool VaimModel::isRow(int index, const char *function) const
{
    if (index >= 0 && index < m_list.size())
        return true;
    vWarning("VaimModel::%s: row %d is outside the list of %d rows", function, index,
             int(m_list.size()));
    return false;
}

void VaimModel::addItem(const VString &name, const VString &number)
{
    const int n = int(m_list.size());
    // First and last row are both n, the position the new entry will have once appended.
    beginInsertRows(VModelIndex(), n, n);
    m_list.append(Entry(name, number));
    endInsertRows();
}

void VaimModel::insertItem(int index, const VString &name, const VString &number)
{
    // An index equal to the size is accepted and appends.
    if (index < 0 || index > m_list.size()) {
        vWarning("VaimModel::insertItem: row %d is outside 0..%d", index, int(m_list.size()));
        return;
    }
    beginInsertRows(VModelIndex(), index, index);
    m_list.insert(index, Entry(name, number));
    endInsertRows();
}

void VaimModel::removeItem(int index)
{
    if (!isRow(index, "removeItem"))
        return;
    beginRemoveRows(VModelIndex(), index, index);
    m_list.removeAt(index);
    endRemoveRows();
}

void VaimModel::addItems(const VList<Entry> &items)
{
    // An empty list must stop here, since the range announced below would end before it starts.
    if (items.isEmpty()) {
        vWarning("VaimModel::addItems: no items");
        return;
    }
    const int n = int(m_list.size());
    // The last row is inclusive: 3 items added to 5 rows are announced as rows 5 to 7.
    beginInsertRows(VModelIndex(), n, n + int(items.size()) - 1);
    for (const Entry &item : items)
        m_list.append(item);
    endInsertRows();
}

void VaimModel::insertItems(int index, const VList<Entry> &items)
{
    if (items.isEmpty() || index < 0 || index > m_list.size()) {
        vWarning("VaimModel::insertItems: %d items at row %d of a list of %d rows",
                 int(items.size()), index, int(m_list.size()));
        return;
    }
    beginInsertRows(VModelIndex(), index, index + int(items.size()) - 1);
    // Stepping the position along with i keeps the items in their given order.
    for (int i = 0; i < items.size(); ++i)
        m_list.insert(index + i, items.at(i));
    endInsertRows();
}

void VaimModel::removeItems(int index, int count)
{
    // Comparing with size minus count, after count is known to be positive, avoids the overflow
    // that index + count could run into.
    if (count < 1 || index < 0 || index > m_list.size() - count) {
        vWarning("VaimModel::removeItems: %d rows at row %d of a list of %d rows", count, index,
                 int(m_list.size()));
        return;
    }
    beginRemoveRows(VModelIndex(), index, index + count - 1);
    // The rows below close up after each removal, so the next one to remove is again at index.
    for (int i = 0; i < count; ++i)
        m_list.removeAt(index);
    endRemoveRows();
}

void VaimModel::moveItem(int from, int to)
{
    if (!isRow(from, "moveItem") || !isRow(to, "moveItem"))
        return;
    // The announced destination is the row the entry goes before in the
    // list as it was: one further down when it moves down.
    if (!beginMoveRows(VModelIndex(), from, from, VModelIndex(), from < to ? to + 1 : to)) {
        vWarning("VaimModel::moveItem: row %d cannot move to %d", from, to);
        return;
    }
    m_list.move(from, to);
    endMoveRows();
}

void VaimModel::moveItems(int from, int to, int count)
{
    const int n = int(m_list.size());
    // The range checks come first, so beginMoveRows is reached only with rows inside the list.
    // Once it returns true, the move must be carried out and closed by endMoveRows.
    if (count < 1 || from < 0 || to < 0 || from > n - count || to > n - count ||
        !beginMoveRows(VModelIndex(), from, from + count - 1, VModelIndex(),
                       from < to ? to + count : to)) {
        vWarning("VaimModel::moveItems: %d rows cannot move from row %d to %d in a list of %d rows",
                 count, from, to, n);
        return;
    }
    // Collects the affected rows in their new order before writing any back, so no entry is
    // overwritten before it is read. Moving 2 rows from 1 to 3 in a b c d e gathers d e b c and
    // writes it from row 1, giving a d e b c.
    VList<Entry> stretch;
    if (from < to) {
        for (int i = 0; i < to - from; ++i)
            stretch.append(m_list.at(from + count + i));
        for (int i = 0; i < count; ++i)
            stretch.append(m_list.at(from + i));
        for (int i = 0; i < stretch.size(); ++i)
            m_list[from + i] = stretch.at(i);
    } else {
        // Moving up, the moved rows come first and the ones they displace follow, written from row
        // to.
        for (int i = 0; i < count; ++i)
            stretch.append(m_list.at(from + i));
        for (int i = 0; i < from - to; ++i)
            stretch.append(m_list.at(to + i));
        for (int i = 0; i < stretch.size(); ++i)
            m_list[to + i] = stretch.at(i);
    }
    endMoveRows();
}

void VaimModel::modifyItem(int index, const VString &name, const VString &number)
{
    if (!isRow(index, "modifyItem"))
        return;
    m_list[index] = Entry(name, number);
    dataChanged(this->index(index, 0), this->index(index, 0), VList<int>());
}

void VaimModel::clear()
{
    // An empty list has no last row to announce, so nothing is sent.
    if (m_list.isEmpty())
        return;
    beginRemoveRows(VModelIndex(), 0, int(m_list.size()) - 1);
    m_list.clear();
    endRemoveRows();
}

void VaimModel::reset()
{
    // Leaves the entries alone and just sends the reset notifications.
    beginResetModel();
    endResetModel();
}

void VaimModel::resetItems(const VList<Entry> &items)
{
    beginResetModel();
    m_list = items;
    endResetModel();
}

namespace {
VByteArray entryMessage(const Entry &entry, const VString &error)
{
    const std::string text = VTest::toString(entry.first) + " " +
                             entry.second.toUtf8().toStdString() + " " +
                             error.toUtf8().toStdString();
    return VByteArray(text.data(), vsizetype(text.size()));
}
} // namespace

// Compares by membership in both directions, so order and repeat counts don't matter: a, a, b
// matches b, a. A miss is reported with error1 when this list lacks an entry, and with error2 when
// the other list does.
void VaimModel::matchAgainst(const VList<Entry> &other, const VString &error1,
                             const VString &error2)
{
    // The check stops at the first miss, also when the runner goes on after
    // an expected failure.
    for (const Entry &entry : other) {
        if (!m_list.contains(entry)) {
            // The temporary message lives until the end of this statement, so the pointer from
            // constData holds throughout the call.
            VTest::vVerify(false, "list.contains(other[i])",
                           entryMessage(entry, error1).constData(), __FILE__, __LINE__);
            return;
        }
    }
    for (const Entry &entry : m_list) {
        if (!other.contains(entry)) {
            VTest::vVerify(false, "other.contains(list[i])",
                           entryMessage(entry, error2).constData(), __FILE__, __LINE__);
            return;
        }
    }
}

// The timer starts with the model, so row changes begin without any further call.
StressTestModel::StressTestModel() : m_timer(new VTimer(this))
{
    m_timer->setInterval(500);
    VObject::connect(m_timer, &VTimer::timeout, this, &StressTestModel::updateModel);
    m_timer->start();
}

StressTestModel::~StressTestModel() = default;

int StressTestModel::rowCount(const VModelIndex &) const
{
    return m_rowCount;
}

VVariant StressTestModel::data(const VModelIndex &, int) const
{
    return VVariant();
}

// Removes ten rows, inserts ten, or does both, depending on the count. From 35 rows it drops to 25
// and stops; the next timeout goes down to 15 and back up to 25.
void StressTestModel::updateModel()
{
    VRandomGenerator *random = VRandomGenerator::global();
    // More than ten rows at the start means at least one is left after ten removals, so each draw
    // has a row to pick.
    if (m_rowCount > 10) {
        for (int i = 0; i < 10; ++i) {
            const int row = random->bounded(m_rowCount);
            beginRemoveRows(VModelIndex(), row, row);
            // The counter changes between the begin and end calls, so rowCount gives the old
            // number before the removal and the new one after it.
            --m_rowCount;
            endRemoveRows();
        }
    }
    if (m_rowCount < 20) {
        for (int i = 0; i < 10; ++i) {
            // Drawn afresh each time, as the range grows with every inserted row.
            const int row = random->bounded(m_rowCount);
            beginInsertRows(VModelIndex(), row, row);
            ++m_rowCount;
            endInsertRows();
        }
    }
}

} // namespace VBriskViewTestUtils
