// The item-view test models and list ranges: every change of VaimModel with
// the notifications a view sees, the refusals, ListRange and the index
// arithmetic, and one tick of StressTestModel.

#include "brisktestutils/brisk/listrange.h"
#include "brisktestutils/brisk/vaimmodel.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vrandomgenerator.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vvariant.h"
#include "vyr/test/vtestmain.h"

#include <functional>
#include <string>
#include <vector>

using namespace VBriskViewTestUtils;
using namespace Vyr::StringLiterals;

namespace {

using Lines = std::vector<std::string>;
using Operation = std::function<void(VaimModel &)>;

// Checks the list model by running one operation on a small model and comparing two results: the
// rows left and the exact sequence of notifications. Most tables store operations as callables;
// fill() builds the starting rows, a Recorder attached afterwards turns each signal into a text
// line, and namesOf() reads the rows back as one string. Attaching the Recorder after fill()
// matters, since the setup's own reset would otherwise show up in the expected lines. Further
// tests cover roles, entry matching, ranges and index arithmetic, and the stress model keeps its
// own tally of rows from the signals.
std::string range(const VModelIndex &, int first, int last)
{
    return std::to_string(first) + ".." + std::to_string(last);
}

// Every notification of a model, as one line each.
struct Recorder
{
    // The connected lambdas keep a pointer to this Recorder, so it must not be copied or moved,
    // and must outlive any signal whose line matters.
    explicit Recorder(VAbstractItemModel *model)
    {
        using M = VAbstractItemModel;
        auto add = [this](std::string line) { lines.push_back(std::move(line)); };
        VObject::connect(model, &M::rowsAboutToBeInserted,
                         [add](VModelIndex p, int f, int l) { add("insert " + range(p, f, l)); });
        VObject::connect(model, &M::rowsInserted,
                         [add](VModelIndex p, int f, int l) { add("inserted " + range(p, f, l)); });
        VObject::connect(model, &M::rowsAboutToBeRemoved,
                         [add](VModelIndex p, int f, int l) { add("remove " + range(p, f, l)); });
        VObject::connect(model, &M::rowsRemoved,
                         [add](VModelIndex p, int f, int l) { add("removed " + range(p, f, l)); });
        VObject::connect(model, &M::rowsAboutToBeMoved,
                         [add](VModelIndex p, int f, int l, VModelIndex, int d) {
                             // The last number is the destination row the signal carries, which
                             // for a move down differs from the index the caller passed; the move
                             // rows of changes_data() show how.
                             add("move " + range(p, f, l) + " to " + std::to_string(d));
                         });
        VObject::connect(model, &M::rowsMoved,
                         [add](VModelIndex p, int f, int l, VModelIndex, int d) {
                             add("moved " + range(p, f, l) + " to " + std::to_string(d));
                         });
        VObject::connect(model, &M::modelAboutToBeReset, [add] { add("reset"); });
        VObject::connect(model, &M::modelReset, [add] { add("was reset"); });
        VObject::connect(
            model, &M::dataChanged, [add](VModelIndex a, VModelIndex b, VList<int> roles) {
                // Writes the top left and bottom right cells as row,column and then only the
                // number of roles, so "changed 1,0 1,0 roles 0" is one cell with an empty role
                // list.
                add("changed " + std::to_string(a.row()) + "," + std::to_string(a.column()) + " " +
                    std::to_string(b.row()) + "," + std::to_string(b.column()) + " roles " +
                    std::to_string(roles.size()));
            });
    }
    Lines lines;
};

// A model whose entries are named by the letters of `names`, numbered 0, 1, ...
void fill(VaimModel &model, const std::string &names)
{
    VList<Entry> items;
    // Each entry's number is its starting position, so "ab" gives a with 0 and b with 1.
    for (std::size_t i = 0; i < names.size(); ++i)
        items.append({VString(std::string(1, names[i]).c_str()), VString::number(int(i))});
    // An empty string leaves the model as constructed, so the rows that start from nothing test a
    // model that was never reset.
    if (!items.isEmpty())
        model.resetItems(items);
}

// Joins the names without a separator, so the string shows the row order unambiguously only while
// each name is one letter.
std::string namesOf(const VaimModel &model)
{
    std::string out;
    for (int i = 0; i < model.rowCount(); ++i)
        out += model.name(i).toUtf8().toStdString();
    return out;
}

// Lets the tables write entries from plain literals.
Entry entry(const char *name, const char *number)
{
    return {VString(name), VString(number)};
}

} // namespace

// Table-driven tests: a _data function fills the columns and the function of the same name runs
// once for each row, fetching the columns by name.
class tst_VaimModel : public VObject
{
    V_OBJECT(tst_VaimModel, VObject)

    // Each operation: the rows afterwards and the notifications, in order.
    void changes_data()
    {
        VTest::addColumn<std::string>("before");
        VTest::addColumn<Operation>("operation");
        VTest::addColumn<std::string>("after");
        VTest::addColumn<Lines>("notifications");

        // Fixes the order in which values are streamed, which must match the order of the
        // addColumn calls above.
        auto row = [](const char *tag, const char *before, Operation op, const char *after,
                      Lines notifications) {
            VTest::newRow(tag) << std::string(before) << op << std::string(after) << notifications;
        };
        row("addItem", "ab", [](VaimModel &m) { m.addItem(u"c"_s, u"9"_s); }, "abc",
            {"insert 2..2", "inserted 2..2"});
        row("addItem to empty", "", [](VaimModel &m) { m.addItem(u"x"_s, u"9"_s); }, "x",
            {"insert 0..0", "inserted 0..0"});
        row("insertItem in the middle", "ab", [](VaimModel &m) { m.insertItem(1, u"x"_s, {}); },
            "axb", {"insert 1..1", "inserted 1..1"});
        // An index equal to the row count is a valid insertion and appends; refusals_data() has
        // the first index that is not.
        row("insertItem at the end", "ab", [](VaimModel &m) { m.insertItem(2, u"x"_s, {}); }, "abx",
            {"insert 2..2", "inserted 2..2"});
        row("removeItem", "abc", [](VaimModel &m) { m.removeItem(1); }, "ac",
            {"remove 1..1", "removed 1..1"});
        row("addItems", "a",
            [](VaimModel &m) {
                m.addItems({entry("x", "1"), entry("y", "2")});
            },
            "axy", {"insert 1..2", "inserted 1..2"});
        row("insertItems", "ab",
            [](VaimModel &m) {
                m.insertItems(1, {entry("x", "1"), entry("y", "2")});
            },
            "axyb", {"insert 1..2", "inserted 1..2"});
        row("removeItems", "abcd", [](VaimModel &m) { m.removeItems(1, 2); }, "ad",
            {"remove 1..2", "removed 1..2"});
        // The target is the row where the item ends up: a goes to index 2 and abcd becomes bcad.
        // The signal instead names the row it is put before, counted while the item is still in
        // place, hence 2 + 1 = 3.
        row("moveItem down", "abcd", [](VaimModel &m) { m.moveItem(0, 2); }, "bcad",
            {"move 0..0 to 3", "moved 0..0 to 3"});
        row("moveItem one down", "abcd", [](VaimModel &m) { m.moveItem(1, 2); }, "acbd",
            {"move 1..1 to 3", "moved 1..1 to 3"});
        // Moving up needs no such correction, since the rows before the target don't shift: d goes
        // to index 1 and the signal also says 1.
        row("moveItem up", "abcd", [](VaimModel &m) { m.moveItem(3, 1); }, "adbc",
            {"move 3..3 to 1", "moved 3..3 to 1"});
        // The arguments are source, target and count, and the target is where the block's first
        // row ends up. For a move down the signal's destination is target plus count, here 2 + 2 =
        // 4.
        row("moveItems down", "abcd", [](VaimModel &m) { m.moveItems(0, 2, 2); }, "cdab",
            {"move 0..1 to 4", "moved 0..1 to 4"});
        row("moveItems up", "abcd", [](VaimModel &m) { m.moveItems(2, 0, 2); }, "cdab",
            {"move 2..3 to 0", "moved 2..3 to 0"});
        // Source and target ranges overlap here: b and c move from rows 1 and 2 to rows 2 and 3,
        // so only d passes over them. The destination is again 2 + 2 = 4, the row of e before the
        // move.
        row("moveItems one block down by one", "abcde", [](VaimModel &m) { m.moveItems(1, 2, 2); },
            "adbce", {"move 1..2 to 4", "moved 1..2 to 4"});
        row("moveItems up past several", "abcde", [](VaimModel &m) { m.moveItems(3, 0, 1); },
            "dabce", {"move 3..3 to 0", "moved 3..3 to 0"});
        row("modifyItem", "ab", [](VaimModel &m) { m.modifyItem(1, u"z"_s, u"7"_s); }, "az",
            {"changed 1,0 1,0 roles 0"});
        // Clearing is announced as the removal of all rows, not as a reset, and the next row shows
        // that an empty model announces nothing.
        row("clear", "abc", [](VaimModel &m) { m.clear(); }, "", {"remove 0..2", "removed 0..2"});
        row("clear of an empty model", "", [](VaimModel &m) { m.clear(); }, "", {});
        // reset() keeps the rows and still sends both reset signals, whereas resetItems() sends
        // the same pair and replaces the contents.
        row("reset", "ab", [](VaimModel &m) { m.reset(); }, "ab", {"reset", "was reset"});
        row("resetItems", "ab", [](VaimModel &m) { m.resetItems({entry("q", "1")}); }, "q",
            {"reset", "was reset"});
    }
    void changes()
    {
        VFETCH(std::string, before);
        VFETCH(Operation, operation);
        VFETCH(std::string, after);
        VFETCH(Lines, notifications);

        VaimModel model;
        fill(model, before);
        Recorder recorder(&model);
        operation(model);
        VCOMPARE(namesOf(model), after);
        VCOMPARE(recorder.lines, notifications);
        // The expected string's length can stand for the count only because names are single
        // letters and the model has one column; rolesAndData() shows that count() grows with the
        // columns.
        VCOMPARE(model.count(), int(after.size()));
    }

    // What the list cannot take changes nothing, announces nothing and warns.
    void refusals_data()
    {
        VTest::addColumn<Operation>("operation");
        // Every operation here runs against the three rows a, b and c that refusals() sets up, so
        // the indexes are chosen around 3.
        auto row = [](const char *tag, Operation op) { VTest::newRow(tag) << op; };
        // Index 3 would append, so 4 is the first one refused.
        row("insertItem past the end", [](VaimModel &m) { m.insertItem(4, u"x"_s, {}); });
        row("insertItem before the start", [](VaimModel &m) { m.insertItem(-1, u"x"_s, {}); });
        row("removeItem past the end", [](VaimModel &m) { m.removeItem(3); });
        row("removeItem negative", [](VaimModel &m) { m.removeItem(-1); });
        // An empty list is treated as a refusal with a warning, not as a silent success.
        row("addItems of nothing", [](VaimModel &m) { m.addItems({}); });
        row("insertItems of nothing", [](VaimModel &m) { m.insertItems(0, {}); });
        row("insertItems past the end", [](VaimModel &m) { m.insertItems(5, {entry("x", "")}); });
        row("removeItems of zero", [](VaimModel &m) { m.removeItems(0, 0); });
        // The start is valid but the end is not: rows 2 and 3 are asked for and row 2 is the last.
        row("removeItems beyond the list", [](VaimModel &m) { m.removeItems(2, 2); });
        row("moveItem onto itself", [](VaimModel &m) { m.moveItem(1, 1); });
        // Unlike an insertion, a move can't take the row count as its target, because the target
        // is a final position and the last one is 2.
        row("moveItem past the end", [](VaimModel &m) { m.moveItem(0, 3); });
        row("moveItems onto itself", [](VaimModel &m) { m.moveItems(1, 1, 2); });
        // Two rows placed at 2 would fill rows 2 and 3, one past the end, although source and
        // target are each valid alone.
        row("moveItems block leaves the list", [](VaimModel &m) { m.moveItems(0, 2, 2); });
        row("moveItems of zero", [](VaimModel &m) { m.moveItems(0, 1, 0); });
        row("modifyItem past the end", [](VaimModel &m) { m.modifyItem(3, u"z"_s, {}); });
    }
    void refusals()
    {
        VFETCH(Operation, operation);
        VaimModel model;
        fill(model, "abc");
        Recorder recorder(&model);
        // Registered before the operation runs, because the warning is raised inside it. The
        // pattern fixes only the prefix, so the rest of the wording may change freely.
        VTest::ignoreMessage(VtWarningMsg, VRegularExpression(u"^VaimModel::"_s));
        operation(model);
        VCOMPARE(namesOf(model), std::string("abc"));
        VCOMPARE(recorder.lines, Lines{});
    }

    void rolesAndData()
    {
        VaimModel model;
        model.addItem(u"apple"_s, u"3"_s);
        const VModelIndex index = model.index(0, 0);
        VCOMPARE(model.data(index, VaimModel::Name).toString(), u"apple"_s);
        VCOMPARE(model.data(index, VaimModel::Number).toString(), u"3"_s);
        // 256 and 259 lie just outside the two roles in use, 257 and 258. Role 0 gives no data
        // either, although roleNames() lists it as display.
        for (int role : {0, 2, 256, 259})
            VVERIFY2(!model.data(index, role).isValid(), std::to_string(role).c_str());
        // A row past the list (an index kept from before a removal) reads nothing.
        model.removeItem(0);
        // The index was made while the row existed, so data() has to check the row against the
        // current list and not rely on the index being valid.
        VVERIFY(!model.data(index, VaimModel::Name).isValid());
        VCOMPARE(model.name(0), VString());

        const VHash<int, VByteArray> names = model.roleNames();
        VCOMPARE(names.value(257), VByteArray("name"));
        VCOMPARE(names.value(258), VByteArray("number"));
        VCOMPARE(names.value(0), VByteArray("display"));

        model.addItems({entry("a", "1"), entry("b", "2")});
        model.setColumns(3);
        VCOMPARE(model.columnCount(), 3);
        // count() covers cells, not rows: two entries in three columns give 6.
        VCOMPARE(model.count(), 6);
    }

    // The entries compared both ways, counts aside.
    void matchAgainst()
    {
        VaimModel model;
        // The model holds a twice and the expected list once, and the match still passes: each
        // entry only has to occur somewhere on the other side.
        model.addItems({entry("a", "1"), entry("b", "2"), entry("a", "1")});
        model.matchAgainst({entry("b", "2"), entry("a", "1")}, u"missing"_s, u"extra"_s);
        // A mismatch inside matchAgainst() is recorded against the running test and does not
        // return from this function, so the state is checked here.
        VVERIFY(!VTest::currentTestFailed());
    }
    // A miss on either side fails the running function at its first check.
    void matchAgainstMissing_data()
    {
        VTest::addColumn<VList<Entry>>("expected");
        VTest::newRow("expected entry absent from the model") << VList<Entry>{entry("c", "3")};
        // With nothing expected there is nothing to look for in the model, so the failure has to
        // come from the opposite direction, the model's own entries.
        VTest::newRow("model entry not expected") << VList<Entry>{};
        // The names agree and only the numbers differ, 1 against 2, so a comparison by name alone
        // would not fail here.
        VTest::newRow("same name, other number") << VList<Entry>{entry("a", "2")};
    }
    void matchAgainstMissing()
    {
        VFETCH(VList<Entry>, expected);
        VaimModel model;
        model.addItems({entry("a", "1"), entry("b", "2")});
        // The mark covers a single check, so matchAgainst() has to stop at its first miss. In the
        // first row a and b are unexpected as well, and reporting them too would count as real
        // failures.
        VEXPECT_FAIL("", "the entries differ", Continue);
        model.matchAgainst(expected, u"in the model"_s, u"expected"_s);
    }

    void listRanges()
    {
        VCOMPARE(ListRange(2, 4).indexes, (VList<int>{2, 3, 4}));
        // Bounds in the wrong order give an empty range that is still valid; only the
        // default-constructed one is invalid.
        VCOMPARE(ListRange(4, 2).count(), 0);
        VVERIFY(ListRange(4, 2).isValid());
        VVERIFY(!ListRange().isValid());

        const ListRange sum = ListRange(2, 4) + ListRange(3, 3);
        // The sum appends the second range as it is, so the overlapping 3 appears twice, yet the
        // next check finds it equal to 2..4: equality disregards the repeat.
        VCOMPARE(sum.indexes, (VList<int>{2, 3, 4, 3}));
        VVERIFY(sum == ListRange(2, 4));
        VVERIFY(sum != ListRange(2, 5));
        // Adding an equal range adds nothing, unlike the partial overlap above.
        VCOMPARE((ListRange(2, 4) + ListRange(2, 4)).indexes, (VList<int>{2, 3, 4}));
        // The indexes may have a gap, so a sum can't be treated as a span from first to last.
        VCOMPARE((ListRange(0, 1) + ListRange(5, 5)).indexes, (VList<int>{0, 1, 5}));

        // One invalid operand makes the whole sum invalid, and it then reads no entries even
        // though rows 1 and 2 exist in the model.
        const ListRange invalidSum = ListRange() + ListRange(1, 2);
        VVERIFY(!invalidSum.isValid());
        VaimModel model;
        model.addItems({entry("a", "1"), entry("b", "2"), entry("c", "3")});
        VCOMPARE(invalidSum.getModelDataValues(model).size(), 0);
        VCOMPARE(ListRange(1, 2).getModelDataValues(model),
                 (VList<Entry>{entry("b", "2"), entry("c", "3")}));
    }

    void adjustIndexes_data()
    {
        VTest::addColumn<std::string>("kind");
        VTest::addColumn<VList<int>>("indexes");
        VTest::addColumn<int>("a");
        // Only the move rows use b, as the target; the add and remove rows pass 0.
        VTest::addColumn<int>("b");
        VTest::addColumn<int>("count");
        VTest::addColumn<VList<int>>("expected");
        const VList<int> five{0, 1, 2, 3, 4};
        // Three rows added at 2 push 2, 3 and 4 to 5, 6 and 7, while the indexes before 2 stay.
        VTest::newRow("add before some")
            << std::string("add") << five << 2 << 0 << 3 << VList<int>{0, 1, 5, 6, 7};
        VTest::newRow("add after all") << std::string("add") << five << 5 << 0 << 1 << five;
        // Rows 1 and 2 are removed, so 3 and 4 drop by two to 1 and 2. The input lists neither
        // removed row.
        VTest::newRow("remove") << std::string("remove") << VList<int>{0, 3, 4} << 1 << 0 << 2
                                << VList<int>{0, 1, 2};
        // Each position in the result is the new index of the one given there: 1 becomes 3, and
        // the rows it passes, 2 and 3, each drop by one.
        VTest::newRow("move one down")
            << std::string("move") << five << 1 << 3 << 1 << VList<int>{0, 3, 1, 2, 4};
        VTest::newRow("move one up")
            << std::string("move") << five << 3 << 1 << 1 << VList<int>{0, 2, 3, 1, 4};
        VTest::newRow("move a block down") << std::string("move") << VList<int>{0, 1, 2, 3, 4, 5}
                                           << 0 << 2 << 2 << VList<int>{2, 3, 0, 1, 4, 5};
        // Rows 3 and 4 go to 1 and 2, and the rows they pass, 1 and 2, each rise by the block's
        // size to 3 and 4.
        VTest::newRow("move a block up") << std::string("move") << VList<int>{0, 1, 2, 3, 4, 5} << 3
                                         << 1 << 2 << VList<int>{0, 3, 4, 1, 2, 5};
        VTest::newRow("move nowhere") << std::string("move") << five << 2 << 2 << 2 << five;
        // The result follows the input's order and is not sorted: 4 stays, 0 becomes 3 and 1
        // becomes 0.
        VTest::newRow("order kept")
            << std::string("move") << VList<int>{4, 0, 1} << 0 << 3 << 1 << VList<int>{4, 3, 0};
    }
    void adjustIndexes()
    {
        VFETCH(std::string, kind);
        VFETCH(VList<int>, indexes);
        VFETCH(int, a);
        VFETCH(int, b);
        VFETCH(int, count);
        VFETCH(VList<int>, expected);
        if (kind == "add")
            VCOMPARE(adjustIndexesForAddDisplaced(indexes, a, count), expected);
        else if (kind == "remove")
            VCOMPARE(adjustIndexesForRemoveDisplaced(indexes, a, count), expected);
        else
            VCOMPARE(adjustIndexesForMove(indexes, a, b, count), expected);
    }

    // One tick: ten single-row removals, each within the rows left, then ten
    // single-row insertions, each within the rows there were.
    void stressTick()
    {
        // A fixed seed makes the global generator's sequence the same in each run.
        VRandomGenerator::global()->seed(20261218);
        StressTestModel model;
        VCOMPARE(model.rowCount(), 20);
        VVERIFY(!model.data(model.index(0, 0), 0).isValid());
        std::vector<std::pair<char, int>> events;
        // A tally kept from the signals alone, apart from rowCount(), so that the two can be
        // compared at the end.
        int count = 20;
        bool inRange = true;
        VObject::connect(&model, &VAbstractItemModel::rowsAboutToBeRemoved,
                         [&](VModelIndex, int first, int last) {
                             // Compared with the tally before it drops, since rowsRemoved comes
                             // after this signal. With 20 rows, 19 is the highest row allowed, and
                             // after one removal it is 18.
                             inRange = inRange && first == last && first >= 0 && first < count;
                             events.push_back({'-', first});
                         });
        VObject::connect(&model, &VAbstractItemModel::rowsRemoved, [&] { --count; });
        VObject::connect(&model, &VAbstractItemModel::rowsAboutToBeInserted,
                         [&](VModelIndex, int first, int last) {
                             // The test is first < count, so an insertion at the very end, where
                             // first equals the row count, would fail here.
                             inRange = inRange && first == last && first >= 0 && first < count;
                             events.push_back({'+', first});
                         });
        VObject::connect(&model, &VAbstractItemModel::rowsInserted, [&] { ++count; });
        // Called directly, so the twenty events come from one tick without waiting for the timer.
        model.updateModel();
        VCOMPARE(events.size(), std::size_t(20));
        for (std::size_t i = 0; i < events.size(); ++i)
            VCOMPARE(events[i].first, i < 10 ? '-' : '+');
        VVERIFY(inRange);
        VCOMPARE(model.rowCount(), 20);
        VCOMPARE(count, 20);
    }

    // The model's own timer ticks while the event loop runs.
    void stressTimer()
    {
        StressTestModel model;
        int removals = 0;
        VObject::connect(&model, &VAbstractItemModel::rowsRemoved, [&] { ++removals; });
        // Waits up to three seconds while events are processed. One tick makes all ten removals,
        // so the value goes from 0 to 10 in one step between polls.
        VTRY_COMPARE_WITH_TIMEOUT(removals, 10, 3000);
    }

    // Every test function and every _data function above has its entry in this list.
    V_META_BEGIN
    V_SLOT(changes_data)
    V_SLOT(changes)
    V_SLOT(refusals_data)
    V_SLOT(refusals)
    V_SLOT(rolesAndData)
    V_SLOT(matchAgainst)
    V_SLOT(matchAgainstMissing_data)
    V_SLOT(matchAgainstMissing)
    V_SLOT(listRanges)
    V_SLOT(adjustIndexes_data)
    V_SLOT(adjustIndexes)
    V_SLOT(stressTick)
    V_SLOT(stressTimer)
    V_META_END
};

VTEST_MAIN(tst_VaimModel)
