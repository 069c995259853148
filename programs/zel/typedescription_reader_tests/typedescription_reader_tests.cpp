/*
 * Parses a type description from the test data and requires success with empty warning and error
 * texts. failOnWarning is called before the file is opened and read, so that a warning logged on
 * the way fails the test too.
 */
#include "typedescription_reader_tests.h"

#include "vyr/core/vfile.h"
#include "vyr/test/vtest.h"
#include "vyr/zelcompiler/vzeljstypedescriptionreader.h"

void typedescription_reader_tests::warningFreeZeltypes_data()
{
    VTest::addColumn<VString>("path");
    VTest::newRow("zeltypesFromVyrBrisk65") << VString("zeltypesFromVyrBrisk65.zeltypes");
}

void typedescription_reader_tests::warningFreeZeltypes()
{
    VFETCH(VString, path);
    VTest::failOnWarning();

    VFile file(testFile(path));
    VVERIFY(file.open(VIODevice::ReadOnly));

    VZelJSTypeDescriptionReader reader(path, VString::fromUtf8(file.readAll()));
    VList<VZelJS::ExportedScope> scopes;
    VStringList dependencies;
    VVERIFY(reader(&scopes, &dependencies));
    VCOMPARE(reader.warningMessage(), VString());
    VCOMPARE(reader.errorMessage(), VString());
}
