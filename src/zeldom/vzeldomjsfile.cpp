/*
 * Turns the text of a JavaScript file into a Dom item and writes that item back out. The
 * constructor does the parsing: the lexer reports legacy directives through a collector into the
 * item, the parser yields errors and a syntax tree, and tree and comments end up in one
 * ScriptExpression. iterateDirectSubpaths publishes that script as the field "expression", and
 * writeOut fetches it through the same field after it has written the directives.
 */
#include "zeldom/vzeldomexternalitems.h"

#include "zeldom/vzeldomcommentcollector.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldomscriptexpression.h"

#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsdirectives.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

namespace {

// Records the legacy directives the lexer reports in the file being built.
class LegacyDirectivesCollector : public Directives
{
public:
    explicit LegacyDirectivesCollector(JsFile &file) : m_file(file) {}

    void pragmaLibrary() override { m_file.setPragmaLibrary(); }
    void importFile(const VString &jsfile, const VString &qualifier, int, int) override
    {
        m_file.addFileImport(jsfile, qualifier);
    }
    void importModule(const VString &uri, const VString &version, const VString &qualifier, int,
                      int) override
    {
        m_file.addModuleImport(uri, version, qualifier);
    }

private:
    JsFile &m_file;
};

} // namespace

ErrorGroups JsFile::myParsingErrors()
{
    static const ErrorGroups groups{ErrorGroup("Dom"), ErrorGroup("JsFile"), ErrorGroup("Parsing")};
    return groups;
}

JsFile::JsFile(const VString &filePath, const VString &code, const VDateTime &lastDataUpdateAt,
               int derivedFrom)
    : ExternalOwningItem(filePath, lastDataUpdateAt, canonicalPathFor(kindValue, filePath),
                         derivedFrom, code),
      m_engine(std::make_shared<Engine>()), m_rootComponent(Path::fromField(u"rootComponent"))
{
    // The collector lives only as long as this constructor, while the engine lives on in m_engine.
    // So the engine gets it before parsing starts and lets go of it straight afterwards; otherwise
    // it would keep a dangling pointer.
    LegacyDirectivesCollector collector(*this);
    m_engine->setDirectives(&collector);
    Lexer lexer(m_engine.get());
    lexer.setCode(code, 1, false);
    Parser parser(m_engine.get());
    // The suffix decides both the grammar and the expression type below, in either letter case:
    // "a.MJS" is parsed as a module, "a.js" and every other name as a script.
    const bool isModule = filePath.endsWith(u".mjs"_s, Vyr::CaseInsensitive);
    const bool ok = isModule ? parser.parseModule() : parser.parseScript();
    m_engine->setDirectives(nullptr);
    // A failed parse does not end the construction: the item is marked as not valid but still
    // receives its errors, comments and script.
    setIsValid(ok);
    const Path path = canonicalPath();
    for (const DiagnosticMessage &d : parser.diagnosticMessages())
        addErrorLocal(myParsingErrors().errorMessage(d, path, filePath));
    auto comments = std::make_shared<AstComments>(m_engine);
    CommentCollector().collectComments(m_engine, parser.rootNode(), comments);
    m_script =
        std::make_shared<ScriptExpression>(m_engine->code(), m_engine, parser.rootNode(), comments,
                                           isModule ? ScriptExpression::ExpressionType::ESMCode
                                                    : ScriptExpression::ExpressionType::JSCode,
                                           SourceLocation(), 0);
}

// The copy shares the engine and the script with the original through their shared pointers. A
// member added to the class must be listed here as well, or copies start with its default value.
JsFile::JsFile(const JsFile &o)
    : ExternalOwningItem(o), m_engine(o.m_engine), m_pragmaLibrary(o.m_pragmaLibrary),
      m_imports(o.m_imports), m_script(o.m_script), m_rootComponent(o.m_rootComponent),
      m_fileLocationsTree(o.m_fileLocationsTree)
{}

// Leaves fileName unset. writeOutDirectives takes a non-empty uri as the mark of a module import,
// so an entry with an empty uri is written as a file import.
void JsFile::addModuleImport(const VString &uri, const VString &version, const VString &qualifier)
{
    LegacyImport i;
    i.uri = uri;
    i.version = version;
    i.asIdentifier = qualifier;
    m_imports.append(i);
}

void JsFile::addFileImport(const VString &jsfile, const VString &qualifier)
{
    LegacyImport i;
    i.fileName = jsfile;
    i.asIdentifier = qualifier;
    m_imports.append(i);
}

bool JsFile::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!ExternalOwningItem::iterateDirectSubpaths(self, visitor))
        return false;
    if (!self.dvItemField(visitor, u"fileLocationsTree", [this, &self]() {
            return self.subOwnerItem(PathEls::Field(u"fileLocationsTree"), m_fileLocationsTree);
        }))
        return false;
    if (m_script && !self.dvItemField(visitor, u"expression", [this, &self]() {
            return self.subOwnerItem(PathEls::Field(u"expression"), m_script);
        }))
        return false;
    // Published so that the type paths of a module's script exports, which
    // end in "rootComponent", lead here.
    return self.dvWrapField(visitor, u"rootComponent", m_rootComponent);
}

std::shared_ptr<OwningItem> JsFile::doCopy(const DomItem &self) const
{
    return makeCopy(self);
}

std::shared_ptr<JsFile> JsFile::makeCopy(const DomItem &) const
{
    return std::make_shared<JsFile>(*this);
}

void JsFile::writeOutDirectives(OutWriter &ow) const
{
    LineWriter &lw = ow.lineWriter;
    if (m_pragmaLibrary) {
        lw.write(u".pragma");
        lw.ensureSpace();
        lw.write(u"library");
        lw.ensureNewline();
    }
    for (const LegacyImport &i : m_imports) {
        lw.write(u".import");
        lw.ensureSpace();
        if (!i.uri.isEmpty()) {
            lw.write(i.uri);
            lw.ensureSpace();
            if (!i.version.isEmpty()) {
                lw.write(i.version);
                lw.ensureSpace();
            }
        } else {
            lw.write(u"\"");
            lw.write(i.fileName);
            lw.write(u"\"");
            lw.ensureSpace();
        }
        ow.writeRegion(AsTokenRegion);
        lw.ensureSpace();
        lw.write(i.asIdentifier);
        lw.ensureNewline();
    }
}

void JsFile::writeOut(const DomItem &self, OutWriter &ow) const
{
    writeOutDirectives(ow);
    ow.lineWriter.ensureNewline(2);
    const DomItem expression = self.field(u"expression");
    // Without a script the field is not published, and the output ends after the directives.
    if (expression) {
        ow.lineWriter.ensureNewline();
        expression.writeOut(ow);
    }
}

} // namespace Dom
} // namespace VZelJS
