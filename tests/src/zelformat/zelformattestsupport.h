#pragma once

// What the formatting tests share: the line-writer options of a zelformat
// command line and a source file read as the program reads it.

#include "../zeldom/zeldomrepositoryfiles.h"

#include "zells/settings/vzelformatoptions.h"

#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ZelFormatTest {

// The line-writer options of a zelformat command line (without documents).
inline VZelJS::Dom::LineWriterOptions optionsFor(const VStringList &arguments)
{
    using namespace Vyr::Literals;
    // The command line needs a document that exists: this header.
    const VString document = VString::fromUtf8(VYR_TEST_SOURCE_DIR "/zelformattestsupport.h");
    const VZelFormatOptions parsed = VZelFormatOptions::buildCommandLineOptions(
        VStringList{u"zelformat"_s} + arguments + VStringList{document});
    if (!parsed.errors().isEmpty())
        VTest::vFail(parsed.errors().join(u"\n"_s).toUtf8().constData(), __FILE__, __LINE__);
    return parsed.lineWriterOptions();
}

using ZelDomTest::readSource;

} // namespace ZelFormatTest
