/*
 * Sends one suggestion through the logger with empty code and an empty replacement text, and
 * passes if the calls return.
 */
#include "tst_vzeljslogger.h"

#include "vyr/test/vtest.h"
#include "vyr/zelcompiler/vzeljslogger.h"

void TestVZelJSLogger::printFix()
{
    VZelJSLogger logger;
    logger.setFilePath(VString("test.zel"));
    logger.setCode(VString());

    const VZelJS::SourceLocation location(0, 0, 1, 1);
    VZelJSFixSuggestion suggestion(VString("Purely informative"), location, VString());
    suggestion.setFilename(VString("test.zel"));
    suggestion.setAutoApplicable(false);
    suggestion.setHint(VString("Just a hint"));

    logger.startTransaction();
    logger.log(VString("Test"), zelSyntax, location, false, false, suggestion, VString(),
               std::nullopt);
    logger.rollback();

    // Getting here is the test: logging the suggestion completed.
    VVERIFY(true);
}
