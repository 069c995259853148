#include "zells/analysis/vzellsusageplaces_p.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomnavigation.h"
#include "zeldom/vzeldompath.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

using namespace VZelJS::Dom;

namespace VZelLSUtils {

namespace {

bool isNameCharacter(VChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Whether a backslash in `code` may stand for a character of a name: an
// escape other than the plain control and quote escapes (a Unicode, hex or
// octal escape, a line continuation, an escaped letter).
bool mayEscapeNames(VStringView code)
{
    for (vsizetype i = code.indexOf(u'\\'); i >= 0 && i < code.size();
         i = code.indexOf(u'\\', i + 2)) {
        if (i + 1 >= code.size())
            return false;
        switch (code.at(i + 1).unicode()) {
        case u'b':
        case u'f':
        case u'n':
        case u'r':
        case u't':
        case u'\\':
        case u'"':
        case u'\'':
        case u'`':
            break;
        default:
            return true;
        }
    }
    return false;
}

// The offsets at which `word` stands in `code` as a whole word.
void wordPlaces(VStringView code, VStringView word, std::vector<vsizetype> &places)
{
    if (word.isEmpty())
        return;
    for (vsizetype at = code.indexOf(word); at >= 0; at = code.indexOf(word, at + 1)) {
        const vsizetype end = at + word.size();
        if ((at > 0 && isNameCharacter(code.at(at - 1))) ||
            (end < code.size() && isNameCharacter(code.at(end))))
            continue;
        places.push_back(at);
    }
}

bool covers(const VZelJS::SourceLocation &region, vsizetype from, vsizetype to)
{
    return region.isValid() && vsizetype(region.offset) <= from &&
           to <= vsizetype(region.offset) + vsizetype(region.length);
}

using Place = std::pair<vsizetype, vsizetype>; // offset, length

using Enters = VFunctionRef<bool(const DomItem &)>;
using Visit = VFunctionRef<void(const DomItem &, const FileLocations::Tree &,
                                const std::vector<const DomItem *> &)>;

// One descent from the file to the items whose nodes cover the places.
// Each item is reached from its parent by one component of its node's path
// and goes on the trail while the descent is below it.
class Descent
{
public:
    Descent(const DomItem &zelFile, Enters enters, Visit visit)
        : m_trail(zelFile), m_filePath(zelFile.canonicalPath()), m_enters(enters), m_visit(visit)
    {
        bool self = true;
        zelFile.visitUp([this, &self](const DomItem &up) {
            if (!std::exchange(self, false))
                m_aboveFile.append(up);
            return true;
        });
        m_trail.enter(m_filePath, zelFile, true);
        m_items.push_back(&zelFile);
    }

    // The children of `node` whose full regions cover one of `places`
    // (sorted), and the items below them: a child is entered with the
    // places it covers, found by a search among its parent's, so a node
    // with many children costs each place one search, not one look at
    // every child.
    void below(const FileLocations::Tree &node, const std::vector<Place> &places)
    {
        // One list of covered places a level of the recursion, kept for the
        // next node there (a deque: the levels above keep their addresses).
        if (m_covered.size() <= m_level)
            m_covered.emplace_back();
        std::vector<Place> &covered = m_covered[m_level++];
        for (const FileLocations::Tree &child : node->subItems()) {
            const VZelJS::SourceLocation &region = child->info().fullRegion;
            if (!region.isValid())
                continue;
            covered.clear();
            for (auto at = std::lower_bound(places.begin(), places.end(),
                                            Place(vsizetype(region.offset), 0));
                 at != places.end() && covers(region, at->first, at->first); ++at) {
                if (covers(region, at->first, at->first + at->second))
                    covered.push_back(*at);
            }
            if (!covered.empty())
                into(child, covered);
        }
        --m_level;
    }

private:
    // Steps down along the child's path, visits the child's item and goes
    // below it; then leaves the items it entered.
    void into(const FileLocations::Tree &child, const std::vector<Place> &covered)
    {
        const Path &path = child->path();
        m_childSteps.clear();
        path.visitComponents([this](const PathEls::PathComponent &c) {
            m_childSteps.push_back(&c);
            return true;
        });
        const std::size_t steps = m_childSteps.size();
        const std::size_t depth = m_items.size();
        const std::size_t owning = m_ownPaths.size();
        bool inside = true;
        for (std::size_t i = 0; i < steps && inside; ++i) {
            const PathEls::PathComponent &step = *m_childSteps[i];
            DomItem next = stepDown(*m_items.back(), path, int(i), step);
            if (!next)
                break;
            // The trail keeps the addresses of the items and paths entered
            // until it leaves them: a deque keeps them where they are.
            const DomItem &item = m_itemStore.emplace_back(std::move(next));
            m_steps.push_back(&step);
            m_items.push_back(&item);
            if (domTypeIsOwningItem(item.internalKind()))
                m_trail.enter(m_ownPaths.emplace_back(canonicalPathOfLast()), item, true);
            else
                m_trail.enterStep(step, item);
            inside = m_enters(item);
        }
        if (inside && m_items.size() == depth + steps) {
            m_line.clear();
            for (auto up = m_items.rbegin(); up != m_items.rend(); ++up)
                m_line.push_back(*up);
            for (const DomItem &up : m_aboveFile)
                m_line.push_back(&up);
            m_visit(*m_items.back(), child, m_line);
            below(child, covered);
        }
        while (m_items.size() > depth) {
            m_trail.leave();
            m_items.pop_back();
            m_itemStore.pop_back();
            m_steps.pop_back();
        }
        while (m_ownPaths.size() > owning)
            m_ownPaths.pop_back();
    }

    // The canonical path of the item entered last: the file's and the
    // steps below it.
    Path canonicalPathOfLast() const
    {
        Path p = m_filePath;
        for (const PathEls::PathComponent *step : m_steps)
            p = p.withComponent(*step);
        return p;
    }

    AncestorTrail m_trail;
    const Path m_filePath;
    Enters m_enters;
    Visit m_visit;
    VList<DomItem> m_aboveFile;
    std::vector<const DomItem *> m_items; // the file, then each item entered
    std::deque<DomItem> m_itemStore;      // the items entered below the file
    std::deque<Path> m_ownPaths;          // the paths of the owning items entered
    std::vector<const PathEls::PathComponent *> m_steps;
    std::vector<const PathEls::PathComponent *> m_childSteps;
    std::deque<std::vector<Place>> m_covered;
    std::size_t m_level = 0;
    std::vector<const DomItem *> m_line;
};

} // namespace

bool visitItemsAtNamePlaces(const DomItem &zelFile, const VStringList &names, Enters enters,
                            Visit visit)
{
    const std::shared_ptr<ZelFile> file = zelFile.ownerAs<ZelFile>();
    if (!file)
        return false;
    const VString code = file->code();
    if (mayEscapeNames(code))
        return false;
    const FileLocations::Tree root = file->fileLocationsTree();
    if (!root)
        return true;

    std::vector<Place> places;
    for (const VString &name : names) {
        const vsizetype dot = name.lastIndexOf(u'.');
        const VStringView word = VStringView(name).mid(dot + 1);
        std::vector<vsizetype> offsets;
        wordPlaces(code, word, offsets);
        for (vsizetype at : offsets)
            places.emplace_back(at, word.size());
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    if (places.empty())
        return true;

    Descent descent(zelFile, enters, visit);
    descent.below(root, places);
    return true;
}

} // namespace VZelLSUtils
