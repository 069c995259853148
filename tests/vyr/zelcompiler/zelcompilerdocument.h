#pragma once

// A document built the way the DOM and the tools build one: parsed, walked by
// an import visitor over the installed modules, its tables handed to a type
// resolver. The logger stays silent; its messages are kept for the tests.

#include "vyr/core/vstringlist.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelcompiler/vzeljsimportvisitor.h"
#include "vyr/zelcompiler/vzeljslogger.h"
#include "vyr/zelcompiler/vzeljstyperesolver.h"

#include <memory>

struct BuiltDocument
{
    VZelJSLogger logger;
    std::unique_ptr<VZelJSImportVisitor> visitor;
    std::unique_ptr<VZelJSTypeResolver> resolver;
    VStringList parseErrors;

    VZelJSScope::Ptr root() const { return visitor ? visitor->result() : nullptr; }
    VStringList messages() const
    {
        VStringList texts;
        for (const auto &message : logger.messages())
            texts << message.message;
        return texts;
    }
};

// Builds `code` as the document `path` (only its folder is read: the types
// beside it). The importer is not owned.
inline std::unique_ptr<BuiltDocument> buildDocument(VZelJSImporter *importer, const VString &code,
                                                    const VString &path)
{
    auto built = std::make_unique<BuiltDocument>();
    built->logger.setFilePath(path);
    built->logger.setCode(code);
    built->logger.setSilent(true);
    VZelJS::Engine engine;
    VZelJS::Lexer lexer(&engine);
    lexer.setCode(code, 1, true);
    VZelJS::Parser parser(&engine);
    parser.parse();
    for (const auto &message : parser.diagnosticMessages())
        built->parseErrors << message.message;
    auto target = VZelJSScope::create();
    target->setOwnModuleName(VString(u"HelloModule"));
    built->visitor = std::make_unique<VZelJSImportVisitor>(
        target, importer, &built->logger,
        VZelJSImportVisitor::implicitImportDirectory(path, nullptr));
    built->resolver = std::make_unique<VZelJSTypeResolver>(importer);
    built->resolver->init(built->visitor.get(), parser.ast());
    return built;
}
