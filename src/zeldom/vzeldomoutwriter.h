#pragma once

// OutWriter: the context in which DOM items write themselves back as source
// text. It wraps one LineWriter and adds what element writers share: the
// current indentation, applied to every new line through a text-add callback
// while autoIndent is set; the item nesting of itemStart/itemEnd; the writing
// of a token region; and a record of all text written (writtenText), which the
// write-out checks read back.
//
// Element writers write free text, spaces and line breaks directly on
// lineWriter and their tokens with writeRegion. itemStart takes a copy of the
// item's region comments (its "comments" sub-item): a region's pre-comments
// are written by each regionStart while the region is still there, its
// post-comments by the first regionEnd, which also drops the region, so a
// token written twice in one item gets its comments once. The out writer must outlive
// every write on its line writer; its destructor detaches it.
//
// A caller that wants the whole text takes it from writtenText (moved out
// after eof) rather than keeping a second copy through a sink of its own;
// for a large output it reserves writtenText once before writing.

#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomconstants.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vmap.h"

#include "vyr/core/vstring.h"
#include "vyr/core/vstringview.h"

#include <functional>
#include <memory>
#include <vector>

namespace VZelJS {
namespace Dom {

class DomItem;
class LineWriter;
namespace FileLocations {
class Node;
}

class OutWriter
{
public:
    explicit OutWriter(LineWriter &lw);
    ~OutWriter();
    OutWriter(const OutWriter &) = delete;
    OutWriter &operator=(const OutWriter &) = delete;

    // Enters the item (its main region comes first) and leaves it again;
    // every itemEnd pairs with an earlier itemStart.
    void itemStart(const DomItem &item);
    // itemStart for an element whose item would show `comments` as its
    // region comments, without the item (and without annotations).
    void itemStart(const RegionComments &comments);
    // itemStart for an item without region comments (a script expression).
    void itemStartWithoutComments();
    void itemEnd();
    void regionStart(FileLocationRegion region);
    void regionEnd(FileLocationRegion region);
    // The region's own token text ("[" for LeftBracketRegion, ...); regions
    // without a fixed token text are ignored.
    OutWriter &writeRegion(FileLocationRegion region);
    OutWriter &writeRegion(FileLocationRegion region, VStringView text);
    // Moves the comments of region `from` of the item entered before the
    // current one to region `to` of the current item: for a token that the
    // outer item owns but the inner one writes (the "on" of a binding
    // written by its object).
    void takeOuterRegionComments(FileLocationRegion from, FileLocationRegion to);
    // Moves the current item's comments of region `from` to region `to`:
    // for a token recorded under one region and written under another.
    void moveRegionComments(FileLocationRegion from, FileLocationRegion to);
    // Whether the current item has comments for the region not written yet.
    bool hasRegionComments(FileLocationRegion region) const;
    void removeTextAddCallback(int id);
    // The text committed from now on goes to `sink` instead of writtenText:
    // for a caller that only compares it with a text it has, and keeps no
    // copy.
    void sendWrittenTextTo(std::function<void(VStringView)> sink);
    // The number of items entered and not left yet.
    int itemDepth() const { return int(regionCommentStack.size()); }

    // The fixed token text of a region; a null view for regions without one.
    static VStringView regionText(FileLocationRegion region);

    int indent = 0;
    int indentCallbackId = 0;
    bool autoIndent = false;
    bool suppressComments = false;
    LineWriter &lineWriter;
    VString writtenText;
    // Per item entered, innermost last: its region comments not yet consumed.
    // Read it freely; items are entered and left only through itemStart and
    // itemEnd, which keep count of the entries that hold comments.
    VList<VMap<FileLocationRegion, CommentedElement>> regionCommentStack;

    // A path of an object from its document that starts with the object's
    // component ("components", the component's name and index) and names no
    // component after that, with that name and index: a path that continues
    // it without naming a component starts the same way.
    struct ComponentPathMemo
    {
        Path path;
        VString name;
        vsizetype index = -1;
    };
    ComponentPathMemo componentPathMemo;

    // The location node of an object being written: found from the node of
    // the innermost object written around it when its path continues that
    // object's in the same file, else as FileLocations::treeOf finds it.
    std::shared_ptr<FileLocations::Node> objectLocation(const DomItem &object) const;
    // Marks the object whose attributes are written until the matching
    // leaveObject, with its location node (objectLocation of it).
    void enterObject(const DomItem &object, const std::shared_ptr<FileLocations::Node> &node);
    void leaveObject();

private:
    struct EnclosingObject;
    void pushRegionComments(const VMap<FileLocationRegion, CommentedElement> &comments);
    void writePreComments(FileLocationRegion region);
    void consumeRegionComments(FileLocationRegion region);
    // Moves the comments of region `from` of entry `fromIndex` of the stack
    // to region `to` of entry `toIndex`.
    void moveComments(vsizetype fromIndex, FileLocationRegion from, vsizetype toIndex,
                      FileLocationRegion to);

    // The entries of regionCommentStack that hold comments: with none, a
    // region's start and end have nothing to write or drop.
    int m_commentedEntries = 0;
    int m_sinkIndex = -1;
    std::vector<EnclosingObject> m_enclosingObjects;
};

} // namespace Dom
} // namespace VZelJS
