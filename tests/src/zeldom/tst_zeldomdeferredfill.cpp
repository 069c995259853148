// The messages of a document filled on first use under semantic analysis:
// loaded into an environment, the document is filled when its errors are
// first read, and that read finds the parser's and the builder's messages on
// the document, each with its file and location. The import visitor's
// findings stay in the build's own logger, as with any build.

#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include "zeldomdocmessages.h"

#include <memory>

using namespace VZelJS;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// A folder that does not exist: the document's own folder brings no types.
const VString docPath = u"/nonexistent-deferred-fill-test/doc/Main.zel"_s;

struct Loaded
{
    std::shared_ptr<DomEnvironment> env;
    std::shared_ptr<ZelFile> file;

    // "<line>:<column> <level> <text>" per message of the environment's
    // record of the document and of the document itself.
    VStringList messages() const
    {
        return ZelDomTest::documentMessages(env, file, [](const ErrorMessage &m) {
            return VString::number(m.location.startLine) + u':' +
                   VString::number(m.location.startColumn) + u' ' +
                   (m.level == ErrorLevel::Error ? u"Error "_s : u"Warning "_s) + m.message +
                   (m.file == docPath ? u""_s : u" (in another file)"_s);
        });
    }
};

Loaded load(const VString &code, DomCreationOption option)
{
    Loaded l;
    l.env = DomEnvironment::create(VStringList(),
                                   DomEnvironment::Options(DomEnvironment::Option::SingleThreaded) |
                                       DomEnvironment::Option::NoDependencies,
                                   option);
    DomItem file;
    l.env->loadFile(FileToLoad::fromMemory(l.env, docPath, code),
                    [&file](const Path &, const DomItem &, const DomItem &loaded) {
                        file = loaded.fileObject(GoTo::Strict);
                    });
    l.env->loadPendingDependencies();
    l.file = file.ownerAs<ZelFile>();
    return l;
}

} // namespace

class TestZelDomDeferredFill : public VObject
{
    V_OBJECT(TestZelDomDeferredFill, VObject)

private:
    void messagesOnFirstRead_data();
    void messagesOnFirstRead();
    void findingsOfTheImportVisitor();

    V_META_BEGIN
    V_SLOT(messagesOnFirstRead_data)
    V_SLOT(messagesOnFirstRead)
    V_SLOT(findingsOfTheImportVisitor)
    V_META_END
};

void TestZelDomDeferredFill::messagesOnFirstRead_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<VStringList>("expected");
    // The builder's warning on an id that does not start with a lower-case
    // letter: it names the id by its path and takes the location of the
    // document it is added to.
    const VString idWarning =
        u"1:1 Warning id attributes should only be a lower case letter followed by letters, "
        u"numbers or underscore, not Root"_s;
    VTest::newRow("builder warning") << u"Item {\n    id: Root\n}"_s << VStringList{idWarning};
    // The parser repairs the missing operand at the end of line 3 and says
    // so; the repaired document is filled.
    VTest::newRow("syntax error") << u"Item {\n    id: Root\n    x: 1 +\n    y: 2\n}"_s
                                  << VStringList{u"3:11 Error Expected token `identifier`"_s,
                                                 idWarning};
}

void TestZelDomDeferredFill::messagesOnFirstRead()
{
    VFETCH(VString, code);
    VFETCH(VStringList, expected);
    const Loaded l = load(code, DomCreationOption::WithSemantics);
    VVERIFY(l.file);
    // An invalid document is read at load time, for the warning on it.
    if (l.file->isValid())
        VVERIFY(!l.file->isPopulated());
    VStringList got = l.messages();
    VVERIFY(l.file->isPopulated());
    got.sort();
    VStringList want = expected;
    want.sort();
    VCOMPARE(got.join(u"\n"_s), want.join(u"\n"_s));
    // Read again: the same messages, the fill ran once.
    got = l.messages();
    got.sort();
    VCOMPARE(got, want);
}

void TestZelDomDeferredFill::findingsOfTheImportVisitor()
{
    // A type that no import provides: the import visitor's finding stays in
    // the build's logger, so the filled document carries the same messages as
    // the plain build, which resolves no types.
    const VString code = u"Item {\n    id: Root\n    Bogus {}\n}"_s;
    const Loaded semantic = load(code, DomCreationOption::WithSemantics);
    const VStringList messages = semantic.messages();
    VVERIFY(semantic.file->isPopulated());
    VVERIFY2(!messages.join(u"\n"_s).contains(u"was not found"_s),
             messages.join(u" | "_s).toUtf8().constData());
    const Loaded plain = load(code, DomCreationOption::Plain);
    VCOMPARE(messages, plain.messages());
    VCOMPARE(messages.size(), 1);
}

VTEST_MAIN(TestZelDomDeferredFill)
