#pragma once

// Models for tests of item views (namespace VBriskViewTestUtils).
//
// VaimModel: a list model of (name, number) text pairs whose content the
// test controls completely. Every operation announces its change with one
// begin/end pair of the item model (insertion, removal, move, reset) or one
// dataChanged, so a view sees exactly one notification per operation. An
// index, count or move that the list cannot take (outside the list, an empty
// batch, a move onto itself) changes nothing and logs a warning: the model
// never reads or writes past its list.
//
// StressTestModel: twenty rows without data that change by themselves every
// 500 ms: ten removals at random rows, then ten insertions at random rows.
//
// Both live on the thread that made them; StressTestModel needs its event
// loop to run.
//
//     VBriskViewTestUtils::VaimModel model;
//     model.addItem(u"a"_s, u"1"_s);
//     model.moveItems(0, 2, 2);

#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/gui/vabstractitemmodel.h"

#include <utility>

class VTimer;

namespace VBriskViewTestUtils {

using Entry = std::pair<VString, VString>;

class VaimModel : public VAbstractListModel
{
    V_OBJECT_NAMED(VaimModel, VAbstractListModel, "VBriskViewTestUtils::VaimModel")
public:
    enum Roles { Name = 257, Number = 258 };

    explicit VaimModel(VObject *parent = nullptr);
    ~VaimModel() override;

    int rowCount(const VModelIndex &parent = VModelIndex()) const override;
    int columnCount(const VModelIndex &parent = VModelIndex()) const override;
    // The name for role Name, the number for Number; an invalid value for
    // other roles and for rows outside the list.
    VVariant data(const VModelIndex &index, int role) const override;
    VHash<int, VByteArray> roleNames() const override;

    // rowCount() × columnCount().
    int count() const;
    // The texts of an entry; empty outside the list.
    VString name(int index) const;
    VString number(int index) const;

    void addItem(const VString &name, const VString &number);
    void insertItem(int index, const VString &name, const VString &number);
    void removeItem(int index);
    void addItems(const VList<Entry> &items);
    void insertItems(int index, const VList<Entry> &items);
    void removeItems(int index, int count);
    // The entry at `from` ends at `to`.
    void moveItem(int from, int to);
    // The block of `count` entries at `from` ends at to..to + count - 1.
    void moveItems(int from, int to, int count);
    void modifyItem(int index, const VString &name, const VString &number);
    void clear();
    void reset();
    void resetItems(const VList<Entry> &items);

    void setColumns(int columns) { m_columns = columns; }
    VList<Entry> items() const { return m_list; }

    // Verifies through the test library that the model and `other` hold the
    // same entries (how often each occurs is not compared); the running test
    // function fails at the first entry missing on either side.
    void matchAgainst(const VList<Entry> &other, const VString &error1, const VString &error2);

private:
    bool isRow(int index, const char *function) const;

    int m_columns = 1;
    VList<Entry> m_list;

    V_META_BEGIN
    V_INVOKABLE(addItem)
    V_INVOKABLE(removeItem)
    V_META_END
};

class StressTestModel : public VAbstractListModel
{
    V_OBJECT_NAMED(StressTestModel, VAbstractListModel, "VBriskViewTestUtils::StressTestModel")
public:
    StressTestModel();
    ~StressTestModel() override;

    int rowCount(const VModelIndex &parent = VModelIndex()) const override;
    VVariant data(const VModelIndex &index, int role) const override;

    // One tick: down to 10 rows by removals, back to 20 by insertions, each at
    // a row drawn from the global random generator.
    void updateModel();

private:
    int m_rowCount = 20;
    VTimer *m_timer = nullptr;

    V_META_BEGIN
    V_SLOT(updateModel)
    V_META_END
};

} // namespace VBriskViewTestUtils
