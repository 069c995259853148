#pragma once

// The basic protocol records that the others hold as members: positions,
// ranges, locations, document identifiers and items, the text-document
// position parameters, progress tokens, text edits, document and file
// changes, workspace edits, markup content and the error record.
//
// Every record lists its members once, in order and under their JSON keys, in
// its member template `walk`; the same list drives the typed JSON reader and
// the builder (jsonrpc/vtypedjson.h). The walks are compiled once, in the .cpp
// files of this library, for VTypedJson::Reader and VTypedJson::JsonBuilder.
//
// Member kinds: text is UTF-8 in a VByteArray; std::optional members are left
// out when empty and read as empty from a missing or null member; VList
// members read any value that is not an array as an empty list; std::variant
// members are written as the alternative they hold and read by trying their
// alternatives in declared order; VJsonValue and VJsonObject members are
// passed through unchanged.
//
// Where the JSON value's shape names the alternative of a variant
// (typedJsonVariantChoice, found by the reader), that alternative is read
// instead of the trial: a JSON null read into a variant with a null
// alternative is null (not an empty list or an empty record), and the few
// variants whose declared order would otherwise lose data have their own
// choice beside their records. A value of that shape that does not read as the
// alternative is reported, not read as another alternative.

#include "lsp/vlspenums.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vlist.h"

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace VLspSpecification {

// A work-done or partial-result token, and the identifier of a request: a
// number or a text, the number tried first.
using ProgressToken = std::variant<int, VByteArray>;

// Zero-based; signed, so a negative line or character reads and writes as is.
struct Position
{
    int line = 0;
    int character = 0;
    template<class W> void walk(W &w);
    friend bool operator==(const Position &, const Position &) = default;
};

struct Range
{
    Position start;
    Position end;
    template<class W> void walk(W &w);
    friend bool operator==(const Range &, const Range &) = default;
};

struct Location
{
    VByteArray uri;
    Range range;
    template<class W> void walk(W &w);
    friend bool operator==(const Location &, const Location &) = default;
};

struct LocationLink
{
    std::optional<Range> originSelectionRange;
    VByteArray targetUri;
    Range targetRange;
    Range targetSelectionRange;
    template<class W> void walk(W &w);
};

struct TextDocumentIdentifier
{
    VByteArray uri;
    template<class W> void walk(W &w);
};

struct VersionedTextDocumentIdentifier
{
    VByteArray uri;
    int version = 0;
    template<class W> void walk(W &w);
};

// "version" is always written: a number, or null.
struct OptionalVersionedTextDocumentIdentifier
{
    VByteArray uri;
    std::variant<int, std::nullptr_t> version = nullptr;
    template<class W> void walk(W &w);
};

struct TextDocumentItem
{
    VByteArray uri;
    VByteArray languageId;
    int version = 0;
    VByteArray text;
    template<class W> void walk(W &w);
};

// The leading members of every position-based parameter record, which holds
// it as its base and walks it first.
struct TextDocumentPositionParams
{
    TextDocumentIdentifier textDocument;
    Position position;
    template<class W> void walk(W &w);
};

struct TextEdit
{
    Range range;
    VByteArray newText;
    template<class W> void walk(W &w);
};

struct AnnotatedTextEdit
{
    Range range;
    VByteArray newText;
    VByteArray annotationId;
    template<class W> void walk(W &w);
};

struct InsertReplaceEdit
{
    VByteArray newText;
    Range insert;
    Range replace;
    template<class W> void walk(W &w);
};

struct TextDocumentEdit
{
    OptionalVersionedTextDocumentIdentifier textDocument;
    VList<std::variant<TextEdit, AnnotatedTextEdit>> edits;
    template<class W> void walk(W &w);
};

struct CreateFileOptions
{
    std::optional<bool> overwrite;
    std::optional<bool> ignoreIfExists;
    template<class W> void walk(W &w);
};

struct RenameFileOptions
{
    std::optional<bool> overwrite;
    std::optional<bool> ignoreIfExists;
    template<class W> void walk(W &w);
};

struct DeleteFileOptions
{
    std::optional<bool> recursive;
    std::optional<bool> ignoreIfNotExists;
    template<class W> void walk(W &w);
};

// "kind" of the three file operations is plain text, written as stored
// ("create", "rename", "delete" by the protocol).
struct CreateFile
{
    VByteArray kind;
    VByteArray uri;
    std::optional<CreateFileOptions> options;
    std::optional<VByteArray> annotationId;
    template<class W> void walk(W &w);
};

struct RenameFile
{
    VByteArray kind;
    VByteArray oldUri;
    VByteArray newUri;
    std::optional<RenameFileOptions> options;
    std::optional<VByteArray> annotationId;
    template<class W> void walk(W &w);
};

struct DeleteFile
{
    VByteArray kind;
    VByteArray uri;
    std::optional<DeleteFileOptions> options;
    std::optional<VByteArray> annotationId;
    template<class W> void walk(W &w);
};

using DocumentChange = std::variant<TextDocumentEdit, CreateFile, RenameFile, DeleteFile>;

// "changes" (URI to text edits) and "changeAnnotations" are passed through.
struct WorkspaceEdit
{
    std::optional<VJsonObject> changes;
    std::optional<VList<DocumentChange>> documentChanges;
    std::optional<VJsonObject> changeAnnotations;
    template<class W> void walk(W &w);
};

struct ApplyWorkspaceEditParams
{
    std::optional<VByteArray> label;
    WorkspaceEdit edit;
    template<class W> void walk(W &w);
};

struct ApplyWorkspaceEditResponse
{
    bool applied = false;
    std::optional<VByteArray> failureReason;
    std::optional<int> failedChange;
    template<class W> void walk(W &w);
};

// "kind" is written as "plaintext" or "markdown".
struct MarkupContent
{
    MarkupKind kind = MarkupKind::PlainText;
    VByteArray value;
    template<class W> void walk(W &w);
};

// The error of an answer: code, UTF-8 message and optional data.
struct ResponseError
{
    int code = 0;
    VByteArray message;
    std::optional<VJsonValue> data;
    template<class W> void walk(W &w);
};

// ---- shape choices of variants (see vtypedjsonreader.h) ----

namespace Private {
template<class... Ts> constexpr int nullAlternative()
{
    int index = 0;
    int found = -1;
    ((found = (found < 0 && std::is_same_v<Ts, std::nullptr_t>) ? index : found, ++index), ...);
    return found;
}
} // namespace Private

// Any variant of protocol types: a JSON null is the null alternative, where
// there is one.
template<class... Ts>
int typedJsonVariantChoice(const std::variant<Ts...> &, const VJsonValue &current)
{
    constexpr int null = Private::nullAlternative<Ts...>();
    if constexpr (null >= 0)
        return current.isNull() ? null : -1;
    else
        return -1;
}

// An edit with "annotationId" is an AnnotatedTextEdit.
int typedJsonVariantChoice(const std::variant<TextEdit, AnnotatedTextEdit> &,
                           const VJsonValue &current);
// A document change is chosen by its "kind": "create", "rename" or "delete".
int typedJsonVariantChoice(const DocumentChange &, const VJsonValue &current);

} // namespace VLspSpecification
