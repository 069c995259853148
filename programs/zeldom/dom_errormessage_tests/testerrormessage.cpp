/*
 * Registers three message templates and loads each back by id, comparing id, text and level. Two
 * are registered by static initialisers and one by the test itself, so both moments of
 * registration are covered. The ids that registration returns serve as expected values and, for
 * the third message, as the lookup key.
 */
#include "testerrormessage.h"

#include "zeldom/vzeldomerrormessage.h"

#include "vyr/core/vlatin1stringview.h"
#include "vyr/test/vtest.h"

namespace VZelJS {
namespace Dom {

namespace {

ErrorGroups myErrors()
{
    // Built on the first call, so the static initialisers below can use the groups whatever order
    // statics are made in.
    static const ErrorGroups groups{ErrorGroup("StaticAnalysis"), ErrorGroup("FancyDetector")};
    return groups;
}

const char *const myError0 = "my.company.error0";

// Registered while the program's statics are made, before main runs.
const VLatin1StringView myError1 =
    ErrorMessage::msg("my.company.error1", myErrors().warning(Dumper(u"Error number 1")));
const VLatin1StringView myError2 =
    ErrorMessage::msg("my.company.error2", myErrors().error(Dumper(u"Error number 2 on %1")));

} // namespace

void registerMyError()
{
    ErrorMessage::msg(myError0, myErrors().warning(Dumper(u"Error number 0")));
}

void TestErrorMessage::testError()
{
    // Has to come before the first load, since no static initialiser registers error0.
    registerMyError();

    const ErrorMessage err0 = ErrorMessage::load("my.company.error0");
    VCOMPARE(err0.errorId, VLatin1String(myError0));
    VCOMPARE(err0.message, dumperToString(u"Error number 0"));
    VCOMPARE(err0.level, ErrorLevel::Warning);

    // The length 17 counts the characters of "my.company.error1"; the same id is loaded again
    // below as a C string.
    const ErrorMessage err1 = ErrorMessage::load(VLatin1String("my.company.error1", 17));
    VCOMPARE(err1.errorId, myError1);
    VCOMPARE(err1.message, dumperToString(u"Error number 1"));
    VCOMPARE(err1.level, ErrorLevel::Warning);

    const ErrorMessage err1bis = ErrorMessage::load("my.company.error1");
    VCOMPARE(err1bis.errorId, myError1);
    VCOMPARE(err1bis.message, dumperToString(u"Error number 1"));
    VCOMPARE(err1bis.level, ErrorLevel::Warning);

    const ErrorMessage err2 = ErrorMessage::load(myError2, VLatin1String("extra info"));
    VCOMPARE(err2.errorId, myError2);
    VCOMPARE(err2.message, dumperToString(u"Error number 2 on extra info"));
    VCOMPARE(err2.level, ErrorLevel::Error);
}

} // namespace Dom
} // namespace VZelJS
