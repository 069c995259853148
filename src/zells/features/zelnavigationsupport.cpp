/*
 * Turns four kinds of editor request about a text position into protocol answers. In each process,
 * navigationItemAt first resolves the position to a DOM item or an error text, then a VZelLSUtils
 * function does the semantic search, and the locations found are converted to URIs and protocol
 * ranges. Definition and type definition share answerWithLocation and differ in the lookup
 * function they pass. References and rename keep their work in static functions that take an item,
 * so it can run without a request. A FileUris cache lives for one answer at most, so the code
 * model is what requests share here.
 */
#include "zells/features/zelnavigationsupport.h"

#include "lsp/vlanguageserverprotocol.h"

#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomtop.h"

#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vurl.h"

#include <map>
#include <optional>

using namespace Vyr::Literals;
using namespace VLspSpecification;
using VZelJS::Dom::DomEnvironment;
using VZelJS::Dom::DomItem;
using VZelJS::Dom::GoTo;

namespace {

// The item a navigation request works on, or why there is none.
struct NavigationTarget
{
    DomItem item;
    VString error;
};

// Each refusal fills error and leaves item empty, so callers test item, not error, to tell success
// from failure.
NavigationTarget navigationItemAt(ZelLsp::VZelCodeModel *codeModel,
                                  const TextDocumentPositionParams &params)
{
    NavigationTarget target;
    const ZelLsp::OpenDocument doc =
        codeModel->openDocumentByUrl(VZelLSUtils::lspUriToZelUrl(params.textDocument.uri));
    // This refers into the local doc, so doc has to stay in scope for as long as snapshot is used.
    const ZelLsp::OpenDocumentSnapshot &snapshot = doc.snapshot;
    // Both versions must be set before they are dereferenced, which the order of the tests
    // ensures. They must also be equal: with text version 8 and last valid parse 7 the request is
    // refused, because its line and character refer to text that the older parse does not
    // describe.
    if (!snapshot.docVersion || !snapshot.validDocVersion ||
        *snapshot.docVersion != *snapshot.validDocVersion) {
        target.error = u"Cannot proceed: current ZEL document is invalid! Fix all the errors in "
                       u"your ZEL code and try again."_s;
        return target;
    }
    const DomItem file = snapshot.validDoc.fileObject(GoTo::MostLikely);
    // References resolve to the latest parses.
    if (const auto env = file.environment().ownerAs<DomEnvironment>())
        env->clearReferenceCache();
    if (!file) {
        target.error = u"Could not find file %1 in project."_s.arg(snapshot.doc.toString());
        return target;
    }
    const VList<VZelLSUtils::ItemLocation> items =
        VZelLSUtils::itemsFromTextLocation(file, params.position.line, params.position.character);
    if (items.isEmpty()) {
        target.error = u"Could not find any items at given text location."_s;
        return target;
    }
    // The isEmpty() check above is what makes first() legal here.
    target.item = items.first().domItem;
    return target;
}

VByteArray localFileUri(const VString &fileName)
{
    return VUrl::fromLocalFile(fileName).toEncoded();
}

// The URI of the file asked for last, made again only for another file: the
// usages of a search come file by file.
class FileUris
{
public:
    const VByteArray &of(const VString &fileName)
    {
        // One entry is kept: files A, A, B need two conversions, while A, B, A need three. The
        // m_made test matters for an empty file name, which would otherwise equal the initial
        // m_fileName and get a URI that was never made.
        if (!m_made || fileName != m_fileName) {
            m_fileName = fileName;
            m_uri = localFileUri(fileName);
            m_made = true;
        }
        // The reference points at the member, so its contents change with the next call for
        // another file. Callers copy the bytes at once, into a Location or a map key.
        return m_uri;
    }

private:
    VString m_fileName;
    VByteArray m_uri;
    bool m_made = false;
};

Location lspLocationOf(const VZelLSUtils::Location &location, FileUris &uris)
{
    return Location{uris.of(location.filename()), VZelLSUtils::zelLocationToLspLocation(location)};
}

// For a single location a cache has nothing to reuse, so a temporary one serves just to share the
// conversion above.
Location lspLocationOf(const VZelLSUtils::Location &location)
{
    FileUris uris;
    return lspLocationOf(location, uris);
}

// Answers with the one location `lookup` finds for the item under the
// request's position, or with an empty list (after the debug message
// `missing`, when given).
template<class Request>
void answerWithLocation(ZelLsp::VZelCodeModel *codeModel, Request &request,
                        std::optional<VZelLSUtils::Location> (*lookup)(const DomItem &),
                        const char *missing)
{
    // The list is filled after the guard has been given it, so it is declared first: locals are
    // destroyed in reverse order, and the guard must go while the list still exists. Every return
    // path below relies on this.
    VList<Location> result;
    ResponseScopeGuard guard(result, request.response);
    const NavigationTarget target = navigationItemAt(codeModel, request.parameters);
    if (!target.item) {
        guard.setError(0, target.error);
        return;
    }
    // Finding nothing leaves the list empty and sets no error; the message goes to the debug log,
    // not to the client.
    if (const auto location = lookup(target.item))
        result.append(lspLocationOf(*location));
    else if (missing)
        vDebug() << missing;
}

} // namespace

// --- Definition.

ZelGoToDefinitionSupport::ZelGoToDefinitionSupport(ZelLsp::VZelCodeModel *codeModel)
    : VZelBaseModule(codeModel)
{}

ZelGoToDefinitionSupport::~ZelGoToDefinitionSupport() = default;

VString ZelGoToDefinitionSupport::name() const
{
    return u"ZelDefinitionSupport"_s;
}

void ZelGoToDefinitionSupport::registerHandlers(VLanguageServer *server,
                                                VLanguageServerProtocol *protocol)
{
    protocol->registerDefinitionRequestHandler(getRequestHandler());
    watchServer(server);
}

void ZelGoToDefinitionSupport::setupCapabilities(const InitializeParams &, InitializeResult &result)
{
    result.capabilities.definitionProvider = true;
}

void ZelGoToDefinitionSupport::process(std::unique_ptr<DefinitionRequest> &&request)
{
    // The null message means that a definition not found is not logged.
    answerWithLocation(codeModel, *request, &VZelLSUtils::findDefinitionOf, nullptr);
}

// --- Type definition.

ZelGoToTypeDefinitionSupport::ZelGoToTypeDefinitionSupport(ZelLsp::VZelCodeModel *codeModel)
    : VZelBaseModule(codeModel)
{}

ZelGoToTypeDefinitionSupport::~ZelGoToTypeDefinitionSupport() = default;

VString ZelGoToTypeDefinitionSupport::name() const
{
    return u"ZelNavigationSupport"_s;
}

void ZelGoToTypeDefinitionSupport::registerHandlers(VLanguageServer *server,
                                                    VLanguageServerProtocol *protocol)
{
    protocol->registerTypeDefinitionRequestHandler(getRequestHandler());
    watchServer(server);
}

void ZelGoToTypeDefinitionSupport::setupCapabilities(const InitializeParams &,
                                                     InitializeResult &result)
{
    result.capabilities.typeDefinitionProvider = true;
}

void ZelGoToTypeDefinitionSupport::process(std::unique_ptr<TypeDefinitionRequest> &&request)
{
    // Same path as for definitions, but a lookup without a result is logged with this text.
    answerWithLocation(codeModel, *request, &VZelLSUtils::findTypeDefinitionOf,
                       "Could not obtain the base from the item");
}

// --- References.

VZelFindUsagesSupport::VZelFindUsagesSupport(ZelLsp::VZelCodeModel *codeModel)
    : VZelBaseModule(codeModel)
{}

VZelFindUsagesSupport::~VZelFindUsagesSupport() = default;

VString VZelFindUsagesSupport::name() const
{
    return u"ZelFindUsagesSupport"_s;
}

void VZelFindUsagesSupport::registerHandlers(VLanguageServer *server,
                                             VLanguageServerProtocol *protocol)
{
    protocol->registerReferenceRequestHandler(getRequestHandler());
    watchServer(server);
}

void VZelFindUsagesSupport::setupCapabilities(const InitializeParams &, InitializeResult &result)
{
    result.capabilities.referencesProvider = true;
}

void VZelFindUsagesSupport::process(std::unique_ptr<ReferencesRequest> &&request)
{
    // Declared ahead of the guard for the same reason as in answerWithLocation: the guard must not
    // outlive the list assigned below.
    VList<Location> result;
    ResponseScopeGuard guard(result, request->response);
    const NavigationTarget target = navigationItemAt(codeModel, request->parameters);
    if (!target.item) {
        guard.setError(0, target.error);
        return;
    }
    result = referencesOf(target.item);
}

// Converts the usages one for one and in the order findUsagesOf gives them, so sorting and
// duplicates are decided there. One FileUris spans the loop, so a run of usages in one file
// encodes its URI once.
VList<Location> VZelFindUsagesSupport::referencesOf(const DomItem &item)
{
    const VZelLSUtils::Usages usages = VZelLSUtils::findUsagesOf(item);
    VList<Location> result;
    result.reserve(usages.usagesInFile().size());
    FileUris uris;
    for (const VZelLSUtils::Location &location : usages.usagesInFile())
        result.append(lspLocationOf(location, uris));
    return result;
}

// --- Rename.

VZelRenameSymbolSupport::VZelRenameSymbolSupport(ZelLsp::VZelCodeModel *codeModel)
    : VZelBaseModule(codeModel)
{}

VZelRenameSymbolSupport::~VZelRenameSymbolSupport() = default;

VString VZelRenameSymbolSupport::name() const
{
    return u"ZelRenameSymbolSupport"_s;
}

void VZelRenameSymbolSupport::registerHandlers(VLanguageServer *server,
                                               VLanguageServerProtocol *protocol)
{
    protocol->registerRenameRequestHandler(getRequestHandler());
    watchServer(server);
}

void VZelRenameSymbolSupport::setupCapabilities(const InitializeParams &, InitializeResult &result)
{
    result.capabilities.renameProvider = true;
}

void VZelRenameSymbolSupport::process(std::unique_ptr<RenameRequest> &&request)
{
    WorkspaceEdit result;
    // Set to an empty list up front, so that the member holds a value even when renameEdit fails
    // and leaves the edit untouched.
    result.documentChanges = VList<DocumentChange>();
    ResponseScopeGuard guard(result, request->response);
    const NavigationTarget target = navigationItemAt(codeModel, request->parameters);
    if (!target.item) {
        guard.setError(0, target.error);
        return;
    }
    // renameEdit writes into result only on success; an error carries its own code and message to
    // the guard.
    if (const auto error =
            renameEdit(target.item, VString::fromUtf8(request->parameters.newName), result))
        guard.setError(error->code, error->message);
}

std::optional<VZelLSUtils::RequestError> VZelRenameSymbolSupport::renameEdit(const DomItem &item,
                                                                             const VString &newName,
                                                                             WorkspaceEdit &result)
{
    // The resolved type is needed twice, by the name check and by the search for usages, so it is
    // computed once here and passed on. An item that does not resolve ends the rename before the
    // optional is dereferenced.
    const std::optional<VZelLSUtils::ExpressionType> resolved =
        VZelLSUtils::resolveExpressionType(item, VZelLSUtils::ResolveOwnerType);
    if (!resolved)
        return VZelLSUtils::RequestError{0, u"Cannot rename the requested object"_s};
    if (auto error = VZelLSUtils::checkNameForRename(item, newName, resolved))
        return error;
    return renameEditFor(item, newName, *resolved, result);
}

std::optional<VZelLSUtils::RequestError>
VZelRenameSymbolSupport::renameEditFor(const DomItem &item, const VString &newName,
                                       const VZelLSUtils::ExpressionType &resolved,
                                       WorkspaceEdit &result)
{
    // Gives both halves of the rename: text replacements inside files and new names for files.
    // result is assigned only at the very end, so the refusal below leaves the caller's edit as it
    // was.
    const VZelLSUtils::RenameUsages edits = VZelLSUtils::renameUsagesOf(item, newName, resolved);
    // A file renamed onto another would overwrite it when the client applies
    // the edit: refused before anything is sent.
    for (const VZelLSUtils::FileRename &rename : edits.renameInFilename()) {
        // A file whose name stays the same is skipped, since it exists and would otherwise block
        // its own rename.
        if (rename.newFilename != rename.oldFilename && VFileInfo::exists(rename.newFilename)) {
            return VZelLSUtils::RequestError{
                0, u"Cannot rename "_s + rename.oldFilename + u" to "_s + rename.newFilename +
                       u": the file "_s + rename.newFilename + u" already exists."_s};
        }
    }

    // The ordered map gathers the edits of each file into one entry, even if its edits do not
    // arrive together, and gives the document edits a stable order by URI bytes.
    std::map<VByteArray, VList<std::variant<TextEdit, AnnotatedTextEdit>>> byDocument;
    FileUris uris;
    // The edits of one name replace most places with one text: its bytes are
    // made once and shared.
    VString replacement;
    VByteArray replacementBytes;
    for (const VZelLSUtils::Edit &edit : edits.renameInFile()) {
        // The null test forces a conversion for the first edit, whose text could equal the still
        // empty replacement. After that, edits with the texts foo, foo, bar convert twice.
        if (replacementBytes.isNull() || edit.replacement != replacement) {
            replacement = edit.replacement;
            replacementBytes = replacement.toUtf8();
        }
        byDocument[uris.of(edit.location.filename())].append(
            TextEdit{VZelLSUtils::zelLocationToLspLocation(edit.location), replacementBytes});
    }
    VList<DocumentChange> changes;
    for (auto &[uri, textEdits] : byDocument) {
        TextDocumentEdit documentEdit;
        documentEdit.textDocument.uri = uri;
        // A null version ties the edits to no particular version of the document.
        documentEdit.textDocument.version = nullptr;
        // The map is not used after this loop, so its lists can be moved out; the key is const and
        // is copied.
        documentEdit.edits = std::move(textEdits);
        changes.append(std::move(documentEdit));
    }
    // Renames follow the text edits because a client applies documentChanges in order and the
    // edits address files by their present names. With the rename of A to B first, a later edit of
    // A would find no such file.
    for (const VZelLSUtils::FileRename &rename : edits.renameInFilename()) {
        RenameFile renameFile;
        renameFile.kind = "rename";
        renameFile.oldUri = localFileUri(rename.oldFilename);
        renameFile.newUri = localFileUri(rename.newFilename);
        changes.append(std::move(renameFile));
    }
    // Replaces whatever list the caller had set. With no usages and no file renames this is an
    // empty list, which still counts as success.
    result.documentChanges = std::move(changes);
    return std::nullopt;
}
