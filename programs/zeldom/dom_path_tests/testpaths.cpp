/*
 * Builds path components and paths by several routes and compares their kinds, names, printed text
 * and equality. In testPaths each longer path is derived from the one before, so an early fault
 * spreads to the later checks. The split checks refer to a list of paths by position, and the
 * joining checks take their rows from withPath_data, whose column names withPath fetches. Some
 * checks look inside a path's data node to tell strings the node keeps from text it merely views.
 */
#include "testpaths.h"

#include "zeldom/vzeldompath.h"

#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"

namespace VZelJS {
namespace Dom {
namespace PathEls {

namespace {

// R, R7 and R2: the text forms that testPaths builds and parses.
constexpr char16_t textR[] = u"$.@.aa[4][\"bla\"][*].";
// The filter prints its description, "true", and not anything about its function. It follows the
// dot that the empty seventh component leaves behind.
constexpr char16_t textR7[] = u"$.@.aa[4][\"bla\"][*].[?(true)]";
// The same path without its root, so it begins at the current component and has six components
// instead of seven.
constexpr char16_t textR2[] = u"@.aa[4][\"bla\"][*].";

// This function and rejectAll give opposite answers, so the filter comparisons below can tell
// whether the function or the description decides equality.
bool acceptAll(const DomItem &)
{
    return true;
}

bool rejectAll(const DomItem &)
{
    return false;
}

} // namespace

void TestPaths::pathComponentTestInternalAlloc()
{
    PathComponent c;
    VCOMPARE(c.kind(), Kind::Empty);

    PathComponent c1 = Current();
    VCOMPARE(c1.kind(), Kind::Current);
    VVERIFY(c != c1);
    // An empty component orders before a current one, and both directions of the comparison have
    // to agree on that.
    VVERIFY(c < c1);
    VVERIFY(c1 > c);

    PathComponent c1_1 = Current(PathCurrent::Ids);
    VCOMPARE(c1_1.kind(), Kind::Current);
    VVERIFY(c1 != c1_1);
    VVERIFY(c < c1_1);
    VCOMPARE(c1_1.name(), u"@ids");

    PathComponent c1_2 = Current(u"ids");
    // The text "ids" must resolve to the same component as PathCurrent::Ids, although name() shows
    // it with the "@" in front.
    VVERIFY(c1_1 == c1_2);

    PathComponent c2(c1);
    VCOMPARE(c2.kind(), Kind::Current);
    VVERIFY(c2 == c1);

    PathComponent c3;
    VVERIFY(c == c3);
    VCOMPARE(c3.kind(), Kind::Empty);
    c3 = c1;
    VCOMPARE(c3.kind(), Kind::Current);
    VVERIFY(c3 == c1);

    PathComponent c4 = Field(u"bla");
    VCOMPARE(c4.kind(), Kind::Field);
    VCOMPARE(c4.name(), u"bla");

    PathComponent c5 = Index(42);
    VCOMPARE(c5.kind(), Kind::Index);
    VCOMPARE(c5.index(), 42);

    PathComponent c6 = Key(VStringView(u"bla"));
    VCOMPARE(c6.kind(), Kind::Key);
    VCOMPARE(c6.name(), u"bla");

    const VStringView ugly(u" ugly\n \t \\string\"'bla");
    // Each escape in the literal is one character: five for " ugly", four for the line feed,
    // space, tab and space, seven for the backslash and "string", two quotes and three for "bla".
    // The key must hand these 21 back unescaped.
    VCOMPARE(ugly.size(), 21);
    PathComponent c7 = Key(ugly);
    VCOMPARE(c7.kind(), Kind::Key);
    VCOMPARE(c7.name(), ugly);

    PathComponent c8 = Root(u"pippo");
    VCOMPARE(c8.kind(), Kind::Root);
    VCOMPARE(c8.name(), u"$pippo");

    PathComponent c8_1 = Root(PathRoot::Env);
    VCOMPARE(c8_1.kind(), Kind::Root);
    VCOMPARE(c8_1.name(), u"$env");
    PathComponent c8_2 = Root(u"env");
    VVERIFY(c8_1 == c8_2);

    PathComponent c9 = Current(u"ippo");
    VCOMPARE(c9.kind(), Kind::Current);
    VCOMPARE(c9.name(), u"@ippo");

    PathComponent c10 = Any();
    VCOMPARE(c10.kind(), Kind::Any);
    VVERIFY(c9 != c10);

    PathComponent c11 = Filter(acceptAll, u"<native code filter>");
    PathComponent c12 = c11;
    PathComponent c13 = Filter(rejectAll, u"<native code filter>");
    PathComponent c14 = Filter(rejectAll, u"skipAll");
    PathComponent c15 = Filter(acceptAll, u"skipAll");
    VCOMPARE(c11.kind(), Kind::Filter);
    // With the description "<native code filter>" a component equals itself but not even its own
    // copy. With a description of its own, such as "skipAll", two filters are equal although their
    // functions differ.
    VVERIFY(c11 == c11);
    VVERIFY(c11 != c12);
    VVERIFY(c11 != c13);
    VVERIFY(c13 != c14);
    VVERIFY(c11 != c14);
    VVERIFY(c14 == c14);
    VVERIFY(c14 == c15);
}

void TestPaths::testPaths()
{
    Path p;
    VCOMPARE(p.length(), 0);

    // An empty root name still adds a component, so the length is 1, unlike the default path above
    // with length 0.
    Path p0 = Path::fromRoot(VStringView(u""));
    VCOMPARE(p0[0].headKind(), Kind::Root);
    VCOMPARE(p0.length(), 1);

    Path p1 = p0.withCurrent(VStringView(u""));
    VCOMPARE(p1.length(), 2);

    // Internal storage: a failure here ends only this step.
    [&p1] {
        VCOMPARE(p1.component(0).kind(), Kind::Root);
        VCOMPARE(p1.component(1).kind(), Kind::Current);
        const VString s = VString(u"test");
        const Path vp = Path::fromField(u"test");
        const Path op = Path::fromField(s);
        const Path tp = Path::fromField(VString(u"test"));
        VVERIFY(vp == op);
        VVERIFY(vp == tp);
        // The path made from a literal views it and keeps nothing, while the two made from a
        // VString keep one string each. Equality goes by the text, so all three paths still match.
        VCOMPARE(vp.m_data->keptStrings().size(), 0);
        VCOMPARE(op.m_data->keptStrings().size(), 1);
        VCOMPARE(op.m_data->keptStrings().at(0), s);
        VCOMPARE(tp.m_data->keptStrings().size(), 1);
        VCOMPARE(tp.m_data->keptStrings().at(0), s);
    }();

    VCOMPARE(p1[0].headKind(), Kind::Root);
    VCOMPARE(p1[1].headKind(), Kind::Current);

    Path p2 = p1.withField(u"aa");
    VCOMPARE(p2[2].headKind(), Kind::Field);

    Path p2b = p1.withComponent(Field(u"aa"));
    VCOMPARE(p2b.length(), 3);
    VCOMPARE(p2b[2].headKind(), Kind::Field);
    VVERIFY(p2b == p2);

    Path p3a = p2.withComponent(Index(4));
    VCOMPARE(p3a[3].headKind(), Kind::Index);

    Path p3 = p2.withIndex(4);
    VCOMPARE(p3.length(), 4);
    VCOMPARE(p3[3].headKind(), Kind::Index);
    VVERIFY(p3 == p3a);

    Path p4 = p3.withKey(VStringView(u"bla"));
    VCOMPARE(p4[4].headKind(), Kind::Key);

    Path p5 = p4.withAny();
    VCOMPARE(p5[5].headKind(), Kind::Any);

    // An empty component has no text of its own; it shows as the trailing dot of textR.
    Path p6 = p5.withEmpty();
    VCOMPARE(p6[6].headKind(), Kind::Empty);
    VCOMPARE(p6.toString(), textR);

    Path p7 = p6.withFilter(acceptAll, u"true");
    VCOMPARE(p7.toString(), textR7);

    Path p8 = p7.dropTail();
    VCOMPARE(p8.length(), 7);
    VCOMPARE(p8.toString(), textR);
    VVERIFY(p8 == p6);

    // Parsing has to turn the trailing dot back into the empty seventh component, otherwise the
    // length would be 6 and the path would differ from p6.
    Path p9 = Path::fromString(VStringView(textR), nullptr);
    VCOMPARE(p9.length(), 7);
    VCOMPARE(p9.toString(), textR);
    VVERIFY(p9 == p6);

    Path p10 = p6.dropFront();
    VCOMPARE(p10.length(), 6);
    VCOMPARE(p10.toString(), textR2);

    Path p11 = Path::fromString(VStringView(textR2), nullptr);
    VCOMPARE(p11.toString(), textR2);
    VVERIFY(p10 == p11);

    // p7 has eight components. Skipping the root and taking six also leaves out the filter at the
    // end, which gives the same path as dropFront on p6.
    Path p12 = p7.mid(1, 6);
    VCOMPARE(p12.toString(), textR2);
    VVERIFY(p10 == p12);
}

void TestPaths::testPathSplit()
{
    // The checks after the loop address these entries by position, so a new path belongs at the
    // end of the list.
    const VList<Path> paths{
        Path(),
        Path::fromRoot(PathRoot::Env)
            .withField(u"pippo")
            .withKey(VStringView(u"pluto"))
            .withIndex(4),
        Path::fromRoot(PathRoot::Env).withField(u"pippo").withKey(VStringView(u"pluto")),
        Path::fromRoot(PathRoot::Env).withField(u"pippo"),
        Path::fromRoot(PathRoot::Env).withField(u"pippo").withField(u"pp"),
        Path::fromRoot(PathRoot::Env),
        Path::fromField(u"pippo").withIndex(4),
        Path::fromField(u"pippo").withKey(VStringView(u"pluto")).withIndex(4),
        Path::fromField(u"pippo").withKey(VStringView(u"pluto")),
        Path::fromField(u"pippo"),
        Path::fromField(u"pippo").withField(u"pp"),
        Path::fromIndex(4),
        Path::fromKey(VStringView(u"zz")),
    };
    for (const Path &p : paths) {
        const Source s = p.split();
        // Whatever the place of the split, joining the two parts must give the path back. An empty
        // second part is allowed just when the first is empty too, as for the default path.
        VVERIFY(p == s.pathToSource.withPath(s.pathFromSource));
        if (!s.pathFromSource)
            VVERIFY(!s.pathToSource);
    }

    const Path env = Path::fromRoot(PathRoot::Env);
    // The split falls before the last field. For $env.pippo["pluto"][4] the first part is $env,
    // and for $env.pippo.pp it is $env.pippo.
    VCOMPARE(paths.at(1).split().pathToSource, env);
    VCOMPARE(paths.at(2).split().pathToSource, env);
    VCOMPARE(paths.at(3).split().pathToSource, env);
    VCOMPARE(paths.at(4).split().pathToSource, env.withField(u"pippo"));
    // These paths have no field, or their one field comes first, so nothing stands before the
    // split.
    for (int i : {5, 6, 7, 8, 9, 11, 12})
        VCOMPARE(paths.at(i).split().pathToSource, Path());
    VCOMPARE(paths.at(10).split().pathToSource, Path::fromField(u"pippo"));
}

void TestPaths::withPath_data()
{
    VTest::addColumn<Path>("lhs");
    VTest::addColumn<Path>("rhs");
    VTest::addColumn<Path>("expected");

    // Every name of A and B is an owned string that is gone once the path is
    // built: the paths keep their own copies.
    const Path a = Path::fromField(VString("a"))
                       .withField(VString("b"))
                       .withField(VString("c"))
                       .withField(VString("d"));
    const Path b = Path::fromField(VString("append"))
                       .withField(VString::fromLatin1("me", 2))
                       .withField(VString::fromUtf16(u"to", 2))
                       .withField(VString::fromUtf8("path", 4));
    // The slices are b, c and me, to. Joining them must take just these names and not the others
    // that the full paths hold.
    const Path a2 = a.mid(1, 2);
    const Path b2 = b.mid(1, 2);

    auto fields = [](std::initializer_list<const char16_t *> names) {
        Path p;
        for (const char16_t *n : names)
            p = p.withField(VStringView(n));
        return p;
    };

    VTest::newRow("normal") << a << b
                            << fields({u"a", u"b", u"c", u"d", u"append", u"me", u"to", u"path"});
    VTest::newRow("appendToSliced")
        << a2 << b << fields({u"b", u"c", u"append", u"me", u"to", u"path"});
    VTest::newRow("appendSlicedToSliced") << a2 << b2 << fields({u"b", u"c", u"me", u"to"});
    VTest::newRow("appendTwice") << a2 << b2.withPath(b2)
                                 << fields({u"b", u"c", u"me", u"to", u"me", u"to"});
}

void TestPaths::withPath()
{
    VFETCH(Path, lhs);
    VFETCH(Path, rhs);
    VFETCH(Path, expected);

    const Path p = lhs.withPath(rhs);
    VCOMPARE(p, expected);

    // The appended names view the new node's own copies of their strings.
    const int n = rhs.length();
    const PathData &node = *p.m_data;
    for (int i = 0; i < n; ++i) {
        const PathComponent &c = node.components.at(i);
        VCOMPARE(c.kind(), Kind::Field);
        // The kept strings stand in reverse order of the components. With four appended names,
        // component 0 ("append") views string 3 and component 3 ("path") views string 0.
        const VString &owned = node.keptStrings().at(n - 1 - i);
        VCOMPARE(c.asField()->fieldName, VStringView(owned));
        // Equal text is not enough here: the addresses must match, which shows that the name views
        // the string kept by this node and not one belonging to rhs.
        VCOMPARE(static_cast<const void *>(c.asField()->fieldName.utf16()),
                 static_cast<const void *>(owned.utf16()));
    }
}

} // namespace PathEls
} // namespace Dom
} // namespace VZelJS
