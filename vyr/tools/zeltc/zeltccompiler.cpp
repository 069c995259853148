#include "zeltccompiler.h"

#include "zeltcchecks.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vregularfile.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelcompiler/vzeljsimportvisitor.h"
#include "vyr/zelcompiler/vzeljslogger.h"
#include "vyr/zelcompiler/vzeljsresourcefilemapper.h"
#include "vyr/zelcompiler/vzeljstyperesolver.h"

#include <filesystem>
#include <fstream>

using namespace Vyr::StringLiterals;

namespace {

const VString zelResourcePrefix = u"/vyr/zel/"_s;

// A file named on the command line or by a resource file: read by the
// bounded rule; `why` tells what failed (": Not a regular file").
bool readText(const VString &path, VString *text, VString *why)
{
    VRegularFile::Failure failure;
    if (VRegularFile::readText(path, text, &failure))
        return true;
    *why = u": "_s + failure.text;
    return false;
}

// The import roots the resources give: for "/vyr/zel/A/B/zeldir" read from
// "<root>/A/B/zeldir" (the build copy, else the source), "<root>".
VStringList moduleRoots(const VZelJSResourceFileMapper &mapper)
{
    VStringList roots;
    for (const auto &entry : mapper.entries()) {
        if (!entry.resourcePath.startsWith(zelResourcePrefix) ||
            !entry.resourcePath.endsWith(u"/zeldir"_s))
            continue;
        const VString relative = entry.resourcePath.mid(zelResourcePrefix.size());
        const VString file = entry.buildPath.isEmpty() ? entry.filePath : entry.buildPath;
        if (!file.endsWith(u'/' + relative))
            continue;
        const VString root = file.left(file.size() - relative.size() - 1);
        if (!roots.contains(root))
            roots << root;
    }
    return roots;
}

bool writeAtomically(const VString &path, const std::string &text, std::string *temporary)
{
    *temporary = path.toStdString() + ".zeltc-part";
    std::ofstream out(*temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::error_code ignored;
        std::filesystem::remove(*temporary, ignored);
        return false;
    }
    return true;
}

} // namespace

bool ZeltcCompiler::isSuitedFileName(const VString &fileName)
{
    if (!fileName.endsWith(u".zel"_s))
        return false;
    const VString name = fileName.left(fileName.size() - 4);
    if (name.isEmpty())
        return false;
    for (vsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!(letter || (digit && i > 0)))
            return false;
    }
    return true;
}

void ZeltcCompiler::error(const VString &file, int line, int column, const VString &text,
                          const VString &category)
{
    ++m_count;
    const VString where =
        line > 0 ? VString::number(line) + u':' + VString::number(column) + u':' : VString(u":"_s);
    const VString message =
        u"Error: "_s + file + u':' + where + u' ' + text + u" ["_s + category + u']';
    std::fprintf(m_errors, "%s\n", message.toLocal8Bit().constData());
}

// A resource-collection file: readable, and each entry a resource path
// starting with "/" and at least a source file, separated by tabs.
bool ZeltcCompiler::checkResourceFile(const VString &path)
{
    VString text;
    VString why;
    if (!readText(path, &text, &why)) {
        error(path, 0, 0, u"Cannot read the resource file"_s + why, u"compiler"_s);
        return false;
    }
    const VStringList lines = text.split(u'\n');
    bool ok = true;
    for (vsizetype i = 0; i < lines.size(); ++i) {
        VString line = lines.at(i);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const VStringList fields = line.split(u'\t');
        if (fields.size() < 2 || fields.size() > 3 || !fields.at(0).startsWith(u'/') ||
            fields.at(1).isEmpty()) {
            error(path, int(i + 1), 1,
                  u"Malformed resource entry: expected \"<resource path> TAB <source file> "
                  "[TAB <build copy>]\""_s,
                  u"compiler"_s);
            ok = false;
        }
    }
    return ok;
}

int ZeltcCompiler::run(const ZeltcOptions &options)
{
    const VString document = options.document;
    const VString fileName = VFileInfo(document).fileName();
    if (!isSuitedFileName(fileName)) {
        error(document, 0, 0,
              u"The given ZEL filename is unsuited for type compilation: the name must consist of "
              "letters, digits and underscores, starting with a letter or an underscore and "
              "ending in '.zel'!"_s,
              u"compiler"_s);
        return 1;
    }
    for (const VString &resourceFile : options.resourceFiles)
        checkResourceFile(resourceFile);
    if (m_count)
        return 1;

    VString code;
    VString why;
    if (!readText(document, &code, &why)) {
        error(document, 0, 0, u"Cannot read the document"_s + why, u"compiler"_s);
        return 1;
    }
    VZelJS::Engine engine;
    VZelJS::Lexer lexer(&engine);
    lexer.setCode(code, 1, true);
    VZelJS::Parser parser(&engine);
    if (!parser.parse() || !parser.ast()) {
        for (const VZelJS::DiagnosticMessage &message : parser.diagnosticMessages()) {
            if (message.isError())
                error(document, int(message.loc.startLine), int(message.loc.startColumn),
                      message.message, u"syntax"_s);
        }
        if (!m_count)
            error(document, 0, 0, u"The document could not be parsed"_s, u"syntax"_s);
        return 1;
    }

    VZelJSResourceFileMapper mapper(options.resourceFiles);
    VStringList importPaths{VLibraryInfo::path(VLibraryInfo::ZelImportsPath)};
    for (const VString &root : moduleRoots(mapper)) {
        if (!importPaths.contains(root))
            importPaths << root;
    }
    auto importer = std::make_shared<VZelJSImporter>(importPaths, &mapper);
    VZelJSLogger logger;
    logger.setSilent(true);
    logger.setFilePath(document);
    logger.setCode(code);
    auto target = VZelJSScope::create();
    target->setFilePath(VDir::cleanPath(VFileInfo(document).absoluteFilePath()));
    target->setOwnModuleName(options.moduleName);
    VZelJSImportVisitor visitor(
        target, importer.get(), &logger,
        VZelJSImportVisitor::implicitImportDirectory(target->filePath(), &mapper));
    VZelJSTypeResolver resolver(importer.get());
    resolver.init(&visitor, parser.ast());

    for (const VZelJS::LoggerMessage &message : logger.messages())
        error(document, int(message.loc.startLine), int(message.loc.startColumn), message.message,
              message.id);

    ZeltcChecks checks(&resolver, importer.get(), options.moduleName, visitor.result());
    checks.run(parser.ast());
    for (const ZeltcDiagnostic &diagnostic : checks.diagnostics())
        error(document, int(diagnostic.location.startLine), int(diagnostic.location.startColumn),
              diagnostic.text, diagnostic.category);
    if (m_count)
        return 1;

    const VZelJSScope::ConstPtr base = visitor.result()->baseType();
    const VString baseClass =
        base && !base->internalName().isEmpty() ? base->internalName() : u"VObject"_s;
    const VString className = fileName.left(fileName.indexOf(u'.'));
    // The header of a native base, as its type description names it.
    const VString baseHeader = base && !base->isComposite() && base->filePath().endsWith(u".h"_s)
                                   ? base->filePath()
                                   : VString();
    return writeOutputs(options, className, baseClass, baseHeader) ? 0 : 1;
}

bool ZeltcCompiler::writeOutputs(const ZeltcOptions &options, const VString &className,
                                 const VString &baseClass, const VString &baseHeader)
{
    const VString source = VFileInfo(options.document).fileName();
    VString header = u"// Made by zeltc from "_s + source + u": do not edit.\n#pragma once\n\n"_s;
    if (!options.exportInclude.isEmpty())
        header += u"#include \""_s + options.exportInclude + u"\"\n"_s;
    if (!baseHeader.isEmpty())
        header += u"#include \""_s + baseHeader + u"\"\n"_s;
    header += u"\nclass "_s +
              (options.exportMacro.isEmpty() ? VString() : options.exportMacro + u' ') + className +
              u" : public "_s + baseClass + u"\n{\npublic:\n    explicit "_s + className +
              u"(VObject *parent = nullptr);\n    ~"_s + className + u"() override;\n};\n"_s;
    const VString headerName =
        options.header.isEmpty() ? className + u".h"_s : VFileInfo(options.header).fileName();
    const VString implementation =
        u"// Made by zeltc from "_s + source + u": do not edit.\n#include \""_s + headerName +
        u"\"\n\n"_s + className + u"::"_s + className + u"(VObject *parent) : "_s + baseClass +
        u"(parent) { }\n\n"_s + className + u"::~"_s + className + u"() = default;\n"_s;

    // Both files are made aside first; only when both could be written do
    // they replace their targets.
    struct Output
    {
        VString path;
        VString text;
        std::string temporary;
    };
    std::vector<Output> outputs;
    if (!options.header.isEmpty())
        outputs.push_back({options.header, header, {}});
    if (!options.implementation.isEmpty())
        outputs.push_back({options.implementation, implementation, {}});
    bool ok = true;
    for (Output &output : outputs) {
        if (!writeAtomically(output.path, output.text.toStdString(), &output.temporary)) {
            error(output.path, 0, 0, u"Cannot write the file"_s, u"compiler"_s);
            ok = false;
            break;
        }
    }
    for (Output &output : outputs) {
        if (output.temporary.empty())
            continue;
        std::error_code code;
        if (ok) {
            std::filesystem::rename(output.temporary, output.path.toStdString(), code);
            if (code) {
                error(output.path, 0, 0, u"Cannot write the file"_s, u"compiler"_s);
                ok = false;
            }
        }
        std::filesystem::remove(output.temporary, code);
    }
    return ok;
}
