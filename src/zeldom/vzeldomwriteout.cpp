// Dumps of items to sinks, strings and files, and the write-out of items as
// source text to out writers and files.

#include "zeldom/vzeldomitem.h"

#include "zeldom/vzeldomfilewriter.h"
#include "zeldom/vzeldomindentinglinewriter.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldomoutwriter.h"

#include "vyr/core/vlogging.h"

#include <cstdint>
#include <memory>

namespace VZelJS {
namespace Dom {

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
    if (status == FileWriter::Status::Writing || status == FileWriter::Status::Failed)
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

bool DomItem::performWriteOutChecks(const DomItem &, OutWriter &, WriteOutChecks checks) const
{
    if (!checks.testAnyFlags(WriteOutCheck::Reparse | WriteOutCheck::ReparseCompare |
                             WriteOutCheck::ReparseStable))
        return false;
    // The checks rebuild a document from the written text, and no document
    // can be built from text here: say so and reject the text rather than
    // let it pass unchecked.
    vCWarning(writeOutLog).nospace().noquote()
        << "writeOut of " << canonicalFilePath()
        << " could not be checked: documents cannot be rebuilt from text";
    return true;
}

bool DomItem::writeOut(const VString &path, int backupCount, const LineWriterOptions &options,
                       FileWriter *fileWriter, WriteOutChecks checks) const
{
    FileWriter localWriter;
    FileWriter *fw = fileWriter ? fileWriter : &localWriter;
    const FileWriter::Status status = fw->write(
        path,
        [this, &path, &options, checks](VTextStream &ts) {
            const LineWriter::SinkF sink = [&ts](VStringView s) {
                FileWriter::writeToStream(ts, s);
            };
            // Lines are split only by the writer that re-indents them.
            std::unique_ptr<LineWriter> lw;
            if (options.maxLineLength > 0)
                lw = std::make_unique<IndentingLineWriter>(sink, path, options);
            else
                lw = std::make_unique<LineWriter>(sink, path, options);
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
        vCWarning(writeOutLog) << "failure reformatting " << path;
        return false;
    }
    vCWarning(writeOutLog) << "Unknown FileWriter::Status ";
    return false;
}

DomItem DomItem::fromCode(const VString &code, DomType)
{
    if (code.isEmpty())
        return DomItem();
    vCWarning(domLog) << "fromCode: documents cannot be built from code here";
    return DomItem();
}

} // namespace Dom
} // namespace VZelJS
