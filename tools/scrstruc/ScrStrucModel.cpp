/*
 * Keeps the tree of a score structure as one flat list of items per level (documents, score parts,
 * parts and voices on levels 0 to 3), and edits, arranges and checks it. Items are tied together
 * by ids that are counted per level, while list indices serve only for a moment, as erasing and
 * sorting change them. CScrStrucSnapshot::Build fills its own model from the open documents and
 * Publish copies that into a working model. There, each entry of an item's source list is one
 * segment, holding the id of a built item or -1 for no material. CheckVoiceMixing later resolves
 * those ids against the starting model.
 */
#include "tools/scrstruc/ScrStrucModel.h"

#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"

#include <algorithm>

namespace {

// Stands in the name list wherever the source list holds a padded -1, so both lists stay equally
// long and entry i of each means the same segment.
const char kPlaceholderName[] = "---";

// Rows an item occupies: one per source (at least one).
int Span(const CScrStrucItem& item) { return std::max(1, item.SourceCount()); }

} // namespace

// Touches the selection bit alone, so a join mark in the same flags survives. The casts are needed
// because bit operations on int16_t yield int.
void CScrStrucItem::SetSelected(bool on)
{
    if (on)
        m_flags = static_cast<int16_t>(m_flags | kSelected);
    else
        m_flags = static_cast<int16_t>(m_flags & ~kSelected);
}

// Placeholders are joined like other names, so an item padded in front reads "--- / Violin". An
// item without names gives an empty text.
CString CScrStrucItem::JoinedNames() const
{
    CString out;
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (i > 0)
            out += " / ";
        out += m_names[i];
    }
    return out;
}

// The highest start row plus one, as rows count from 0; a model without items gives 0.
int CScrStrucModel::RowCount() const
{
    int rows = 0;
    for (const auto& level : m_levels)
        for (const auto& item : level)
            rows = std::max(rows, item.m_row + 1);
    return rows;
}

int CScrStrucModel::NewId(int level)
{
    // Ids are never reused: once the counter reaches the 16-bit limit the level takes no more items,
    // where wrapping would hand out ids that sources and parents still point at.
    if (m_nextId[level] >= kIdLimit)
        return -1;
    // The first id of a level is 0, which leaves all negative values free to mean "no parent" or
    // "no source".
    return m_nextId[level]++;
}

// Adds an item as its own source: with id 7 its source list is {7}, which is how edited copies can
// still be traced to the built item. The row is not set here. All built items therefore start on
// equal rows, and the stable sorts in Arrange keep them in build order.
int CScrStrucModel::AddBuilt(int level, int16_t parent, const CString& name, COLORREF colour)
{
    if (level < 0 || level >= kLevels)
        return -1;
    int id = NewId(level);
    if (id < 0)
        return -1;
    CScrStrucItem item;
    item.m_id = static_cast<int16_t>(id);
    item.m_sources = {item.m_id};
    item.m_parent = parent;
    item.m_colour = colour;
    item.m_names = {name};
    m_levels[level].push_back(std::move(item));
    return id;
}

// Places an empty item at the row and answers its index, or -1 if the level, the row or the id
// counter forbids it. The new item goes to the end of the list whatever its row, so indices of
// existing items stay valid.
int CScrStrucModel::Insert(int level, int row)
{
    if (level < 0 || level >= kLevels || row < 0 || row >= kMaxRow)
        return -1;
    int id = NewId(level);
    if (id < 0)
        return -1;
    // The block of items that follow each other without a gap from the row down moves one row.
    auto& items = m_levels[level];
    std::vector<int> block;
    // Span is at least 1, so r grows with each round and the walk ends at the first row where no
    // item starts. With single-row items at 2, 3 and 5, inserting at 2 moves the first two to 3
    // and 4 and leaves 5 alone.
    for (int r = row;;) {
        int at = ItemAtRow(level, r, false);
        if (at < 0 || std::find(block.begin(), block.end(), at) != block.end())
            break;
        block.push_back(at);
        r += Span(items[at]);
    }
    for (int index : block)
        items[index].m_row = static_cast<int16_t>(items[index].m_row + 1);
    CScrStrucItem item;
    item.m_id = static_cast<int16_t>(id);
    // An inserted item has no origin, but it still needs one entry in each list so that it counts
    // as one segment.
    item.m_sources = {-1};
    item.m_names = {CString()};
    item.m_row = static_cast<int16_t>(row);
    items.push_back(std::move(item));
    return Count(level) - 1;
}

// Copies an item with its whole subtree under the given parent. Each copied item is filled up with
// leading placeholders to at least frontCount sources; 0 adds none. Flags are not taken over, so
// copies carry neither the selection nor the join mark of the original.
int CScrStrucModel::DuplicateInto(int level, int index, int row, int16_t parent, int frontCount)
{
    // Taken by value because Insert appends to the same list, which may move its items in memory.
    const CScrStrucItem original = m_levels[level][index];
    int at = Insert(level, row);
    if (at < 0)
        return -1;
    CScrStrucItem& copy = m_levels[level][at];
    copy.m_sources = original.m_sources;
    copy.m_names = original.m_names;
    copy.m_colour = original.m_colour;
    copy.m_parent = parent;
    // With frontCount 3 and one source x, two entries are missing and the list becomes {-1, -1,
    // x}: the copy starts to have material in the third segment.
    int missing = frontCount - copy.SourceCount();
    if (missing > 0) {
        copy.m_sources.insert(copy.m_sources.begin(), static_cast<size_t>(missing), int16_t(-1));
        copy.m_names.insert(copy.m_names.begin(), static_cast<size_t>(missing), CString(kPlaceholderName));
    }
    const int16_t copyId = copy.m_id;
    if (level + 1 < kLevels) {
        std::vector<int16_t> childIds;
        for (int c : Children(level, index))
            childIds.push_back(m_levels[level + 1][c].m_id);
        for (int16_t childId : childIds) {
            int c = FindById(level + 1, childId);
            // The child's row is read anew each round, since inserting the previous copy may have
            // pushed it down. Children at rows 2 and 3: the first copy goes to 3 and moves the
            // second child to 4, whose own copy then goes to 5.
            DuplicateInto(level + 1, c, m_levels[level + 1][c].m_row + 1, copyId, frontCount);
        }
    }
    return at;
}

int CScrStrucModel::Duplicate(int level, int index, int row)
{
    if (level < 0 || level >= kLevels || index < 0 || index >= Count(level))
        return -1;
    return DuplicateInto(level, index, row, m_levels[level][index].m_parent, 0);
}

// Like Duplicate, but the copies get placeholders in front until they have count sources, so their
// material lines up with the last segments.
int CScrStrucModel::DuplicatePadded(int level, int index, int row, int count)
{
    if (level < 0 || level >= kLevels || index < 0 || index >= Count(level))
        return -1;
    return DuplicateInto(level, index, row, m_levels[level][index].m_parent, count);
}

// Fills up at the end, where DuplicateInto fills up in front: the item has material in the early
// segments and none in the later ones. Longer lists are left as they are. The index must be valid,
// as it is not checked.
void CScrStrucModel::PadSources(int level, int index, int count)
{
    CScrStrucItem& item = m_levels[level][index];
    while (item.SourceCount() < count) {
        item.m_sources.push_back(-1);
        item.m_names.emplace_back(kPlaceholderName);
    }
}

// Pads all descendants but not the item itself. Nothing is inserted or erased on the way, so the
// indices from Children can be used directly.
void CScrStrucModel::PadChildren(int level, int index, int count)
{
    if (level + 1 >= kLevels)
        return;
    for (int c : Children(level, index)) {
        PadSources(level + 1, c, count);
        PadChildren(level + 1, c, count);
    }
}

// Deletes the item with its subtree and answers how many items went: a part with two voices gives
// 3. A bad position deletes nothing and gives 0.
int CScrStrucModel::Delete(int level, int index)
{
    if (level < 0 || level >= kLevels || index < 0 || index >= Count(level))
        return 0;
    const int16_t id = m_levels[level][index].m_id;
    int deleted = 0;
    if (level + 1 < kLevels) {
        // Each nested Delete shifts the indices behind the erased item, so the children are
        // remembered by id and looked up one at a time.
        std::vector<int16_t> childIds;
        for (int c : Children(level, index))
            childIds.push_back(m_levels[level + 1][c].m_id);
        for (auto it = childIds.rbegin(); it != childIds.rend(); ++it)
            deleted += Delete(level + 1, FindById(level + 1, *it));
    }
    m_levels[level].erase(m_levels[level].begin() + FindById(level, id));
    return deleted + 1;
}

// Moves the selected items by n rows, one row per round, letting each change places with the
// unselected item it meets. Only rows change; the list order, and with it all indices, stays as it
// is.
void CScrStrucModel::MoveSelected(int level, int n)
{
    if (level < 0 || level >= kLevels || n == 0)
        return;
    auto& items = m_levels[level];
    const int dir = n > 0 ? 1 : -1;
    for (int step = 0; step < std::abs(n); ++step) {
        std::vector<int> selected;
        for (int i = 0; i < Count(level); ++i)
            if (items[i].IsSelected())
                selected.push_back(i);
        if (selected.empty())
            return;
        // The farthest item in the direction of travel moves first, so no selected item lands on
        // another selected one.
        std::stable_sort(selected.begin(), selected.end(), [&](int a, int b) {
            return dir > 0 ? items[a].m_row > items[b].m_row : items[a].m_row < items[b].m_row;
        });
        // The leading item is the first to reach a border, so checking it covers the whole
        // selection. At the border the move ends, and the rounds already made remain.
        const int lead = items[selected.front()].m_row + dir;
        if (lead < 0 || lead >= kMaxRow)
            return;
        for (int s : selected) {
            const int from = items[s].m_row;
            const int to = from + dir;
            // With rows 3 and 4 selected and moving down, 4 changes with the item at 5, then 3
            // changes with that same item, now at 4. The unselected item ends at row 3, above the
            // pair.
            for (int i = 0; i < Count(level); ++i)
                if (i != s && !items[i].IsSelected() && items[i].m_row == to) {
                    items[i].m_row = static_cast<int16_t>(from);
                    break;
                }
            items[s].m_row = static_cast<int16_t>(to);
        }
    }
}

// Selects by row, not by index, from a to b in either order and with both ends included. If b is
// invalid, equal to a or on another level, only a is selected. Existing selections are kept, so
// callers that want a fresh one must clear first.
void CScrStrucModel::SelectRange(CScrStrucPos a, CScrStrucPos b)
{
    if (!a.IsValid() || a.level >= kLevels || a.index >= Count(a.level))
        return;
    if (b.IsValid() && !(a == b) && a.level == b.level && b.index < Count(b.level)) {
        const int lo = std::min(Item(a).m_row, Item(b).m_row);
        const int hi = std::max(Item(a).m_row, Item(b).m_row);
        for (auto& item : m_levels[a.level])
            if (item.m_row >= lo && item.m_row <= hi)
                item.SetSelected(true);
        return;
    }
    Item(a).SetSelected(true);
}

// A level that does not exist, such as -1, matches none in the loop and so clears the selection
// everywhere; SelectOnly relies on this.
void CScrStrucModel::DeselectOthers(int level)
{
    for (int l = 0; l < kLevels; ++l)
        if (l != level)
            for (auto& item : m_levels[l])
                item.SetSelected(false);
}

// Walks in list order, level by level. Feeding each answer back in visits every selected item
// once, provided the lists are not sorted or changed meanwhile. A negative level starts at the
// very beginning.
CScrStrucPos CScrStrucModel::NextSelected(CScrStrucPos after) const
{
    int level = after.level < 0 ? 0 : after.level;
    int index = after.level < 0 ? 0 : after.index + 1;
    // The index returns to 0 for each further level; only the first level searched starts behind
    // the given item.
    for (; level < kLevels; ++level, index = 0)
        for (; index < Count(level); ++index)
            if (m_levels[level][index].IsSelected())
                return {level, index};
    return {};
}

CScrStrucPos CScrStrucModel::FirstSelected() const { return NextSelected({}); }

int CScrStrucModel::CountSelected() const
{
    int n = 0;
    for (const auto& level : m_levels)
        for (const auto& item : level)
            n += item.IsSelected() ? 1 : 0;
    return n;
}

void CScrStrucModel::SelectOnly(CScrStrucPos p)
{
    DeselectOthers(-1);
    Item(p).SetSelected(true);
}

// An item that starts on the row wins over one that merely reaches across it, hence two passes.
// With spanning set, an item at row 4 with three sources also answers for rows 5 and 6.
int CScrStrucModel::ItemAtRow(int level, int row, bool spanning) const
{
    if (level < 0 || level >= kLevels)
        return -1;
    const auto& items = m_levels[level];
    for (int i = 0; i < Count(level); ++i)
        if (items[i].m_row == row)
            return i;
    if (spanning)
        for (int i = 0; i < Count(level); ++i)
            if (row > items[i].m_row && row < items[i].m_row + Span(items[i]))
                return i;
    return -1;
}

// Negative ids are refused at once, so a parent or source of -1 is simply not found.
int CScrStrucModel::FindById(int level, int id) const
{
    if (level < 0 || level >= kLevels || id < 0)
        return -1;
    for (int i = 0; i < Count(level); ++i)
        if (m_levels[level][i].m_id == id)
            return i;
    return -1;
}

int CScrStrucModel::FindParent(int level, int index) const
{
    if (level <= 0 || level >= kLevels || index < 0 || index >= Count(level))
        return -1;
    return FindById(level - 1, m_levels[level][index].m_parent);
}

// Answers indices into the next level, ordered by row rather than by list position. They go stale
// as soon as that level is sorted or loses an item, which is why editing callers turn them into
// ids first.
std::vector<int> CScrStrucModel::Children(int level, int index) const
{
    std::vector<int> out;
    if (level < 0 || level + 1 >= kLevels || index < 0 || index >= Count(level))
        return out;
    const int16_t id = m_levels[level][index].m_id;
    const auto& below = m_levels[level + 1];
    for (int i = 0; i < Count(level + 1); ++i)
        if (below[i].m_parent == id)
            out.push_back(i);
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) { return below[a].m_row < below[b].m_row; });
    return out;
}

// Joins one child of the absorbed score part into the target parent: it is appended to a matching
// child, or copied in as a new one if none matches. joinedCount is the number of segments the
// target had before the join. Answers the index of the resulting item; the joined child itself
// stays until JoinScoreParts deletes it.
int CScrStrucModel::JoinChild(int level, int child, int targetParent, int joinedCount)
{
    if (level < 1 || level >= kLevels || child < 0 || child >= Count(level))
        return -1;
    const CScrStrucItem joined = m_levels[level][child];
    const int16_t parentId = m_levels[level - 1][targetParent].m_id;

    // Only the target's children from before the join take part in matching (they carry the mark).
    int match = -1;
    std::vector<int> candidates = Children(level - 1, targetParent);
    if (level == 2) {
        const CString& name = joined.m_names.empty() ? CString() : joined.m_names.front();
        // The counter says which occurrence of the name this is. The second joined "Violin" sets
        // wanted to 2, skips the first marked "Violin" of the target and meets the second.
        int wanted = ++m_joinNames[name];
        for (int c : candidates) {
            const CScrStrucItem& item = m_levels[level][c];
            if ((item.m_flags & CScrStrucItem::kMark) && !item.m_names.empty() && item.m_names.front() == name
                && --wanted == 0) {
                match = c;
                break;
            }
        }
    } else {
        // Voices are matched by colour, not by name: Build gives each voice number its own entry
        // of the colour table, so voices of the same number meet.
        for (int c : candidates) {
            const CScrStrucItem& item = m_levels[level][c];
            if ((item.m_flags & CScrStrucItem::kMark) && item.m_colour == joined.m_colour) {
                match = c;
                break;
            }
        }
    }

    if (match < 0) {
        int row = m_levels[level - 1][targetParent].m_row;
        // A new child goes below the last rows taken by the target's children. The limit below
        // keeps the row within what Insert accepts.
        for (int c : candidates)
            row = std::max(row, m_levels[level][c].m_row + Span(m_levels[level][c]));
        // The front count includes the child's own sources, so exactly joinedCount placeholders
        // are added. A target with 2 segments and a child with 1 source give 3 entries, the first
        // two empty.
        return DuplicateInto(level, child, std::min(row, kMaxRow - 1), parentId,
                             joinedCount + joined.SourceCount());
    }

    CScrStrucItem& target = m_levels[level][match];
    const int before = target.SourceCount();
    const int16_t matchId = target.m_id;
    target.m_sources.insert(target.m_sources.end(), joined.m_sources.begin(), joined.m_sources.end());
    target.m_names.insert(target.m_names.end(), joined.m_names.begin(), joined.m_names.end());
    if (level + 1 < kLevels) {
        std::vector<int16_t> childIds;
        for (int c : Children(level, child))
            childIds.push_back(m_levels[level + 1][c].m_id);
        // The voices get the part's source count from before the append; the new count would place
        // unmatched voices one join too far back.
        for (int16_t childId : childIds)
            JoinChild(level + 1, FindById(level + 1, childId), FindById(level, matchId), before);
    }
    return FindById(level, matchId);
}

// Appends the segments of one score part to another and deletes the absorbed one. Answers the
// target's index afterwards, which may differ from the one passed in; invalid or equal arguments
// change nothing.
int CScrStrucModel::JoinScoreParts(int target, int other)
{
    if (target < 0 || other < 0 || target >= Count(1) || other >= Count(1) || target == other)
        return target;
    // Occurrences of part names count afresh for every joined score part: the n-th "Violin" of
    // each joined part meets the n-th of the target.
    m_joinNames.clear();
    const int16_t targetId = m_levels[1][target].m_id;
    const int16_t otherId = m_levels[1][other].m_id;
    const int before = m_levels[1][target].SourceCount();
    // The marks must be set before the first JoinChild, which adds children to the same target.
    // Without them, a part just copied in could be taken as the match for the next one.
    for (int p : Children(1, target)) {
        m_levels[2][p].m_flags = static_cast<int16_t>(m_levels[2][p].m_flags | CScrStrucItem::kMark);
        for (int v : Children(2, p))
            m_levels[3][v].m_flags = static_cast<int16_t>(m_levels[3][v].m_flags | CScrStrucItem::kMark);
    }
    std::vector<int16_t> childIds;
    for (int c : Children(1, other))
        childIds.push_back(m_levels[2][c].m_id);
    for (int16_t childId : childIds)
        JoinChild(2, FindById(2, childId), FindById(1, targetId), before);

    const CScrStrucItem joined = m_levels[1][FindById(1, otherId)];
    CScrStrucItem& t = m_levels[1][FindById(1, targetId)];
    t.m_sources.insert(t.m_sources.end(), joined.m_sources.begin(), joined.m_sources.end());
    t.m_names.insert(t.m_names.end(), joined.m_names.begin(), joined.m_names.end());
    // Read before Delete, which erases from the same list and can leave t referring to another
    // item.
    const int count = t.SourceCount();
    // The sources of the absorbed children have been appended or copied by now, so their originals
    // can go along with the score part.
    Delete(1, FindById(1, otherId));
    const int result = FindById(1, targetId);
    // Children that found no partner are still short at the end. After a one-segment part joins
    // another, a target staff without a match becomes {5, -1}, so every list under the target
    // covers all segments.
    PadChildren(1, result, count);
    for (int l = 2; l < kLevels; ++l)
        for (auto& item : m_levels[l])
            item.m_flags = static_cast<int16_t>(item.m_flags & ~CScrStrucItem::kMark);
    return result;
}

// Reorders the list itself, so indices and positions held from before may name other items
// afterwards. Items on equal rows keep their order.
void CScrStrucModel::SortLevel(int level)
{
    std::stable_sort(m_levels[level].begin(), m_levels[level].end(),
                     [](const CScrStrucItem& a, const CScrStrucItem& b) { return a.m_row < b.m_row; });
}

void CScrStrucModel::SortAll()
{
    for (int l = 0; l < kLevels; ++l)
        SortLevel(l);
}

// Assigns all rows anew in two passes: downwards to stack children without gaps in the order of
// their parents, then upwards to centre the shown parents. The present rows decide only the order.
// Indices held by the caller are not valid afterwards.
void CScrStrucModel::Arrange()
{
    // Children one after another, parent by parent; children without a parent follow.
    for (int p = 0; p + 1 < kLevels; ++p) {
        // The level was given new rows in the previous round, so it is sorted again before its own
        // children follow its order.
        SortLevel(p);
        SortLevel(p + 1);
        auto& children = m_levels[p + 1];
        std::vector<bool> placed(children.size(), false);
        int row = 0;
        for (const auto& parent : m_levels[p])
            for (size_t c = 0; c < children.size(); ++c)
                if (!placed[c] && children[c].m_parent == parent.m_id) {
                    // Each child takes as many rows as it has names: three children with 1, 3 and
                    // 1 names start at rows 0, 1 and 4. Rows beyond the limit all fall on the last
                    // one.
                    children[c].m_row = static_cast<int16_t>(std::min(row, kMaxRow - 1));
                    row += std::max<int>(1, static_cast<int>(children[c].m_names.size()));
                    placed[c] = true;
                }
        for (size_t c = 0; c < children.size(); ++c)
            if (!placed[c]) {
                children[c].m_row = static_cast<int16_t>(std::min(row, kMaxRow - 1));
                row += std::max<int>(1, static_cast<int>(children[c].m_names.size()));
            }
    }
    // Parents centred on their children, from the lowest shown parent level up; childless items
    // below the last centred one.
    for (int p = m_shownLevels - 2; p >= 0; --p) {
        auto& parents = m_levels[p];
        std::vector<bool> hasChildren(parents.size(), false);
        int largest = -1;
        for (size_t i = 0; i < parents.size(); ++i) {
            long sum = 0;
            int n = 0;
            for (const auto& child : m_levels[p + 1])
                if (child.m_parent == parents[i].m_id) {
                    sum += child.m_row;
                    ++n;
                }
            if (n > 0) {
                // The mean of the children's start rows, rounded down: children at 0, 1, 2 and 3
                // give 6 / 4 = 1.
                parents[i].m_row = static_cast<int16_t>(sum / n);
                largest = std::max(largest, static_cast<int>(parents[i].m_row));
                hasChildren[i] = true;
            }
        }
        // Starting from -1, childless items take rows 0, 1 and so on when no parent on the level
        // has children.
        for (size_t i = 0; i < parents.size(); ++i)
            if (!hasChildren[i])
                parents[i].m_row = static_cast<int16_t>(std::min(++largest, kMaxRow - 1));
        SortLevel(p);
    }
}

// Answers 0 if the structure holds together, else the code of the first problem, for MessageId.
// The offending item becomes the only selected one, so the selection changes on failure.
int CScrStrucModel::Validate()
{
    for (int l = 1; l < kLevels; ++l)
        for (int i = 0; i < Count(l); ++i)
            if (FindParent(l, i) < 0) {
                SelectOnly({l, i});
                return 1;
            }
    // Row l holds the largest number of children for an item of level l and the code for exceeding
    // it. Reaching the limit exactly is allowed.
    static const int kTooMany[3][2] = {{kMaxScoreParts, 3}, {kMaxParts, 4}, {kMaxVoices, 5}};
    for (int l = 0; l < 3; ++l)
        for (int i = 0; i < Count(l); ++i) {
            const int children = static_cast<int>(Children(l, i).size());
            // Documents and score parts need at least one child; a part without voices is accepted
            // here.
            if (children == 0 && l < 2) {
                SelectOnly({l, i});
                return 2;
            }
            if (children > kTooMany[l][0]) {
                SelectOnly({l, i});
                return kTooMany[l][1];
            }
        }
    return 0;
}

// Checks that no part mixes voices of different source parts within one segment. The start model
// must be the one whose ids the source lists hold. Different source parts in different segments
// are fine, as that is what a join produces.
int CScrStrucModel::CheckVoiceMixing(const CScrStrucModel& start)
{
    for (int p = 0; p < Count(2); ++p) {
        const std::vector<int> voices = Children(2, p);
        size_t segments = 0;
        for (int v : voices)
            segments = std::max(segments, m_levels[3][v].m_sources.size());
        // Segment by segment, every voice with material there must come from the same source part.
        for (size_t s = 0; s < segments; ++s) {
            int sourcePart = -1;
            for (int v : voices) {
                const auto& sources = m_levels[3][v].m_sources;
                // Voices with sources {3, -1} and {7, 9} are compared in segment 0 only; in
                // segment 1 just the second has material.
                if (s >= sources.size() || sources[s] < 0)
                    continue;
                const int sv = start.FindById(3, sources[s]);
                if (sv < 0)
                    continue;
                const int part = start.Level(3)[sv].m_parent;
                if (sourcePart >= 0 && part != sourcePart) {
                    SelectOnly({2, p});
                    return kFailMixing;
                }
                sourcePart = part;
            }
        }
    }
    return 0;
}

UINT CScrStrucModel::MessageId(int code)
{
    switch (code) {
    case 1: return IDS_SCRSTRUC_NO_PARENT;
    case 2: return IDS_SCRSTRUC_NO_CHILD;
    case 3: return IDS_SCRSTRUC_TOO_MANY_SCORE_PARTS;
    case 4: return IDS_SCRSTRUC_TOO_MANY_PARTS;
    case 5: return IDS_SCRSTRUC_TOO_MANY_VOICES;
    case 6: return IDS_SCRSTRUC_MIXED_VOICES;
    default: return 0;
    }
}

CString CScrStrucModel::MessageText(int code)
{
    const CString format = LoadStringText(MessageId(code));
    CString text;
    // Only the three limit messages take a number. The others are used as loaded, so a percent
    // sign in them is not read as a format.
    switch (code) {
    case 3: text.Format(format.GetString(), kMaxScoreParts); break;
    case 4: text.Format(format.GetString(), kMaxParts); break;
    case 5: text.Format(format.GetString(), kMaxVoices); break;
    default: text = format; break;
    }
    return text;
}

// The id counters must come along with the items, or the copy would hand out ids its items already
// use. The number of shown levels is not copied and stays that of the receiving model.
void CScrStrucModel::CopyFrom(const CScrStrucModel& other)
{
    for (int l = 0; l < kLevels; ++l) {
        m_levels[l] = other.m_levels[l];
        m_nextId[l] = other.m_nextId[l];
    }
}

// The counters restart at 0, so ids kept from before will name other items once the model is
// filled again.
void CScrStrucModel::Clear()
{
    for (int l = 0; l < kLevels; ++l) {
        m_levels[l].clear();
        m_nextId[l] = 0;
    }
    m_joinNames.clear();
}

// Rebuilds the tree and, beside it, the maps that lead from item ids back to documents, part
// indices, staff indices and voice numbers. When a level has no more ids, the build stops and
// keeps what it has.
void CScrStrucSnapshot::Build(const std::vector<CScrStrucSourceDoc>& docs, const COLORREF voiceColours[4],
                              COLORREF windowText)
{
    m_model.Clear();
    m_documents.clear();
    m_partIndex.clear();
    m_staffIndex.clear();
    m_voice.clear();
    for (const auto& doc : docs) {
        const int docId = m_model.AddBuilt(0, -1, doc.title, windowText);
        if (docId < 0)
            return;
        m_documents[docId] = doc.document;
        for (size_t p = 0; p < doc.parts.size(); ++p) {
            const auto& part = doc.parts[p];
            // An unnamed part gets the general text only if it is the document's sole part; among
            // several it stays unnamed.
            CString name = part.name;
            if (name.IsEmpty() && doc.parts.size() == 1)
                name = LoadStringText(IDS_SCRSTRUC_SUPER_SYSTEM);
            const int partId = m_model.AddBuilt(1, static_cast<int16_t>(docId), name, windowText);
            if (partId < 0)
                return;
            m_partIndex[partId] = static_cast<int>(p);
            for (const auto& staff : part.staves) {
                const int staffId = m_model.AddBuilt(2, static_cast<int16_t>(partId), staff.name, windowText);
                if (staffId < 0)
                    return;
                m_staffIndex[staffId] = staff.staffIndex;
                for (int v = 0; v < 4; ++v)
                    if (staff.voiceMask & (1u << v)) {
                        const int voiceId = m_model.AddBuilt(3, static_cast<int16_t>(staffId), staff.voiceNames[v],
                                                             voiceColours[v]);
                        if (voiceId < 0)
                            return;
                        m_voice[voiceId] = v;
                    }
            }
        }
    }
}

void CScrStrucSnapshot::Publish(CScrStrucModel& model) const { model.CopyFrom(m_model); }

namespace {
template <class T> T Lookup(const std::map<int, T>& map, int id, T missing)
{
    auto it = map.find(id);
    return it == map.end() ? missing : it->second;
}
} // namespace

// The type is named because nullptr alone would not let the template argument be deduced. Ids are
// counted per level, so each of these lookups must be given an id of its own level; the same
// number on another level is another item.
CDocument* CScrStrucSnapshot::DocumentOf(int id) const { return Lookup<CDocument*>(m_documents, id, nullptr); }
int CScrStrucSnapshot::PartIndexOf(int id) const { return Lookup(m_partIndex, id, -1); }
int CScrStrucSnapshot::StaffIndexOf(int id) const { return Lookup(m_staffIndex, id, -1); }
int CScrStrucSnapshot::VoiceOf(int id) const { return Lookup(m_voice, id, -1); }
