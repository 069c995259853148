// The compiler's logger: order of messages, levels and disabled categories,
// transactions, fix suggestions, and category levels from settings and the
// command line.

#include "vyr/core/vcommandlineparser.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vsettings.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelcompiler/vzeljslogger.h"

#include <fstream>

using namespace Vyr::StringLiterals;

namespace {

// Drives a `VZelJSLogger` through its public calls and checks which messages it keeps. `texts()`
// flattens messages to "message [id]" strings, so one list comparison covers text, category and
// order together, while `find()` looks up a category by name. The `_data` functions fill tables
// whose rows the slot of the same name fetches column by column. Every test works on loggers of
// its own, so no logger state passes from one test to another.
VStringList texts(const VList<VZelJS::LoggerMessage> &messages)
{
    VStringList result;
    for (const VZelJS::LoggerMessage &message : messages)
        result.append(message.message + u" [" + message.id + u"]");
    return result;
}

// The result points at the list's own element, not at a copy, so it is usable only as long as that
// list stays alive and unchanged. The first match wins; an unknown name gives null.
const VZelJS::LoggerCategory *find(const VList<VZelJS::LoggerCategory> &categories,
                                   const VString &name)
{
    for (const VZelJS::LoggerCategory &category : categories) {
        if (category.name == name)
            return &category;
    }
    return nullptr;
}

} // namespace

class TestVZelJSLogger : public VObject
{
    V_OBJECT(TestVZelJSLogger, VObject)

public:
    void defaultCategories_data();
    void defaultCategories();
    void orderAndLevels();
    void transactions();
    void fixSuggestionsAndPrinting();
    void updateLogLevels_data();
    void updateLogLevels();

    V_META_BEGIN
    V_SLOT(defaultCategories_data)
    V_SLOT(defaultCategories)
    V_SLOT(orderAndLevels)
    V_SLOT(transactions)
    V_SLOT(fixSuggestionsAndPrinting)
    V_SLOT(updateLogLevels_data)
    V_SLOT(updateLogLevels)
    V_META_END
};

void TestVZelJSLogger::defaultCategories_data()
{
    VTest::addColumn<VString>("name");
    VTest::addColumn<bool>("disabled");
    VTest::addColumn<int>("level");

    VTest::newRow("unqualified") << u"unqualified"_s << false << int(VtWarningMsg);
    // Being disabled and having a level are separate: this category starts switched off yet still
    // carries the warning level.
    VTest::newRow("compiler") << u"compiler"_s << true << int(VtWarningMsg);
    VTest::newRow("import") << u"import"_s << false << int(VtWarningMsg);
    VTest::newRow("syntax") << u"syntax"_s << false << int(VtWarningMsg);
    VTest::newRow("missing-property") << u"missing-property"_s << false << int(VtWarningMsg);
    VTest::newRow("signal-handler-parameters")
        << u"signal-handler-parameters"_s << false << int(VtWarningMsg);
}

void TestVZelJSLogger::defaultCategories()
{
    VFETCH(VString, name);
    VFETCH(bool, disabled);
    VFETCH(int, level);
    const VZelJS::LoggerCategory *category = find(VZelJSLogger::defaultCategories(), name);
    VVERIFY(category);
    VCOMPARE(category->isDisabled, disabled);
    VCOMPARE(int(category->level), level);
    VVERIFY(!category->settingsName.isEmpty());
    // The id made from a category has to carry the same name, since ids are what `log()` is called
    // with.
    VCOMPARE(category->id().name(), name);
}

void TestVZelJSLogger::orderAndLevels()
{
    VZelJSLogger logger;
    // Silencing does not stop messages from being kept; the comparisons below still read them
    // back.
    logger.setSilent(true);
    logger.setCategoryLevel(zelRequired, VtCriticalMsg);
    logger.setCategoryLevel(zelUnresolvedAlias, VtInfoMsg);

    // Logged first although its offset, 5, lies behind the 0 of the next message, so sorting by
    // location would swap the two.
    logger.log(u"second"_s, zelUnqualified, VZelJS::SourceLocation(5, 1, 2, 1));
    logger.log(u"first"_s, zelImport, VZelJS::SourceLocation(0, 1, 1, 1));
    logger.log(u"dropped"_s, zelCompiler, VZelJS::SourceLocation()); // disabled by default
    VVERIFY(logger.hasWarnings());
    VVERIFY(!logger.hasErrors());
    // An info message must leave `hasErrors()` false; only the critical one after it turns the
    // answer to true.
    logger.log(u"info"_s, zelUnresolvedAlias, VZelJS::SourceLocation());
    VVERIFY(!logger.hasErrors());
    logger.log(u"error"_s, zelRequired, VZelJS::SourceLocation());
    VVERIFY(logger.hasErrors());

    // Logging order, not location order.
    VCOMPARE(texts(logger.messages()),
             VStringList({u"second [unqualified]"_s, u"first [import]"_s,
                          u"info [unresolved-alias]"_s, u"error [required]"_s}));
    // The three filtered lists split the four messages by level, two warnings, one info and one
    // error, and the warnings keep their logging order.
    VCOMPARE(texts(logger.warnings()),
             VStringList({u"second [unqualified]"_s, u"first [import]"_s}));
    VCOMPARE(texts(logger.infos()), VStringList({u"info [unresolved-alias]"_s}));
    VCOMPARE(texts(logger.errors()), VStringList({u"error [required]"_s}));

    // Switching a category on and off.
    logger.setCategoryDisabled(zelCompiler, false);
    // Enabling acts on later calls only: the compiler message dropped earlier does not come back,
    // as the final count shows.
    logger.log(u"compiled"_s, zelCompiler, VZelJS::SourceLocation());
    // Disabling does not remove what is already kept, so "first [import]" still counts at the end.
    logger.setCategoryDisabled(zelImport, true);
    logger.log(u"not kept"_s, zelImport, VZelJS::SourceLocation());
    VCOMPARE(texts(logger.messages()).last(), VString("compiled [compiler]"));

    // A category disabled on one line.
    logger.disableCategoryOnLine(zelUnqualified, 7);
    logger.log(u"on line 7"_s, zelUnqualified, VZelJS::SourceLocation(40, 1, 7, 3));
    logger.log(u"counted as line 7"_s, zelUnqualified, VZelJS::SourceLocation(50, 1, 8, 1), true,
               true, std::nullopt, VString(), 7);
    logger.log(u"on line 8"_s, zelUnqualified, VZelJS::SourceLocation(50, 1, 8, 1));
    VCOMPARE(texts(logger.messages()).last(), VString("on line 8 [unqualified]"));
    VCOMPARE(logger.messages().size(), vsizetype(6));
}

void TestVZelJSLogger::transactions()
{
    VZelJSLogger logger;
    logger.setSilent(true);
    logger.log(u"before"_s, zelSyntax, VZelJS::SourceLocation());

    logger.startTransaction();
    VVERIFY(logger.isInTransaction());
    logger.log(u"dropped"_s, zelSyntax, VZelJS::SourceLocation());
    // A message logged inside a transaction is held back, so only "before" is visible until the
    // transaction ends.
    VCOMPARE(logger.messages().size(), vsizetype(1));
    logger.rollback();
    VVERIFY(!logger.isInTransaction());
    VCOMPARE(texts(logger.messages()), VStringList({u"before [syntax]"_s}));

    logger.startTransaction();
    logger.log(u"kept 1"_s, zelSyntax, VZelJS::SourceLocation());
    logger.log(u"kept 2"_s, zelRequired, VZelJS::SourceLocation());
    VCOMPARE(logger.messages().size(), vsizetype(1));
    logger.commit();
    // Committing appends the held messages after the earlier ones, in the order they were logged.
    VCOMPARE(texts(logger.messages()),
             VStringList({u"before [syntax]"_s, u"kept 1 [syntax]"_s, u"kept 2 [required]"_s}));
    // Nothing left to commit twice.
    logger.commit();
    VCOMPARE(logger.messages().size(), vsizetype(3));
}

void TestVZelJSLogger::fixSuggestionsAndPrinting()
{
    // Locations past the end of the code, at its very start, and without code
    // at all: printing never reads outside the text.
    struct Case
    {
        VString code;
        VZelJS::SourceLocation location;
    };
    const Case cases[] = {
        {VString(), VZelJS::SourceLocation(0, 0, 1, 1)},
        {u"abc"_s, VZelJS::SourceLocation(2, 40, 1, 3)},
        {u"abc\r\ndef"_s, VZelJS::SourceLocation(0, 0, 9, 90)},
        {u"a\nb\n"_s, VZelJS::SourceLocation(4, 1, 3, 1)},
        {u"x"_s, VZelJS::SourceLocation(0, 1, 1, 500)},
    };
    for (const Case &c : cases) {
        // A new logger for each case keeps the count below at one. It is not silenced, so that the
        // printing path is exercised too.
        VZelJSLogger logger;
        logger.setFilePath(u"test.zel"_s);
        logger.setCode(c.code);
        VZelJSFixSuggestion fix(u"Purely informative"_s, c.location, u"replacement"_s);
        // Differs from the logger's own file path, which must not replace it when the message is
        // stored.
        fix.setFilename(u"other.zel"_s);
        fix.setAutoApplicable(true);
        fix.setHint(u"Just a hint"_s);
        logger.log(u"Test"_s, zelSyntax, c.location, true, true, fix);
        VCOMPARE(logger.messages().size(), vsizetype(1));
        const VZelJS::LoggerMessage &message = logger.messages().first();
        VVERIFY(message.fixSuggestion.has_value());
        VCOMPARE(message.fixSuggestion->description(), VString("Purely informative"));
        VCOMPARE(message.fixSuggestion->replacement(), VString("replacement"));
        VCOMPARE(message.fixSuggestion->filename(), VString("other.zel"));
        VCOMPARE(message.fixSuggestion->hint(), VString("Just a hint"));
        VVERIFY(message.fixSuggestion->isAutoApplicable());
        VCOMPARE(message.fixSuggestion->location(), c.location);
        // The location is stored as given, even where it lies outside the code.
        VCOMPARE(message.loc, c.location);
    }
}

void TestVZelJSLogger::updateLogLevels_data()
{
    VTest::addColumn<VString>("fileValue");   // of "UnqualifiedAccess"; empty: not in the file
    VTest::addColumn<VString>("optionValue"); // given on the command line; empty: not given
    VTest::addColumn<bool>("disabled");
    VTest::addColumn<int>("level");

    VTest::newRow("untouched") << VString() << VString() << false << int(VtWarningMsg);
    // Disabling leaves the level at warning.
    VTest::newRow("disable") << u"disable"_s << VString() << true << int(VtWarningMsg);
    VTest::newRow("info") << u"info"_s << VString() << false << int(VtInfoMsg);
    VTest::newRow("error") << u"error"_s << VString() << false << int(VtCriticalMsg);
    // An unrecognized value changes neither the level nor the disabled flag.
    VTest::newRow("unknown value") << u"loud"_s << VString() << false << int(VtWarningMsg);
    // The option also undoes the file's "disable": the category ends up enabled, at the critical
    // level.
    VTest::newRow("option beats file") << u"disable"_s << u"error"_s << false << int(VtCriticalMsg);
    // An unrecognized option does not reset to the default; the file's "info" still applies.
    VTest::newRow("bad option, file holds") << u"info"_s << u"loud"_s << false << int(VtInfoMsg);
}

void TestVZelJSLogger::updateLogLevels()
{
    VFETCH(VString, fileValue);
    VFETCH(VString, optionValue);
    VFETCH(bool, disabled);
    VFETCH(int, level);

    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString path = dir.path() + u"/.zellint.ini";
    {
        // The stream lives in its own block so that it is flushed and closed before `VSettings`
        // reads the file.
        std::ofstream out(path.toStdString());
        // Written for every row, so even "untouched" shows that the file was read: the compiler
        // category is off by default.
        out << "[General]\nCompilerWarnings=warning\n";
        if (!fileValue.isEmpty())
            out << "UnqualifiedAccess=" << fileValue.toStdString() << "\n";
    }
    VSettings settings(path);

    VCommandLineParser parser;
    parser.addOption(VCommandLineOption(u"UnqualifiedAccess"_s, u"level"_s, u"level"_s));
    VStringList arguments{u"zellint"_s};
    if (!optionValue.isEmpty())
        arguments << u"--UnqualifiedAccess"_s << optionValue;
    // Parsing succeeds for "loud" as well; judging the value is left to `updateLogLevels()`.
    VVERIFY(parser.parse(arguments));

    // A local list, because `updateLogLevels()` changes the categories in place.
    VList<VZelJS::LoggerCategory> categories = VZelJSLogger::defaultCategories();
    VZelJS::LoggingUtils::updateLogLevels(categories, settings, &parser);
    const VZelJS::LoggerCategory *unqualified = find(categories, u"unqualified"_s);
    VCOMPARE(unqualified->isDisabled, disabled);
    VCOMPARE(int(unqualified->level), level);
    // The file switches the compiler category on.
    VVERIFY(!find(categories, u"compiler"_s)->isDisabled);

    // The logger follows the categories it is given.
    VZelJSLogger logger;
    logger.setSilent(true);
    logger.setCategories(categories);
    logger.log(u"x"_s, zelUnqualified, VZelJS::SourceLocation());
    // Only the disabled flag decides whether the message is kept; at info, warning or critical
    // level it counts as one.
    VCOMPARE(logger.messages().size(), vsizetype(disabled ? 0 : 1));
}

VTEST_MAIN(TestVZelJSLogger)
