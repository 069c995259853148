#pragma once

// The write-out checks (see vzeldomwriteoutcheck.h) for a caller that gives
// the written document up before the text is read back, so that the two
// documents never live at the same time (DomItem::performWriteOutChecks holds
// both: twice the memory of one).
//
// WriteOutRecord keeps what the checks need of the written document: the
// record of its tree under the write-out comparison's filter, the ids of its
// components, its environment's options. checksPass() reads the text back in
// an environment of its own made with those options and runs the checks of
// performWriteOutChecks on it. It answers only for texts that pass: false
// means that a check failed or could not be decided from the record, and the
// caller asks performWriteOutChecks (on the written document made again from
// its source), which gives the verdict and reports what failed. Nothing is
// logged here.
//
//   WriteOutRecord record(fileItem, checks); // fileItem: the written document
//   fileItem = DomItem();                    // ... and every other handle on it
//   if (!record.checksPass(written, options, path))
//       // build the document again, ask performWriteOutChecks
//
// Only for documents of environments that load nothing beside them
// (DomEnvironment::Option::NoDependencies, as DomItem::fromCode makes them);
// for others checksPass() is always false.

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomfwd.h"
#include "zeldom/vzeldomwriteoutcheck.h"

#include "vyr/core/vfunctionref.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

namespace VZelJS {
namespace Dom {

struct LineWriterOptions;

class WriteOutRecord
{
public:
    // What `checks` need of the document `fileItem`; `reserveBytes`: room
    // for the record of its tree, made at once (see recordDocument).
    WriteOutRecord(const DomItem &fileItem, WriteOutChecks checks, size_t reserveBytes = 0);

    // Whether the checks pass on `written`, the text that a line writer with
    // `options` and `writerFileName` wrote of the recorded document. With
    // `keepDocument`, the document read back (when one was read) is handed to
    // it instead of being let go here: for a caller that ends soon after and
    // need not pay for freeing it. On texts from ParallelCheckSize units the
    // comparison with the record runs on a second thread while the document
    // read back is written again (both only read it). `whenParsed` is
    // called once the text is read back and before its document is built
    // (when it is read back at all): for a caller that frees memory beside
    // the parse and must be done before the build grows.
    bool checksPass(
        const VString &written, const LineWriterOptions &options, const VString &writerFileName,
        DomItem *keepDocument = nullptr, VFunctionRef<void()> whenParsed = [] {}) const;

    static constexpr vsizetype ParallelCheckSize = 64 * 1024;

private:
    WriteOutChecks m_checks;
    CompareRecord m_tree;
    VStringList m_ids;
    VString m_filePath;
    VList<VString> m_loadPaths;
    int m_options = 0;
    int m_creationOption = 0;
    bool m_usable = false;
};

} // namespace Dom
} // namespace VZelJS
