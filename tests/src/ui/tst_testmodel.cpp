// The table model of tableview_delegate_tests, headless: its seeded cell,
// values per cell and role, the validity rule, and appended rows and columns.

#include "testmodel.h"

#include <memory>

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vvariant.h"
#include "vyr/test/vsignalspy.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelengine/vzelcomponent.h"
#include "vyr/zelengine/vzelengine.h"

using namespace Vyr::StringLiterals;

class tst_TestModel : public VObject
{
    V_OBJECT(tst_TestModel, VObject)

    void seeded()
    {
        TestModel model;
        VCOMPARE(model.rowCount(), 1);
        VCOMPARE(model.columnCount(), 1);
        VCOMPARE(model.data(model.index(0, 0), 0).toString(), u"0,0"_s);
        // Only the display role of that cell is set.
        VVERIFY(!model.data(model.index(0, 0), 2).isValid());
    }

    // setData(row, column, ...) with the counts 2 by 2 after one append of
    // each; what it returns, stores and announces.
    void setCells_data()
    {
        VTest::addColumn<int>("row");
        VTest::addColumn<int>("column");
        VTest::addColumn<int>("role");
        VTest::addColumn<bool>("stored");
        VTest::newRow("new cell") << 1 << 1 << 0 << true;
        VTest::newRow("other role of the seeded cell") << 0 << 0 << 256 << true;
        VTest::newRow("replaces the seeded value") << 0 << 0 << 0 << true;
        VTest::newRow("row past the count") << 2 << 0 << 0 << false;
        VTest::newRow("column past the count") << 0 << 2 << 0 << false;
        VTest::newRow("negative row") << -1 << 0 << 0 << false;
        VTest::newRow("negative column") << 0 << -1 << 0 << false;
    }
    void setCells()
    {
        VFETCH(int, row);
        VFETCH(int, column);
        VFETCH(int, role);
        VFETCH(bool, stored);
        TestModel model;
        model.appendRow();
        model.appendColumn();
        VSignalSpy changed(&model, &VAbstractItemModel::dataChanged);
        VCOMPARE(model.setData(row, column, VVariant(u"x"_s), role), stored);
        VCOMPARE(changed.count(), stored ? 1 : 0);
        if (stored) {
            VCOMPARE(changed.value<VModelIndex>(0, 0), model.index(row, column));
            VCOMPARE(changed.value<VModelIndex>(0, 1), model.index(row, column));
            VVERIFY(changed.value<VList<int>>(0, 2).isEmpty());
            VCOMPARE(model.data(model.index(row, column), role).toString(), u"x"_s);
        }
        // The seeded cell keeps its display value unless this row replaced it.
        const bool replaced = row == 0 && column == 0 && role == 0;
        VCOMPARE(model.data(model.index(0, 0), 0).toString(), replaced ? u"x"_s : u"0,0"_s);
    }

    void emptyValues()
    {
        TestModel model;
        model.appendRow();
        // A cell never set, a role never set, an invalid index.
        VVERIFY(!model.data(model.index(1, 0), 0).isValid());
        VVERIFY(!model.data(model.index(0, 0), 7).isValid());
        VVERIFY(!model.data(VModelIndex(), 0).isValid());
        VVERIFY(!model.setData(VModelIndex(), VVariant(1), 0));
    }

    void appending()
    {
        TestModel model;
        VSignalSpy rowsBefore(&model, &VAbstractItemModel::rowsAboutToBeInserted);
        VSignalSpy rows(&model, &VAbstractItemModel::rowsInserted);
        VSignalSpy columns(&model, &VAbstractItemModel::columnsInserted);
        model.appendRow();
        model.appendColumn();
        model.appendColumn();
        VCOMPARE(model.rowCount(), 2);
        VCOMPARE(model.columnCount(), 3);
        VCOMPARE(rowsBefore.count(), 1);
        VCOMPARE(rows.value<int>(0, 1), 1);
        VCOMPARE(rows.value<int>(0, 2), 1);
        VCOMPARE(columns.count(), 2);
        VCOMPARE(columns.value<int>(1, 1), 2);
        VVERIFY(!columns.value<VModelIndex>(1, 0).isValid());
        // Appending creates no cells.
        VVERIFY(!model.data(model.index(1, 2), 0).isValid());
    }

    // Documents make the model by name once it is registered, under that
    // module and version only.
    void madeByDocuments()
    {
        TestModel::registerForDocuments();
        VZelEngine engine;
        VZelComponent component(&engine);
        component.setData("import TestModel 1.0\nTestModel {}\n", VUrl());
        VVERIFY2(component.isReady(), component.errorString().toUtf8().constData());
        std::unique_ptr<VObject> object(component.create());
        auto *model = dynamic_cast<TestModel *>(object.get());
        VVERIFY(model);
        VCOMPARE(model->data(model->index(0, 0), 0), VVariant(u"0,0"_s));

        VZelComponent otherVersion(&engine);
        otherVersion.setData("import TestModel 2.0\nTestModel {}\n", VUrl());
        VVERIFY(otherVersion.isError());
    }

    V_META_BEGIN
    V_SLOT(seeded)
    V_SLOT(setCells_data)
    V_SLOT(setCells)
    V_SLOT(emptyValues)
    V_SLOT(appending)
    V_SLOT(madeByDocuments)
    V_META_END
};

VTEST_MAIN(tst_TestModel)
