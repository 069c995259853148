// Dumps of items to sinks, strings and files, and the write-out of items as
// source text to out writers and files.

#include "zeldom/vzeldomitem.h"

#include "zeldom/vzeldomastdumper.h"
#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomdocumentcompare.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfieldfilter.h"
#include "zeldom/vzeldomfilewriter.h"
#include "zeldom/vzeldomindentinglinewriter.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldomsidethread.h"
#include "zeldom/vzeldomtop.h"
#include "zeldom/vzeldomwriteoutrecord.h"

#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlogging.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace VZelJS {
namespace Dom {

using namespace Vyr::Literals;

namespace {

void sinkHex(const Sink &sink, const void *p)
{
    sink(VString::number(vuint64(reinterpret_cast<std::uintptr_t>(p)), 16));
}

} // namespace

void DomItem::dumpPtr(const Sink &sink) const
{
    sink(u"DomItem{ topPtr:");
    sinkHex(sink, topPtr().get());
    sink(u", ownerPtr:");
    sinkHex(sink, owningItemPtr().get());
    sink(u", ownerPath:");
    m_ownerPath.dump(sink);
    sink(u", elPtr:");
    sinkHex(sink, base());
    sink(u"}");
}

namespace {
// Whether writing over `path` is refused (with the reason among the writer's
// warnings): a text read from a file that was not valid UTF-8 holds U+FFFD in
// place of the bytes it could not read, and written over that file it would
// lose them.
bool refusesWriteBack(const DomItem &fileItem, const VString &path, FileWriter *fw)
{
    const auto file = std::dynamic_pointer_cast<ExternalOwningItem>(fileItem.owningItemPtr());
    if (!file || file->firstInvalidUtf8Byte() < 0 ||
        VFileInfo(path).canonicalFilePath() != file->canonicalFilePath())
        return false;
    fw->targetFile = path;
    fw->status = FileWriter::Status::Failed;
    fw->warnings.append(u"Not writing "_s + path +
                        u": it was read with invalid UTF-8 (first invalid byte at offset "_s +
                        VString::number(file->firstInvalidUtf8Byte()) +
                        u"), which writing back would lose"_s);
    return true;
}

// The ids of every component of the file by name, each as often as it is
// set: the tree comparison leaves the ids out (they hold the paths of their
// objects), so an id the written text lost (an object that sets its id twice
// keeps only the last) is found by these.
VStringList idsOfComponents(const DomItem &fileItem)
{
    VStringList res;
    const std::shared_ptr<ZelFile> file = fileItem.ownerAs<ZelFile>();
    if (!file)
        return res;
    for (auto it = file->components().begin(); it != file->components().end(); ++it) {
        res.append(u"component "_s + it.key());
        for (const VString &id : it.value().ids().keys())
            res.append(id);
    }
    return res;
}

// The written text as a document to read back. It is read with line feeds,
// as a document with other line ends is read for formatting; the second
// write-out writes them again.
std::shared_ptr<ZelFile> readBack(const VString &filePath, const VString &written,
                                  const LineWriterOptions &options)
{
    VString reread = written;
    if (options.lineEndings != LineWriterOptions::LineEndings::Unix) {
        reread.replace(u"\r\n"_s, u"\n"_s);
        reread.replace(u'\r', u'\n');
    }
    return std::make_shared<ZelFile>(filePath, reread, VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC),
                                     0, ZelFile::NoParserRecovery);
}

// The text a second pass writes of the document read back, with the same kind
// of writer as the first (one that splits long lines when a maximum line
// length is set).
VString secondPass(const DomItem &newFileItem, const VString &writerFileName,
                   const LineWriterOptions &options, vsizetype expectedSize)
{
    const std::unique_ptr<LineWriter> lw =
        makeLineWriter([](VStringView) {}, writerFileName, options);
    OutWriter ow(*lw);
    ow.writtenText.reserve(expectedSize);
    ow.autoIndent = true;
    newFileItem.writeOut(ow);
    lw->eof(true);
    return std::move(ow.writtenText);
}

// Whether the second pass writes exactly `written`, compared as the text is
// committed: the second text is not kept.
bool secondPassGives(const DomItem &newFileItem, const VString &writerFileName,
                     const LineWriterOptions &options, const VString &written)
{
    const std::unique_ptr<LineWriter> lw =
        makeLineWriter([](VStringView) {}, writerFileName, options);
    OutWriter ow(*lw);
    vsizetype matched = 0;
    bool same = true;
    ow.sendWrittenTextTo([&written, &matched, &same](VStringView s) {
        if (!same)
            return;
        const vsizetype n = s.size();
        if (n > written.size() - matched ||
            (n > 0 && std::memcmp(written.utf16() + matched, s.utf16(), size_t(n) * 2) != 0)) {
            same = false;
            return;
        }
        matched += n;
    });
    ow.autoIndent = true;
    newFileItem.writeOut(ow);
    lw->eof(true);
    return same && matched == written.size();
}
} // namespace

FileWriter::Status DomItem::dump(const VString &path) const
{
    return dump(path, noFilter);
}

FileWriter::Status DomItem::dump(const VString &path, DumpFilter filter, int backupCount,
                                 int indent, FileWriter *fileWriter) const
{
    FileWriter localWriter;
    FileWriter *fw = fileWriter ? fileWriter : &localWriter;
    const FileWriter::Status status = fw->write(
        path,
        [this, filter, indent](VTextStream &ts) {
            dump([&ts](VStringView s) { FileWriter::writeToStream(ts, s); }, indent, filter);
            // A failed write of the dump must not replace the file.
            return FileWriter::flushStream(ts);
        },
        backupCount);
    if (status != FileWriter::Status::Written && status != FileWriter::Status::SkippedUnchanged)
        vWarning() << "Failure dumping " << canonicalPath() << " to " << path;
    return status;
}

void DomItem::writeOutPre(OutWriter &outWriter) const
{
    // Only the elements that carry annotations write them here: others (an
    // enumeration, say) write their annotations themselves.
    if (hasAnnotations()) {
        for (const DomItem &annotation : field(u"annotations").values()) {
            if (annotation.field(u"annotations").indexes() > 0)
                continue;
            outWriter.lineWriter.ensureNewline(1, LineWriter::TextAddType::Spacing);
            annotation.writeOut(outWriter);
            outWriter.lineWriter.ensureNewline(1, LineWriter::TextAddType::Spacing);
        }
    }
    outWriter.itemStart(*this);
}

void DomItem::writeOut(OutWriter &outWriter) const
{
    writeOutPre(outWriter);
    if (const DomBase *b = base())
        b->writeOut(*this, outWriter);
    writeOutPost(outWriter);
}

void DomItem::writeOutPost(OutWriter &outWriter) const
{
    outWriter.itemEnd();
}

bool DomItem::writeOutForFile(OutWriter &outWriter, WriteOutChecks checks) const
{
    outWriter.autoIndent = true;
    writeOut(outWriter);
    outWriter.lineWriter.eof(true);
    const DomItem fileItem = fileObject(GoTo::Strict);
    if (checks != WriteOutChecks() && performWriteOutChecks(fileItem, outWriter, checks))
        return false;
    return bool(fileItem);
}

bool DomItem::performWriteOutChecks(const DomItem &fileItem, OutWriter &outWriter,
                                    WriteOutChecks checks) const
{
    if (!checks.testAnyFlags(WriteOutCheck::Reparse | WriteOutCheck::ReparseCompare |
                             WriteOutCheck::ReparseStable))
        return false;
    const DomItem newEnvItem = environment().makeCopy(CopyOption::BindToEnvironment).item();
    const std::shared_ptr<DomEnvironment> newEnv = newEnvItem.ownerAs<DomEnvironment>();
    if (!newEnv)
        return true;
    const VString filePath = canonicalFilePath();
    const VString &written = outWriter.writtenText;
    const LineWriterOptions &options = outWriter.lineWriter.options();
    const std::shared_ptr<ZelFile> newFile = readBack(filePath, written, options);
    newEnv->addZelFile(newFile, AddOption::Overwrite);
    const DomItem newFileItem = newEnvItem.copy(newFile);
    if (!newFile->isValid()) {
        VString msg = u"writeOut of "_s + filePath + u" created invalid code:\n----------\n"_s +
                      written + u"\n----------"_s;
        newFileItem.iterateErrors(
            [&msg](const DomItem &, const ErrorMessage &m) {
                msg += u"\n  "_s;
                msg += dumperToString([&m](const Sink &s) { m.dump(s); });
                return true;
            },
            true);
        msg += u'\n';
        vCWarning(writeOutLog).nospace().noquote() << msg;
        return true;
    }
    if (!checks.testAnyFlags(WriteOutCheck::ReparseCompare | WriteOutCheck::ReparseStable))
        return false;
    newEnv->populateFromZelFile(MutableDomItem(newFileItem));
    // Whatever else is compared (sorted imports are not), every id must
    // still be there.
    if (idsOfComponents(fileItem) != idsOfComponents(newFileItem)) {
        vCWarning(writeOutLog).nospace().noquote()
            << "reparsed writeOut of " << filePath << " has other ids";
        return true;
    }
    if (checks.testFlag(WriteOutCheck::ReparseCompare)) {
        // The direct walk of the two documents decides most pairs; the
        // generic comparison lists the differences (and decides the pairs
        // the direct walk leaves open).
        const FieldFilter filter = FieldFilter::compareNoCommentsFilter();
        VStringList diffs;
        if (compareDocuments(fileItem, newFileItem, filter) != DocumentComparison::Same)
            diffs = domCompareStrList(fileItem, newFileItem, filter, DomCompareStrList::ReportAll);
        if (!diffs.isEmpty()) {
            vCWarning(writeOutLog).nospace().noquote()
                << "reparsed"
                << " writeOut of " << filePath << " has changes:\n"
                << diffs.join(VString());
            return true;
        }
    }
    if (checks.testFlag(WriteOutCheck::ReparseStable)) {
        const VString again =
            secondPass(newFileItem, outWriter.lineWriter.fileName(), options, written.size());
        if (again != written) {
            vCWarning(writeOutLog).nospace().noquote()
                << "reparsed"
                << " non stable writeOut of " << filePath << ":" << lineDiff(written, again, 2);
            return true;
        }
    }
    return false;
}

bool DomItem::writeOut(const VString &path, int backupCount, const LineWriterOptions &options,
                       FileWriter *fileWriter, WriteOutChecks checks) const
{
    FileWriter localWriter;
    FileWriter *fw = fileWriter ? fileWriter : &localWriter;
    if (refusesWriteBack(fileObject(GoTo::Strict), path, fw))
        return false;
    const FileWriter::Status status = fw->write(
        path,
        [this, &path, &options, checks](VTextStream &ts) {
            const LineWriter::SinkF sink = [&ts](VStringView s) {
                FileWriter::writeToStream(ts, s);
            };
            const std::unique_ptr<LineWriter> lw = makeLineWriter(sink, path, options);
            OutWriter ow(*lw);
            const bool ok = writeOutForFile(ow, checks);
            return FileWriter::flushStream(ts) && ok;
        },
        backupCount);
    switch (status) {
    case FileWriter::Status::Written:
    case FileWriter::Status::SkippedUnchanged:
        return true;
    case FileWriter::Status::Writing:
    case FileWriter::Status::Failed:
    case FileWriter::Status::TargetChanged:
        vCWarning(writeOutLog) << "failure reformatting " << path;
        return false;
    }
    vCWarning(writeOutLog) << "Unknown FileWriter::Status ";
    return false;
}

WriteOutRecord::WriteOutRecord(const DomItem &fileItem, WriteOutChecks checks, size_t reserveBytes)
    : m_checks(checks)
{
    const std::shared_ptr<DomEnvironment> env = fileItem.environment().ownerAs<DomEnvironment>();
    if (!env || !env->options().testFlag(DomEnvironment::Option::NoDependencies))
        return;
    // The tree is recorded only for the comparison that reads it.
    if (checks.testFlag(WriteOutCheck::ReparseCompare))
        m_tree = recordDocument(fileItem, FieldFilter::compareNoCommentsFilter(), reserveBytes);
    m_ids = idsOfComponents(fileItem);
    m_filePath = fileItem.canonicalFilePath();
    m_loadPaths = env->loadPaths();
    m_options = int(env->options().toInt());
    m_creationOption = int(env->domCreationOption());
    m_usable = !m_tree.undecided;
}

// The checks of performWriteOutChecks in its order, on a document read back
// in an environment like the written document's (a new one: the written
// document is gone), with the record in place of the written document.
bool WriteOutRecord::checksPass(const VString &written, const LineWriterOptions &options,
                                const VString &writerFileName, DomItem *keepDocument,
                                VFunctionRef<void()> whenParsed) const
{
    const WriteOutChecks checks = m_checks;
    if (!checks.testAnyFlags(WriteOutCheck::Reparse | WriteOutCheck::ReparseCompare |
                             WriteOutCheck::ReparseStable))
        return true;
    if (!m_usable)
        return false;
    const std::shared_ptr<DomEnvironment> env = DomEnvironment::create(
        m_loadPaths, DomEnvironment::Options(DomEnvironment::Option(m_options)),
        DomCreationOption(m_creationOption), DomItem());
    const std::shared_ptr<ZelFile> newFile = readBack(m_filePath, written, options);
    whenParsed();
    env->addZelFile(newFile, AddOption::Overwrite);
    const DomItem newFileItem = DomItem(env).copy(newFile);
    if (keepDocument)
        *keepDocument = newFileItem;
    if (!newFile->isValid())
        return false;
    if (!checks.testAnyFlags(WriteOutCheck::ReparseCompare | WriteOutCheck::ReparseStable))
        return true;
    env->populateFromZelFile(MutableDomItem(newFileItem));
    if (m_ids != idsOfComponents(newFileItem))
        return false;
    const bool compare = checks.testFlag(WriteOutCheck::ReparseCompare);
    const bool stable = checks.testFlag(WriteOutCheck::ReparseStable);
    bool same = true;
    const auto compareTree = [this, &newFileItem, &same] {
        same = compareWithRecord(m_tree, newFileItem, FieldFilter::compareNoCommentsFilter()) ==
               DocumentComparison::Same;
    };
    if (compare && stable) {
        // Both only read the document; the verdict is the same as one after
        // the other (each check answers alone).
        SideThread comparer(compareTree, written.size() >= ParallelCheckSize);
        const bool again = secondPassGives(newFileItem, writerFileName, options, written);
        comparer.join();
        return same && again;
    }
    if (compare) {
        compareTree();
        return same;
    }
    if (stable)
        return secondPassGives(newFileItem, writerFileName, options, written);
    return true;
}

namespace {

DomItem documentFromCode(const VString &code, DomEnvironment::Options options)
{
    const std::shared_ptr<DomEnvironment> env =
        DomEnvironment::create(VList<VString>(), options, DomCreationOption::Plain, DomItem());
    auto file = std::make_shared<ZelFile>(VString(), code);
    env->addZelFile(file, AddOption::Overwrite);
    const DomItem fileItem = DomItem(env).copy(file);
    env->populateFromZelFile(MutableDomItem(fileItem));
    return fileItem.fileObject(GoTo::Strict);
}

} // namespace

DomItem DomItem::fromCode(const VString &code, DomType fileType)
{
    if (code.isEmpty())
        return DomItem();
    if (fileType != DomType::ZelFile) {
        vCWarning(domLog) << "fromCode builds documents only, not" << domTypeToString(fileType);
        return DomItem();
    }
    return documentFromCode(code, DomEnvironment::Option::NoDependencies);
}

DomItem DomItem::fromCodeForWriteOut(const VString &code)
{
    if (code.isEmpty())
        return DomItem();
    return documentFromCode(code, DomEnvironment::Options(DomEnvironment::Option::NoDependencies) |
                                      DomEnvironment::Option::ForWriteOut);
}

} // namespace Dom
} // namespace VZelJS
