// VUrl: tolerant parsing, the encoded and readable forms, local files,
// components, resolution, comparison and hashing.

#include "vyr/core/vdebug.h"
#include "vyr/core/vhash.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vurl.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

class TestVUrl : public VObject
{
    V_OBJECT(TestVUrl, VObject)

public:
    void parse_data();
    void parse();
    void fromLocalFile_data();
    void fromLocalFile();
    void components();
    void strictMode();
    void resolved_data();
    void resolved();
    void comparisonAndHash();

    V_META_BEGIN
    V_SLOT(parse_data)
    V_SLOT(parse)
    V_SLOT(fromLocalFile_data)
    V_SLOT(fromLocalFile)
    V_SLOT(components)
    V_SLOT(strictMode)
    V_SLOT(resolved_data)
    V_SLOT(resolved)
    V_SLOT(comparisonAndHash)
    V_META_END
};

void TestVUrl::parse_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<bool>("valid");
    VTest::addColumn<VString>("scheme");
    VTest::addColumn<VString>("localFile"); // empty: not a local file
    VTest::addColumn<VByteArray>("encoded");
    VTest::addColumn<VString>("readable");

    VTest::newRow("file") << VString("file:///home/user/a.zel") << true << VString("file")
                          << VString("/home/user/a.zel") << VByteArray("file:///home/user/a.zel")
                          << VString("file:///home/user/a.zel");
    VTest::newRow("scheme in upper case")
        << VString("FILE:///tmp/x") << true << VString("file") << VString("/tmp/x")
        << VByteArray("file:///tmp/x") << VString("file:///tmp/x");
    VTest::newRow("escapes decoded in the local path")
        << VString("file:///tmp/a%20b/%c3%a9.zel") << true << VString("file")
        << VString::fromUtf8("/tmp/a b/\xC3\xA9.zel") << VByteArray("file:///tmp/a%20b/%C3%A9.zel")
        << VString::fromUtf8("file:///tmp/a b/\xC3\xA9.zel");
    VTest::newRow("blank and non-ASCII typed in")
        << VString::fromUtf8("file:///tmp/a b/\xC3\xA9") << true << VString("file")
        << VString::fromUtf8("/tmp/a b/\xC3\xA9") << VByteArray("file:///tmp/a%20b/%C3%A9")
        << VString::fromUtf8("file:///tmp/a b/\xC3\xA9");
    VTest::newRow("stray percent")
        << VString("file:///tmp/100%") << true << VString("file") << VString("/tmp/100%")
        << VByteArray("file:///tmp/100%25") << VString("file:///tmp/100%25");
    VTest::newRow("encoded slash stays encoded")
        << VString("file:///a%2fb") << true << VString("file") << VString("/a/b")
        << VByteArray("file:///a%2Fb") << VString("file:///a%2Fb");
    VTest::newRow("unreserved escape normalised")
        << VString("file:///%7Euser") << true << VString("file") << VString("/~user")
        << VByteArray("file:///~user") << VString("file:///~user");
    VTest::newRow("file with host")
        << VString("file://server/share/x") << true << VString("file")
        << VString("//server/share/x") << VByteArray("file://server/share/x")
        << VString("file://server/share/x");
    VTest::newRow("relative file url")
        << VString("file:dir/x.zel") << true << VString("file") << VString("dir/x.zel")
        << VByteArray("file:dir/x.zel") << VString("file:dir/x.zel");
    VTest::newRow("http keeps trailing slash")
        << VString("http://host/path/") << true << VString("http") << VString()
        << VByteArray("http://host/path/") << VString("http://host/path/");
    VTest::newRow("resource") << VString("vrc:/a/data/") << true << VString("vrc") << VString()
                              << VByteArray("vrc:/a/data/") << VString("vrc:/a/data/");
    VTest::newRow("drive letter is a one-letter scheme")
        << VString("C:/some/path") << true << VString("c") << VString()
        << VByteArray("c:/some/path") << VString("c:/some/path");
    VTest::newRow("relative path") << VString("some/dir") << true << VString() << VString()
                                   << VByteArray("some/dir") << VString("some/dir");
    VTest::newRow("colon before slash without scheme")
        << VString("1a:b/c") << false << VString() << VString() << VByteArray("1a:b/c")
        << VString("1a:b/c");
    VTest::newRow("bad port") << VString("http://host:99999/") << false << VString("http")
                              << VString() << VByteArray("http:") << VString("http:");
    VTest::newRow("empty") << VString() << false << VString() << VString() << VByteArray()
                           << VString();
    VTest::newRow("surrounding blanks")
        << VString("  file:///x  ") << true << VString("file") << VString("/x")
        << VByteArray("file:///x") << VString("file:///x");
}

void TestVUrl::parse()
{
    VFETCH(VString, text);
    VFETCH(bool, valid);
    VFETCH(VString, scheme);
    VFETCH(VString, localFile);
    VFETCH(VByteArray, encoded);
    VFETCH(VString, readable);

    const VUrl url(text, VUrl::TolerantMode);
    VCOMPARE(url.isValid(), valid);
    VCOMPARE(url.scheme(), scheme);
    VCOMPARE(url.isLocalFile(), !localFile.isEmpty());
    VCOMPARE(url.toLocalFile(), localFile);
    if (!valid)
        return; // only the answers above are promised for a broken URL
    VCOMPARE(url.toEncoded(), encoded);
    VCOMPARE(url.toString(), readable);
    // Both forms parse back to the same URL.
    VCOMPARE(VUrl::fromEncoded(url.toEncoded()), url);
    VCOMPARE(VUrl(url.toString()), url);
    VCOMPARE(VUrl::fromEncoded(text.toUtf8()), url);
}

void TestVUrl::fromLocalFile_data()
{
    VTest::addColumn<VString>("path");
    VTest::addColumn<VByteArray>("encoded");
    VTest::addColumn<VString>("readable");
    VTest::newRow("plain") << VString("/tmp/a.zel") << VByteArray("file:///tmp/a.zel")
                           << VString("file:///tmp/a.zel");
    VTest::newRow("blank, non-ASCII and delimiters")
        << VString::fromUtf8("/tmp/a b/\xC3\xA9#?.zel")
        << VByteArray("file:///tmp/a%20b/%C3%A9%23%3F.zel")
        << VString::fromUtf8("file:///tmp/a b/\xC3\xA9%23%3F.zel");
    VTest::newRow("reserved characters")
        << VString("/a:b@c+d;e=f,g") << VByteArray("file:///a%3Ab%40c%2Bd%3Be%3Df%2Cg")
        << VString("file:///a%3Ab%40c%2Bd%3Be%3Df%2Cg");
    VTest::newRow("percent") << VString("/50%/x") << VByteArray("file:///50%25/x")
                             << VString("file:///50%25/x");
    VTest::newRow("unreserved stay") << VString("/a-b_c.d~e/") << VByteArray("file:///a-b_c.d~e/")
                                     << VString("file:///a-b_c.d~e/");
    VTest::newRow("relative") << VString("relative/dir/file.zel")
                              << VByteArray("file:relative/dir/file.zel")
                              << VString("file:relative/dir/file.zel");
    VTest::newRow("relative with colon")
        << VString("a:b") << VByteArray("file:a%3Ab") << VString("file:a%3Ab");
}

void TestVUrl::fromLocalFile()
{
    VFETCH(VString, path);
    VFETCH(VByteArray, encoded);
    VFETCH(VString, readable);
    const VUrl url = VUrl::fromLocalFile(path);
    VVERIFY(url.isValid());
    VVERIFY(url.isLocalFile());
    VCOMPARE(url.toEncoded(), encoded);
    VCOMPARE(url.toString(), readable);
    VCOMPARE(url.toLocalFile(), path);
    VCOMPARE(url.path(), path);
    VCOMPARE(VUrl::fromEncoded(encoded).toLocalFile(), path);
    VCOMPARE(VUrl(readable).toLocalFile(), path);
    VCOMPARE(VUrl(readable), url);
}

void TestVUrl::components()
{
    const VUrl url(VString("https://User:p%40ss@Example.COM:8080/a%20b/c.html?q=1&r=a%20b#frag"));
    VVERIFY(url.isValid());
    VCOMPARE(url.scheme(), VString("https"));
    VCOMPARE(url.userName(), VString("User"));
    VCOMPARE(url.password(), VString("p@ss"));
    VCOMPARE(url.host(), VString("example.com"));
    VCOMPARE(url.port(), 8080);
    VCOMPARE(url.path(), VString("/a b/c.html"));
    VCOMPARE(url.path(VUrl::FullyEncoded), VString("/a%20b/c.html"));
    VCOMPARE(url.fileName(), VString("c.html"));
    VVERIFY(url.hasQuery());
    VCOMPARE(url.query(), VString("q=1&r=a b"));
    VVERIFY(url.hasFragment());
    VCOMPARE(url.fragment(), VString("frag"));
    VCOMPARE(url.toEncoded(),
             VByteArray("https://User:p%40ss@example.com:8080/a%20b/c.html?q=1&r=a%20b#frag"));
    VVERIFY(url.toLocalFile().isEmpty());

    VUrl built;
    built.setScheme(VString("http"));
    built.setHost(VString("h"));
    built.setPath(VString("/x y"));
    built.setQuery(VString(""));
    VCOMPARE(built.toEncoded(), VByteArray("http://h/x%20y?"));
    built.setPort(70000);
    VVERIFY(!built.isValid());

    VUrl noAuthority(VString("mailto:a@b"));
    VVERIFY(noAuthority.isValid());
    VCOMPARE(noAuthority.host(), VString());
    VCOMPARE(noAuthority.path(), VString("a@b"));
    noAuthority.setPath(VString("//x"));
    VVERIFY(!noAuthority.isValid());
}

void TestVUrl::strictMode()
{
    VVERIFY(VUrl(VString("http://a/b%20c"), VUrl::StrictMode).isValid());
    VVERIFY(!VUrl(VString("http://a/b c"), VUrl::StrictMode).isValid());
    VVERIFY(!VUrl(VString("http://a/100%"), VUrl::StrictMode).isValid());
    VVERIFY(VUrl(VString("http://a/b c"), VUrl::TolerantMode).isValid());
}

void TestVUrl::resolved_data()
{
    VTest::addColumn<VString>("base");
    VTest::addColumn<VString>("relative");
    VTest::addColumn<VString>("expected");
    const VString b("http://a/b/c/d;p?q");
    VTest::newRow("sibling") << b << VString("g") << VString("http://a/b/c/g");
    VTest::newRow("dot slash") << b << VString("./g") << VString("http://a/b/c/g");
    VTest::newRow("folder") << b << VString("g/") << VString("http://a/b/c/g/");
    VTest::newRow("absolute path") << b << VString("/g") << VString("http://a/g");
    VTest::newRow("network path") << b << VString("//g") << VString("http://g");
    VTest::newRow("query") << b << VString("?y") << VString("http://a/b/c/d;p?y");
    VTest::newRow("fragment") << b << VString("#s") << VString("http://a/b/c/d;p?q#s");
    VTest::newRow("empty") << b << VString("") << VString("http://a/b/c/d;p?q");
    VTest::newRow("up one") << b << VString("../g") << VString("http://a/b/g");
    VTest::newRow("up past the root") << b << VString("../../../g") << VString("http://a/g");
    VTest::newRow("current folder") << b << VString(".") << VString("http://a/b/c/");
    VTest::newRow("other scheme") << b << VString("g:h") << VString("g:h");
    VTest::newRow("resource folder")
        << VString("vrc:/x/data/") << VString("a.zel") << VString("vrc:/x/data/a.zel");
    VTest::newRow("local folder") << VString("file:///tmp/data/") << VString("sub/b c.zel")
                                  << VString("file:///tmp/data/sub/b c.zel");
}

void TestVUrl::resolved()
{
    VFETCH(VString, base);
    VFETCH(VString, relative);
    VFETCH(VString, expected);
    const VUrl result = VUrl(base).resolved(VUrl(relative));
    VCOMPARE(result.toString(), expected);
    VVERIFY(result.isValid());
}

void TestVUrl::comparisonAndHash()
{
    const VUrl a(VString("HTTP://Host/p%7e"));
    const VUrl b(VString("http://host/p~"));
    VCOMPARE(a, b);
    VCOMPARE(vHash(a, 7), vHash(b, 7));
    VVERIFY(VUrl(VString("http://a/")) != VUrl(VString("http://a")));
    VVERIFY(VUrl(VString("http://a/x")) != VUrl(VString("http://a/x?")));
    VVERIFY(VUrl() == VUrl(VString()));
    VVERIFY(VUrl(VString("http://a/1")) < VUrl(VString("http://a/2")));
    VVERIFY(!(VUrl(VString("http://a/2")) < VUrl(VString("http://a/1"))));

    VHash<VUrl, int> table;
    table.insert(a, 1);
    table.insert(VUrl::fromLocalFile(VString("/x")), 2);
    VCOMPARE(table.value(b), 1);
    VCOMPARE(table.value(VUrl(VString("file:///x"))), 2);
    VCOMPARE(table.size(), vsizetype(2));

    VCOMPARE(VDebug::toString(VUrl(VString("http://a/b%20c"))), VString("VUrl(\"http://a/b c\")"));

    // Copies share until one of them changes.
    VUrl copy = a;
    copy.setPath(VString("/other"));
    VCOMPARE(a.path(), VString("/p~"));
    VCOMPARE(copy.path(), VString("/other"));
}

VTEST_MAIN(TestVUrl)
