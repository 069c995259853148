// The universe's loading pipeline: reuse of what is stored (by modification
// time, then by text), reading, building the file item and storing it as
// the current (and when valid the valid) version of its file.

#include "zeldom/vzeldomtop.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilereading.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldomzeltypesreader.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlogging.h"

#include <mutex>

using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

namespace {

// These are the kinds that load() has a case for. The two lists must stay in step: a kind accepted
// here without a case there would be read from disk and then end in an empty outcome with no
// error.
bool isUniverseFileKind(DomType kind)
{
    switch (kind) {
    case DomType::ZelDirectory:
    case DomType::ZeldirFile:
    case DomType::JsFile:
    case DomType::ZelFile:
    case DomType::ZeltypesFile:
        return true;
    default:
        return false;
    }
}

// The message of every error stored on the file, one per line. Only what is
// stored is read: reading the errors through the item would fill a document
// under semantic analysis, and filling one that was just parsed loads its
// folder before this parse is recorded, which parses the document again.
VString collectedErrors(const ExternalOwningItem &file, const DomItem &fileItem)
{
    VString res;
    file.iterateErrors(fileItem, [&res](const DomItem &, const ErrorMessage &m) {
        res += m.toString();
        res += u'\n';
        return true;
    });
    return res;
}

} // namespace

// Works in two steps. preload() either finishes the request itself, with a stored item or a failed
// read, or hands back the text to build from, and load() then parses and stores that text. The
// variant tells the two apart, so the std::get below is reached when it holds content.
DomUniverse::LoadOutcome DomUniverse::loadFile(const FileToLoad &file, DomType kind,
                                               DomCreationOption creationOption)
{
    // shared_from_this() needs the universe to be owned by a std::shared_ptr already; on a plain
    // object it throws std::bad_weak_ptr.
    const DomItem univ(shared_from_this());
    if (isUniverseFileKind(kind)) {
        PreloadOutcome pre = preload(univ, file, kind);
        if (LoadOutcome *done = std::get_if<LoadOutcome>(&pre))
            return *done;
        return load(std::get<ContentWithDate>(pre), file, kind, creationOption);
    }
    ErrorMessage msg = myErrors().error(
        VString(u"Ignoring request to load file %1 of unexpected type %2, calling callback "
                u"immediately"_s)
            .arg(file.canonicalPath(), domTypeToString(kind)));
    // Handled before the move: afterwards msg is in a moved-from state and has nothing dependable
    // left to report.
    msg.handle();
    univ.addError(std::move(msg));
    return LoadOutcome();
}

// Checks run from cheap to costly: modification time, then reading, then comparing text. Contents
// given in memory skip the time check and the read, since the file on disk says nothing about
// them, but they still go through the text comparison. A failed read leaves the stored record as
// it was.
DomUniverse::PreloadOutcome DomUniverse::preload(const DomItem &univ, const FileToLoad &file,
                                                 DomType kind) const
{
    const VString path = file.canonicalPath();
    ContentWithDate content;
    if (const std::optional<FileToLoad::InMemoryContents> mem = file.content()) {
        content = ContentWithDate{mem->data, mem->date};
    } else {
        // Both halves of the outcome, the former and the current item, are the same record,
        // because nothing is replaced.
        if (std::optional<DomItem> recent = getItemIfMostRecent(univ, kind, path))
            return LoadOutcome{*recent, *recent};
        std::variant<ErrorMessage, ContentWithDate> read = readFileContent(path);
        if (ErrorMessage *err = std::get_if<ErrorMessage>(&read)) {
            // An item without owner hands the message to the default handler.
            const DomItem empty;
            empty.addError(std::move(*err));
            return LoadOutcome{DomItem(), empty};
        }
        content = std::get<ContentWithDate>(read);
    }
    // Catches a file that was touched without being changed, and an in-memory text equal to the
    // stored one. Either way the parse is saved.
    if (std::optional<DomItem> same = getItemIfHasSameCode(univ, kind, path, content))
        return LoadOutcome{*same, *same};
    return content;
}

std::variant<ErrorMessage, DomUniverse::ContentWithDate>
DomUniverse::readFileContent(const VString &path)
{
    // A path can name nothing, a folder or a file. Nothing is an error; a folder's "text" is its
    // listing, so folders can go through the same text comparison as files.
    if (path.isEmpty())
        return myErrors().error(VString(u"Non existing path %1"_s).arg(path));
    const VFileInfo info(path);
    if (info.isDir()) {
        // Sorting by name makes the text depend on which files exist and not on the order the file
        // system returns them: b.zel and a.zel give "a.zel\nb.zel" on every read. Subfolders are
        // left out, so adding one does not make the folder count as changed.
        const VStringList names =
            VDir(path).entryList(VDir::Files | VDir::NoDotAndDotDot, VDir::Name);
        return ContentWithDate{names.join(u'\n'), VDateTime::currentDateTimeUtc()};
    }
    // Dated before reading: a change made while the file is read leaves it
    // older than the file on disk, so it is read again next time.
    const VDateTime date = VDateTime::currentDateTimeUtc();
    VByteArray bytes;
    FileReadFailure failure;
    if (!readRegularFile(path, &bytes, &failure)) {
        return myErrors().error(VString(u"Error opening path %1: %2 %3"_s)
                                    .arg(path, VString::number(failure.code), failure.text));
    }
    // Invalid bytes read as U+FFFD: the document still opens, and its file
    // item says where the first one is.
    return ContentWithDate{VString::fromUtf8(bytes), date, firstInvalidUtf8Offset(bytes)};
}

// The record is looked up and judged under the lock, as other threads may replace its current
// item. The shared pointer keeps the record alive once the lock is released. An unknown path gives
// a null record, which valueHasMostRecentItem() answers with false.
std::optional<DomItem> DomUniverse::getItemIfMostRecent(const DomItem &univ, DomType kind,
                                                        const VString &path) const
{
    const VFileInfo info(path);
    std::shared_ptr<ExternalItemPairBase> record;
    bool recent = false;
    {
        std::lock_guard<std::mutex> lock(mutex());
        record = getPathValueOrNull(kind, path);
        recent = valueHasMostRecentItem(record.get(), info.lastModified());
    }
    if (recent)
        return univ.copy(record);
    return std::nullopt;
}

std::optional<DomItem> DomUniverse::getItemIfHasSameCode(const DomItem &univ, DomType kind,
                                                         const VString &path,
                                                         const ContentWithDate &content) const
{
    std::shared_ptr<ExternalItemPairBase> record;
    {
        std::lock_guard<std::mutex> lock(mutex());
        record = getPathValueOrNull(kind, path);
        // The order matters: valueHasSameContent() is false for a missing record or current item,
        // so the second test may dereference both. That test separates equal texts from different
        // bytes: a file holding a properly encoded U+FFFD and one holding the single byte FF both
        // read as U+FFFD, but the latter alone has an invalid offset, 0.
        if (!valueHasSameContent(record.get(), content.content) ||
            record->currentItem()->firstInvalidUtf8Byte() != content.firstInvalidByte)
            return std::nullopt;
        const std::shared_ptr<ExternalOwningItem> current = record->currentItem();
        // Moves the date forward so that the time check succeeds next time. With an item stored at
        // 10:00 and a file touched at 10:05 and read at 10:06, the date becomes 10:06, and the
        // next load reuses the item without reading. Without this, the unchanged file would be
        // read again on every load.
        if (current->lastDataUpdateAt() < content.date)
            current->refreshedDataAt(content.date);
    }
    return univ.copy(record);
}

// The caller holds the mutex, since the current item is read here. The comparison is strict: a
// file modified at the very moment the item is dated counts as newer and is read again. For a file
// that is gone, an item with a valid date still counts as recent, so the stored version is
// returned instead of a read error.
bool DomUniverse::valueHasMostRecentItem(const ExternalItemPairBase *value,
                                         const VDateTime &lastModified)
{
    if (!value || !value->currentItem())
        return false;
    const VDateTime stored = value->currentItem()->lastDataUpdateAt();
    // A time that cannot be read (the file is gone) orders before every other.
    if (!lastModified.isValid())
        return stored.isValid();
    return lastModified < stored;
}

// Called with the mutex held, both before parsing and again when storing.
bool DomUniverse::valueHasSameContent(const ExternalItemPairBase *value, const VString &content)
{
    if (!value || !value->currentItem())
        return false;
    const VString code = value->currentItem()->code();
    // An item with a null code has no text to compare, so it does not match even empty content.
    if (code.isNull())
        return false;
    return code == content;
}

template<class T>
DomUniverse::LoadOutcome DomUniverse::storeLoaded(const DomItem &univ,
                                                  const std::shared_ptr<T> &item,
                                                  vsizetype firstInvalidByte)
{
    // Offset 0 is a real finding, the first byte being invalid; a negative value means there is
    // none. The mark and the warning are set before the item is stored, because
    // insertOrUpdateEntry() compares the offsets and other threads can reach the item from then
    // on.
    if (firstInvalidByte >= 0) {
        item->setFirstInvalidUtf8Byte(firstInvalidByte);
        ErrorMessage warning =
            myErrors()
                .warning(VString(u"File %1 is not valid UTF-8 (first invalid byte at offset %2): "
                                 u"its invalid bytes read as U+FFFD, and it is not written back"_s)
                             .arg(item->canonicalFilePath(), VString::number(firstInvalidByte)))
                .withFile(item->canonicalFilePath());
        item->addErrorLocal(std::move(warning));
    }
    // For a new path the former item is empty. For a known path both are the same record, updated
    // in place, so the former item does not preserve the replaced version.
    const auto [before, record] = insertOrUpdateEntry(item);
    return LoadOutcome{before ? univ.copy(before) : DomItem(), univ.copy(record)};
}

DomUniverse::LoadOutcome DomUniverse::load(const ContentWithDate &content, const FileToLoad &file,
                                           DomType kind, DomCreationOption creationOption)
{
    const DomItem univ(shared_from_this());
    const VString path = file.canonicalPath();
    const vsizetype bad = content.firstInvalidByte;
    switch (kind) {
    case DomType::ZelDirectory:
        // Empty names are kept: an empty listing is one empty name, so the
        // item's code is the listing itself.
        return storeLoaded(
            univ,
            std::make_shared<ZelDirectory>(path, content.content.split(u'\n'), content.date, 0),
            bad);
    case DomType::ZeldirFile:
        return storeLoaded(univ, ZeldirFile::fromPathAndCode(path, content.content), bad);
    case DomType::ZelFile:
        return storeLoaded(univ, parseZelFile(content.content, file, content.date, creationOption),
                           bad);
    case DomType::ZeltypesFile: {
        auto types = std::make_shared<ZeltypesFile>(path, content.content, content.date, 0);
        // Parsed before it is stored: storing reads isValid() to decide whether the item also
        // becomes the valid version.
        ZeltypesReader(univ.copy(types)).parse();
        return storeLoaded(univ, types, bad);
    }
    case DomType::JsFile:
        return storeLoaded(univ, parseJsFile(content.content, file, content.date), bad);
    default:
        return LoadOutcome();
    }
}

namespace {
// The environment a file is parsed for: the request's, else a throw-away one
// over the universe.
std::shared_ptr<DomEnvironment> parsingEnvironment(const FileToLoad &file,
                                                   const std::shared_ptr<DomUniverse> &univ,
                                                   DomCreationOption creationOption)
{
    // The request refers to its environment weakly, so it may be gone by now; the lock then yields
    // null and the fallback is used.
    if (std::shared_ptr<DomEnvironment> env = file.environment().lock())
        return env;
    return std::make_shared<DomEnvironment>(
        VList<VString>(), DomEnvironment::Option::NoDependencies, creationOption, univ);
}

void warnIfInvalid(const ExternalOwningItem &file, const DomItem &fileItem, const VString &path)
{
    // Both tests come first so that the error text is not assembled when it would not be printed.
    if (file.isValid() || !domLog().isWarningEnabled())
        return;
    vCWarning(domLog).noquote().nospace()
        << "Parsed invalid file " << path << collectedErrors(file, fileItem);
}
} // namespace

// Returns the item even when parsing failed: an invalid file still becomes the current version,
// with its errors on it.
std::shared_ptr<ZelFile> DomUniverse::parseZelFile(const VString &code, const FileToLoad &file,
                                                   const VDateTime &contentDate,
                                                   DomCreationOption creationOption)
{
    const VString path = file.canonicalPath();
    auto zelFile = std::make_shared<ZelFile>(path, code, contentDate, 0,
                                             creationOption == DomCreationOption::WithSemantics
                                                 ? ZelFile::WithParserRecovery
                                                 : ZelFile::NoParserRecovery);
    const std::shared_ptr<DomEnvironment> env =
        parsingEnvironment(file, shared_from_this(), creationOption);
    env->addZelFile(zelFile, AddOption::KeepExisting);
    const DomItem fileItem = DomItem(env).copy(zelFile);
    // Under semantic analysis the document is left unfilled here, because filling it would load
    // its folder before this parse is recorded. An invalid file is not filled in either mode.
    if (zelFile->isValid() && creationOption != DomCreationOption::WithSemantics)
        env->populateFromZelFile(MutableDomItem(fileItem));
    warnIfInvalid(*zelFile, fileItem, path);
    return zelFile;
}

// Unlike a ZelFile, the item needs no filling step, and a fallback environment is created with the
// plain option whatever the request asked for.
std::shared_ptr<JsFile> DomUniverse::parseJsFile(const VString &code, const FileToLoad &file,
                                                 const VDateTime &contentDate)
{
    const VString path = file.canonicalPath();
    auto jsFile = std::make_shared<JsFile>(path, code, contentDate, 0);
    const std::shared_ptr<DomEnvironment> env =
        parsingEnvironment(file, shared_from_this(), DomCreationOption::Plain);
    env->addJsFile(jsFile, AddOption::KeepExisting);
    warnIfInvalid(*jsFile, DomItem(env).copy(jsFile), path);
    return jsFile;
}

// Returns the record before and after, the first null for a new path. The returned record need not
// hold newItem: it is dropped if its text equals the current one or if it is older. The comparison
// is repeated although preload() made one, because parsing runs without this lock and another
// thread may have stored a version meanwhile.
template<class T>
std::pair<std::shared_ptr<ExternalItemPair<T>>, std::shared_ptr<ExternalItemPair<T>>>
DomUniverse::insertOrUpdateEntry(const std::shared_ptr<T> &newItem)
{
    const VString path = newItem->canonicalFilePath();
    const VDateTime now = VDateTime::currentDateTimeUtc();
    std::lock_guard<std::mutex> lock(mutex());
    // The item's type selects the table through a pointer to member, so the same path can have
    // separate records under different types.
    Table<T> &table = this->*TableOf<T>::member;
    std::shared_ptr<ExternalItemPair<T>> record = table.value(path);
    if (record && record->m_current) {
        // A reference to the record's own pointer, not a copy: once m_current is assigned below,
        // it names the new item. The dates must therefore be compared before that.
        const std::shared_ptr<T> &current = record->m_current;
        // Equal texts read from different bytes (one of them not valid
        // UTF-8) are different versions.
        if (valueHasSameContent(record.get(), newItem->code()) &&
            current->firstInvalidUtf8Byte() == newItem->firstInvalidUtf8Byte()) {
            if (current->lastDataUpdateAt() < newItem->lastDataUpdateAt())
                current->refreshedDataAt(newItem->lastDataUpdateAt());
        } else if (current->lastDataUpdateAt() <= newItem->lastDataUpdateAt()) {
            // The later content wins, not the later finisher: with a current item dated 10:02, a
            // slow parse of text dated 10:00 is dropped. On equal dates the new item replaces the
            // old one.
            record->m_current = newItem;
            record->m_currentExposedAt = now;
            // An invalid version leaves m_valid alone, so the last good one stays available. After
            // valid A and then invalid B, current is B and valid is A; a valid C then becomes
            // both.
            if (newItem->isValid()) {
                record->m_valid = newItem;
                record->m_validExposedAt = now;
            }
        }
        return {record, record};
    }
    // A first version that is invalid leaves the valid side null until a valid one is stored.
    auto fresh = std::make_shared<ExternalItemPair<T>>(newItem->isValid() ? newItem : nullptr,
                                                       newItem, now, now);
    table.insert(path, fresh);
    return {nullptr, fresh};
}

// The template's body is in this source file, so callers elsewhere can link against it just for
// the types instantiated here. A new file kind needs its own instantiation as well as a case in
// load().
template std::pair<std::shared_ptr<ExternalItemPair<ZelDirectory>>,
                   std::shared_ptr<ExternalItemPair<ZelDirectory>>>
DomUniverse::insertOrUpdateEntry(const std::shared_ptr<ZelDirectory> &);
template std::pair<std::shared_ptr<ExternalItemPair<ZeldirFile>>,
                   std::shared_ptr<ExternalItemPair<ZeldirFile>>>
DomUniverse::insertOrUpdateEntry(const std::shared_ptr<ZeldirFile> &);
template std::pair<std::shared_ptr<ExternalItemPair<ZelFile>>,
                   std::shared_ptr<ExternalItemPair<ZelFile>>>
DomUniverse::insertOrUpdateEntry(const std::shared_ptr<ZelFile> &);
template std::pair<std::shared_ptr<ExternalItemPair<JsFile>>,
                   std::shared_ptr<ExternalItemPair<JsFile>>>
DomUniverse::insertOrUpdateEntry(const std::shared_ptr<JsFile> &);
template std::pair<std::shared_ptr<ExternalItemPair<ZeltypesFile>>,
                   std::shared_ptr<ExternalItemPair<ZeltypesFile>>>
DomUniverse::insertOrUpdateEntry(const std::shared_ptr<ZeltypesFile> &);

} // namespace Dom
} // namespace VZelJS
