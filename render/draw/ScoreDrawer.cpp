/*
 * Lays out the pages and staves of a score on one canvas, converts between score positions and
 * device pixels, and manages colours, pens, brushes and clipping on the attached context. After
 * Reset, AddPageFrame places a page and sets a vertical cursor, which each AddStaffFrame moves
 * down. Drawing then makes a registered page or line staff current, and the coordinate methods
 * read its frame. Staff frames keep pixels computed with the zoom at registration, while page
 * frames stay in score units. Pushed device state belongs to the attached context, so the stacks
 * are unwound before that context is replaced or dropped.
 */
#include "render/draw/ScoreDrawer.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "library/data/TextStyles.h"
#include "platform/core/Saturate.h"
#include "render/draw/DeviceLimit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kPlacementStart = 3600;  // canvas x and y of the first page, score units
constexpr int kModeSideBySide = 0;
// Two pages share a row in this mode. The values without a constant of their own, 1 and 3, end up
// in the default branch of AddPageFrame.
constexpr int kModeFacing = 2;
constexpr int kModeAtOrigin = 4;
constexpr int kPagesPerFacingRow = 2;
// The low 16 bits of a position word are the position on the staff, where larger means higher; the
// bits above can select a neighbouring staff.
constexpr int kStaffPositionMask = 0xFFFF;
constexpr int kFineSelectorShift = 8;
constexpr int kFineFractionMask = 0xFF;

// The application setting of each palette entry.
constexpr int kPaletteSettings[PALETTE_COUNT] = {
    PROP_COLOR_DEFAULT,
    PROP_COLOR_VOICE_FIRST, PROP_COLOR_VOICE_FIRST + 1, PROP_COLOR_VOICE_FIRST + 2, PROP_COLOR_VOICE_FIRST + 3,
    PROP_COLOR_HIDDEN_SYMBOL,
    1559, 1560, 1562, 1563,
    PROP_COLOR_SELECTED,
    PROP_COLOR_HIGHLIGHTED,
    PROP_COLOR_HIGHLIGHTED_VERT_EVENT,
    PROP_COLOR_PAGE_BACKGROUND,
    PROP_COLOR_IMAGE_PAGE_BACKGROUND,
    PROP_COLOR_ERROR,
    PROP_COLOR_SELECTED_MEASURE,
    PROP_COLOR_MARGINS,
};

const tagStaffFrame& EmptyFrame()
{
    // One lasting object, so that methods returning a reference have something valid to refer to
    // when no staff is current.
    static const tagStaffFrame frame;
    return frame;
}

int ClampToInt(double v)
{
    // Converting a double outside the int range is undefined, so the value is limited before the
    // cast, and infinities and NaN become 0. Fractions are cut toward zero: 3.9 gives 3 and -3.9
    // gives -3.
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0));
}

int ClampToDevice(int64_t v) { return device_limit::Clamp(v); }
int ClampToDevice(double v) { return device_limit::Clamp(v); }

// Each byte of c moved toward b: (c × cw + b × bw) / (cw + bw), or with a shift when given.
COLORREF Blend(COLORREF c, COLORREF b, int cw, int bw)
{
    COLORREF out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const unsigned cb = (c >> shift) & 0xFF, bb = (b >> shift) & 0xFF;
        // With c = 0, b = 255 and weights 1 and 2 a byte becomes 510 / 3 = 170. The weights must
        // not add up to zero.
        out |= static_cast<COLORREF>(((cb * cw + bb * bw) / (cw + bw)) & 0xFF) << shift;
    }
    return out;
}

}  // namespace

bool tagStaffFrame::IsHiddenAt(int x) const
{
    // A fully visible staff is never hidden, whatever its ranges say. For a partly visible one
    // both ends of a range count as visible, and an empty list hides it everywhere.
    if (!partlyVisible) return false;
    for (const XRange& r : visibleRanges)
        if (x >= r.first && x <= r.second) return false;
    return true;
}

// ---- life cycle

CScoreDrawer::CScoreDrawer(const CETextStyleMgr* textStyles) : m_textStyles(textStyles) {}

CScoreDrawer::~CScoreDrawer() { UnwindStacks(); }

void CScoreDrawer::UnwindStacks()
{
    // Each pop method returns at once without an attached context, so this must run while
    // m_attachedDC still names the context the objects were selected into.
    PopPens(static_cast<int>(m_penStack.size()));
    PopBrushes(static_cast<int>(m_brushStack.size()));
    PopTextColors(static_cast<int>(m_textColorStack.size()));
    PopROP2(static_cast<int>(m_rop2Stack.size()));
}

void CScoreDrawer::Reset(int mode)
{
    m_pageFrames.clear();
    m_lineStaffMap.clear();
    m_pageMap.clear();
    m_xOrigin = 0;
    m_verticalCursor = 0;
    m_canvasHeight = 0;
    m_canvasWidth = 0;
    m_rowHeight = 0;
    m_pagesInRow = 0;
    m_placementX = mode == kModeAtOrigin ? 0 : kPlacementStart;
    m_placementY = mode == kModeAtOrigin ? 0 : kPlacementStart;
    m_placementMode = mode;
    // Index 0 names no frame yet; the range checks in the methods that read frames cover the time
    // until a page is added.
    m_currentPageFrame = 0;
    m_currentStaffFrame = 0;
    m_currentLineStaff = nullptr;
}

void CScoreDrawer::Attach(CDC* dc, bool monochrome, bool paperRendering)
{
    // This has to come before the pointer changes: otherwise the old context would keep pens and
    // brushes that are about to be deleted, and the new one would be given objects it never had.
    UnwindStacks();
    m_attachedDC = dc;
    m_deviceHandle = dc ? dc->GetSafeHdc() : nullptr;
    m_paperRendering = paperRendering;
    // The colours are read anew at each attach, so a changed setting shows from the next attach
    // on.
    for (int i = 0; i < PALETTE_COUNT; ++i) m_palette[i] = AppGetDword(kPaletteSettings[i]);
    m_defaultColor = m_palette[PALETTE_DEFAULT];
    m_monochrome = monochrome;
    // The stroke is 60 score units at the current zoom, but at least one pixel: a zoom of 5
    // percent gives 3, a zoom of 1 percent falls below a pixel and is raised to 1. The zoom must
    // therefore be set before attaching.
    m_minimumStroke = std::max(1, ClampToInt(m_zoomPercent * 60 / 100));
    // A device drawn on before and not detached may be gone by now.
    if (GetDC() != dc) ForgetDevice();
    DeleteFonts();
}

void CScoreDrawer::DetachDC()
{
    UnwindStacks();
    m_deviceHandle = nullptr;
    m_attachedDC = nullptr;
    // The glyph layer must not draw on a context it no longer has, nor leave its fonts in it.
    ReleaseDevice();
}

// ---- frames

void CScoreDrawer::AddPageFrame(const CScorePage* key, int width, int height, int leftMargin, int topMargin,
                                int rightMargin, int bottomMargin, int reserve1, int reserve2, bool endsRow)
{
    // The page's lengths come from the score file: every sum is held in the int range.
    const int x = m_placementX, y = m_placementY;
    m_xOrigin = SaturatingAdd(x, leftMargin);
    // The cursor starts under the top margin and both reserves. They are added as long long, since
    // three lengths from a file could overflow an int before SaturatingAdd sees the sum.
    m_verticalCursor = SaturatingAdd(y, static_cast<long long>(topMargin) + reserve1 + reserve2);
    m_currentPageFrame = static_cast<int>(m_pageFrames.size());
    // No staff of the new page is current until AddStaffFrame registers one.
    m_currentStaffFrame = -1;
    // A key registered a second time leads to its newest frame; the earlier frame stays in the
    // list.
    m_pageMap[key] = m_currentPageFrame;

    tagPageFrame frame;
    frame.left = x;
    frame.top = y;
    frame.right = SaturatingAdd(x, width);
    frame.bottom = SaturatingAdd(y, height);
    frame.topMargin = topMargin;
    frame.leftMargin = leftMargin;
    frame.bottomMargin = bottomMargin;
    frame.rightMargin = rightMargin;
    m_pageFrames.push_back(std::move(frame));

    m_canvasHeight = std::max(m_canvasHeight, frame.bottom);
    m_canvasWidth = std::max(m_canvasWidth, frame.right);
    m_rowHeight = std::max(m_rowHeight, height);
    ++m_pagesInRow;

    // Neighbouring pages stand three staff units apart. What follows only prepares the place of
    // the next page; this one is already stored.
    const long long gap = 3LL * m_staffUnit;
    switch (m_placementMode) {
    case kModeSideBySide:
        m_placementX = SaturatingAdd(x, width + gap);
        break;
    case kModeFacing:
        // A row ends after two pages, or earlier when the caller asks for it. The next row starts
        // under the tallest page of this one: heights of 10000 and 12000 with a gap of 300 move y
        // down by 12300.
        if (endsRow || m_pagesInRow >= kPagesPerFacingRow) {
            m_placementX = kPlacementStart;
            m_placementY = SaturatingAdd(y, gap + m_rowHeight);
            m_pagesInRow = 0;
            m_rowHeight = 0;
        } else {
            m_placementX = SaturatingAdd(x, width + gap);
        }
        break;
    case kModeAtOrigin:
        // Every page lies at the origin on top of the others, so the canvas grows only to the
        // largest page.
        m_placementX = 0;
        m_placementY = 0;
        m_pagesInRow = 0;
        m_rowHeight = 0;
        break;
    default:  // modes 1 and 3: one column
        // The row height is cleared after each page, so here it is the height of this page alone.
        m_placementY = SaturatingAdd(y, gap + m_rowHeight);
        m_rowHeight = 0;
        break;
    }
}

void CScoreDrawer::AddStaffFrame(int staffNumber, const CLineStaff* lineStaff, int xOffset, int spaceAbove,
                                 int staffSpace, int spaceBelow, int stavesInLine, bool joinsAbove, bool joinsBelow,
                                 bool firstInLine, bool lastInLine, bool partlyVisible, const XRangeList& visibleRanges,
                                 int topLinePosition, int bottomLinePosition)
{
    if (m_pageFrames.empty()) return;  // staves are registered on a page
    tagPageFrame& page = m_pageFrames[static_cast<size_t>(m_currentPageFrame)];
    m_currentStaffFrame = static_cast<int>(page.staffFrames.size());
    // Indices are stored instead of pointers because the frame vectors may move their contents as
    // they grow.
    m_lineStaffMap[lineStaff] = {m_currentPageFrame, m_currentStaffFrame};
    // The staff's spaces and staff space come from the score file: the cursor saturates.
    m_verticalCursor = SaturatingAdd(m_verticalCursor, spaceAbove);

    tagStaffFrame frame;
    frame.xOrigin = SaturatingAdd(m_xOrigin, xOffset);
    // The cursor has already passed the space above, so this is the pixel row of the staff's top
    // line.
    frame.top = ToPixels(m_verticalCursor);
    // At least two pixels, so that half a staff space, the distance between neighbouring
    // positions, never becomes zero.
    frame.staffSpace = std::max(2, ToPixels(staffSpace));
    frame.exactStaffSpace = staffSpace * m_zoomPercent / 100;
    frame.stavesInLine = stavesInLine;
    frame.spaceAbove = ToPixels(spaceAbove);
    frame.spaceBelow = ToPixels(spaceBelow);
    frame.staffNumber = staffNumber;
    frame.partlyVisible = partlyVisible;
    frame.visibleRanges = visibleRanges;
    // Line positions from the file beyond the position words' range are held at its ends.
    frame.topLinePosition = std::clamp(topLinePosition, 0, kStaffPositionMask);
    frame.bottomLinePosition = std::clamp(bottomLinePosition, 0, kStaffPositionMask);
    frame.flags = (joinsAbove ? STAFF_FRAME_JOINS_ABOVE : 0) | (joinsBelow ? STAFF_FRAME_JOINS_BELOW : 0) |
                  (firstInLine ? STAFF_FRAME_FIRST_IN_LINE : 0) | (lastInLine ? STAFF_FRAME_LAST_IN_LINE : 0);
    page.staffFrames.push_back(std::move(frame));

    // Two positions make one staff space, so five lines, 8 positions apart, are four staff spaces
    // high. The cursor moves on in score units rather than pixels, so rounding does not build up
    // from staff to staff.
    const int64_t height = (static_cast<int64_t>(topLinePosition) - bottomLinePosition) * staffSpace / 2;
    m_verticalCursor = SaturatingAdd(m_verticalCursor, height + spaceBelow);
}

void CScoreDrawer::SetStaffVisibleRanges(const XRangeList& ranges)
{
    if (m_currentPageFrame < 0 || m_currentPageFrame >= static_cast<int>(m_pageFrames.size())) return;
    auto& frames = m_pageFrames[static_cast<size_t>(m_currentPageFrame)].staffFrames;
    if (m_currentStaffFrame < 0 || m_currentStaffFrame >= static_cast<int>(frames.size())) return;
    // Only the ranges are replaced. They have an effect in IsHiddenAt only if the staff was
    // registered as partly visible.
    frames[static_cast<size_t>(m_currentStaffFrame)].visibleRanges = ranges;
}

int CScoreDrawer::ComputeTextStaffSpace()
{
    int smallest = INT_MAX, largest = INT_MIN;
    for (const tagPageFrame& page : m_pageFrames)
        for (const tagStaffFrame& f : page.staffFrames) {
            smallest = std::min(smallest, f.staffSpace);
            largest = std::max(largest, f.staffSpace);
        }
    int64_t sum = 0;
    int64_t count = 0;
    for (const tagPageFrame& page : m_pageFrames)
        for (const tagStaffFrame& f : page.staffFrames)
            if (f.staffSpace != smallest && f.staffSpace != largest) {
                sum += f.staffSpace;
                ++count;
            }
    m_textStaffSpaceValue = count > 0 ? static_cast<int>(sum / count) : smallest;  // INT_MAX without staves
    return m_textStaffSpaceValue;
}

const CLineStaff* CScoreDrawer::SetCurrentLineStaff(const CLineStaff* lineStaff)
{
    const auto it = m_lineStaffMap.find(lineStaff);
    if (it == m_lineStaffMap.end()) {
        // A line staff that was never registered has no frame: it is not entered as another
        // page's first staff. The page stays; drawing on it finds the empty frame.
        m_currentStaffFrame = -1;
    } else {
        // The page changes along with the staff, but the horizontal origin does not:
        // UseStaffOrigin has to be called for that.
        m_currentPageFrame = it->second.first;
        m_currentStaffFrame = it->second.second;
    }
    m_currentLineStaff = lineStaff;
    return lineStaff;
}

bool CScoreDrawer::SetCurrentPage(const CScorePage* key)
{
    const int index = PageFrameOf(key);
    // An unknown page leaves the current page and staff untouched.
    if (index < 0) return false;
    m_currentPageFrame = index;
    m_currentStaffFrame = -1;
    m_currentLineStaff = nullptr;
    return true;
}

const tagStaffFrame& CScoreDrawer::CurrentStaffFrame() const
{
    if (m_currentPageFrame < 0 || m_currentPageFrame >= static_cast<int>(m_pageFrames.size())) return EmptyFrame();
    const auto& frames = m_pageFrames[static_cast<size_t>(m_currentPageFrame)].staffFrames;
    if (m_currentStaffFrame < 0 || m_currentStaffFrame >= static_cast<int>(frames.size())) return EmptyFrame();
    // The reference points into the frame list: adding a staff to the page, or Reset, can
    // invalidate it.
    return frames[static_cast<size_t>(m_currentStaffFrame)];
}

int CScoreDrawer::PageFrameOf(const CScorePage* key) const
{
    const auto it = m_pageMap.find(key);
    return it == m_pageMap.end() ? -1 : it->second;
}

// Takes effect for the staff current at this moment, so it belongs after SetCurrentLineStaff.
// PushOrigin before it and PopOrigin after it bring the earlier origin back.
void CScoreDrawer::UseStaffOrigin() { m_xOrigin = CurrentStaffFrame().xOrigin; }

void CScoreDrawer::PushOrigin() { m_originStack.push_back(m_xOrigin); }

void CScoreDrawer::PopOrigin()
{
    if (m_originStack.empty()) return;  // unbalanced pop: keep the origin
    m_xOrigin = m_originStack.back();
    m_originStack.pop_back();
}

// ---- page geometry

int CScoreDrawer::HitTestPage(const CPoint& point) const
{
    for (size_t i = 0; i < m_pageFrames.size(); ++i) {
        const tagPageFrame& f = m_pageFrames[i];
        // The point is compared in score units, as page frames are stored. The left and top edges
        // belong to the page, the right and bottom ones do not, and where pages overlap the first
        // one registered wins.
        if (point.x >= f.left && point.x < f.right && point.y >= f.top && point.y < f.bottom) return static_cast<int>(i);
    }
    return -1;
}

CRect CScoreDrawer::GetSystemRect(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_pageFrames.size())) return CRect(0, 0, 0, 0);
    const tagPageFrame& f = m_pageFrames[static_cast<size_t>(index)];
    return CRect(ToPixels(f.left), ToPixels(f.top), ToPixels(f.right), ToPixels(f.bottom));
}

CRect CScoreDrawer::GetSystemRectWithShadow(int index) const
{
    CRect r = GetSystemRect(index);
    // An invalid index returns the empty rectangle as it is, without the added shadow.
    if (index < 0 || index >= static_cast<int>(m_pageFrames.size())) return r;
    const tagPageFrame& f = m_pageFrames[static_cast<size_t>(index)];
    // The shadow widens the rectangle by one staff unit to the right and below, plus one pixel.
    r.right = ToPixels(m_staffUnit) + ToPixels(f.right) + 1;
    r.bottom = ToPixels(m_staffUnit) + ToPixels(f.bottom) + 1;
    return r;
}

CPoint CScoreDrawer::GetSystemOrigin(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_pageFrames.size())) return CPoint(0, 0);
    return GetSystemOriginPixels(index);
}

CPoint CScoreDrawer::GetSystemOriginUnits(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_pageFrames.size())) return CPoint(0, 0);
    const tagPageFrame& f = m_pageFrames[static_cast<size_t>(index)];
    return CPoint(f.left, f.top);
}

CPoint CScoreDrawer::GetSystemOriginPixels(int index) const
{
    const CPoint units = GetSystemOriginUnits(index);
    return CPoint(ToPixels(units.x), ToPixels(units.y));
}

// ---- coordinates

int CScoreDrawer::ToPixels(double units) const { return ClampToDevice(units * m_zoomPercent / 100); }

const tagStaffFrame& CScoreDrawer::SelectFrame(int word, int selectMask, int nextBit, int previousBit, int& offset) const
{
    // Set before the early returns, because the callers add the offset to the empty frame's values
    // as well.
    offset = 0;
    if (m_currentPageFrame < 0 || m_currentPageFrame >= static_cast<int>(m_pageFrames.size())) return EmptyFrame();
    const auto& frames = m_pageFrames[static_cast<size_t>(m_currentPageFrame)].staffFrames;
    const int n = static_cast<int>(frames.size());
    if (n == 0) return EmptyFrame();
    int i = m_currentStaffFrame;
    const int selector = word & selectMask;
    if (selector == nextBit) ++i;
    else if (selector == previousBit) --i;
    // A selector may lead past the first or last staff of the page. The edge staff is then used,
    // shifted by its own space above or below in pixels, so the position still lands outside that
    // staff instead of on it.
    if (i < 0) {
        i = 0;
        offset = -frames[0].spaceAbove;
    }
    if (i > n - 1) {
        i = n - 1;
        offset = frames[static_cast<size_t>(i)].spaceBelow;
    }
    return frames[static_cast<size_t>(i)];
}

int CScoreDrawer::StaffPositionToY(int positionWord) const
{
    int c = 0;
    const tagStaffFrame& f = SelectFrame(positionWord, STAFF_SELECT_MASK, STAFF_SELECT_NEXT, STAFF_SELECT_PREVIOUS, c);
    const int p = positionWord & kStaffPositionMask;
    // Larger positions lie higher and so give a smaller y. With top = 100, a staff space of 10 and
    // the top line at 40, position 38 gives 110 and 39 gives 105. Multiplying before halving keeps
    // an odd staff space exact over two positions.
    const int64_t y = (static_cast<int64_t>(f.topLinePosition) - p) * f.staffSpace / 2 + f.top + c;
    return ClampToDevice(y);
}

double CScoreDrawer::StaffPositionToYExact(int positionWord) const
{
    int c = 0;
    const tagStaffFrame& f = SelectFrame(positionWord, STAFF_SELECT_MASK, STAFF_SELECT_NEXT, STAFF_SELECT_PREVIOUS, c);
    const int p = positionWord & kStaffPositionMask;
    // Uses the unrounded staff space and does not limit the result; the staff's top and the offset
    // are still whole pixels.
    return (f.topLinePosition - p) * f.exactStaffSpace * 0.5 + f.top + c;
}

int CScoreDrawer::FinePositionToY(int fineWord) const
{
    // Dropping the fraction byte brings the selector bits back to their usual places, so the rest
    // is an ordinary position word.
    const int word = static_cast<int>(static_cast<unsigned>(fineWord) >> kFineSelectorShift);
    int c = 0;
    const tagStaffFrame& f = SelectFrame(word, STAFF_SELECT_MASK, STAFF_SELECT_NEXT, STAFF_SELECT_PREVIOUS, c);
    const int fraction = fineWord & kFineFractionMask;
    // The fraction raises the point by up to half a staff space, with 255 standing for all of it.
    // At a staff space of 10, position 38 at y 110 with fraction 255 gives 105, the same y as
    // position 39 with fraction 0; fraction 128 gives 108.
    return ClampToDevice(StaffPositionToY(word) - static_cast<int64_t>(f.staffSpace / 2) * fraction / 255);
}

double CScoreDrawer::FinePositionToYExact(int fineWord) const
{
    const int word = static_cast<int>(static_cast<unsigned>(fineWord) >> kFineSelectorShift);
    int c = 0;
    const tagStaffFrame& f = SelectFrame(word, STAFF_SELECT_MASK, STAFF_SELECT_NEXT, STAFF_SELECT_PREVIOUS, c);
    const int fraction = fineWord & kFineFractionMask;
    // The half space is cut to whole pixels, so the fraction moves the result in whole pixels;
    // only the position part uses the exact staff space.
    const int halfSpace = ClampToInt(f.exactStaffSpace * 0.5);
    return StaffPositionToYExact(word) - halfSpace * fraction / 255;
}

int CScoreDrawer::YToPosition(int y, int pageIndex, int staffIndex, bool lines) const
{
    if (pageIndex < 0 || pageIndex >= static_cast<int>(m_pageFrames.size())) return 0;
    const auto& frames = m_pageFrames[static_cast<size_t>(pageIndex)].staffFrames;
    if (staffIndex < 0 || staffIndex >= static_cast<int>(frames.size())) return 0;
    const tagStaffFrame& f = frames[static_cast<size_t>(staffIndex)];
    // One step is a full staff space when only lines are wanted and half of one otherwise. The
    // lower limit of one pixel keeps the division below from meeting zero.
    const double h = std::max(1.0, lines ? static_cast<double>(f.staffSpace) : f.staffSpace * 0.5);
    // Adding a half before the cut rounds to the nearest step below the top line. With top = 100,
    // steps of 5 and the top line at 40, y = 112 gives 2.9, cut to 2, and so position 38.
    const int steps = ClampToInt((static_cast<double>(y) - f.top) / h + 0.5);
    const int64_t position = f.topLinePosition - static_cast<int64_t>(lines ? 2 : 1) * steps + (y < f.top ? 1 : 0);
    // The result carries no selector bits; callers that need a full position word add one
    // themselves.
    return static_cast<int>(position & kStaffPositionMask);
}

int CScoreDrawer::YToStaffPosition(int y, int pageIndex, int staffIndex) const
{
    return YToPosition(y, pageIndex, staffIndex, false);
}

int CScoreDrawer::YToLinePosition(int y, int pageIndex, int staffIndex) const
{
    return YToPosition(y, pageIndex, staffIndex, true);
}

int CScoreDrawer::YToCrossStaffPosition(int y, bool allowNeighbours, int preferredSelector) const
{
    const int page = m_currentPageFrame;
    const int i = m_currentStaffFrame;
    const int d = YToStaffPosition(y, page, i);
    if (!allowNeighbours) return d | STAFF_SELECT_CURRENT;
    if (page < 0 || page >= static_cast<int>(m_pageFrames.size())) return d | STAFF_SELECT_CURRENT;
    const auto& frames = m_pageFrames[static_cast<size_t>(page)].staffFrames;
    const int n = static_cast<int>(frames.size());
    if (i < 0 || i >= n) return d | STAFF_SELECT_CURRENT;
    const tagStaffFrame& f = frames[static_cast<size_t>(i)];
    // The staff above qualifies only if it is in the same line and its number directly precedes
    // this one, so a staff left out between them rules the neighbour out.
    if (i > 0 && !(f.flags & STAFF_FRAME_FIRST_IN_LINE) && f.staffNumber == frames[static_cast<size_t>(i - 1)].staffNumber + 1) {
        const int g = YToStaffPosition(y, page, i - 1);
        // Since larger means higher, d above the top line says that y has left this staff upward.
        // That is enough if the caller already prefers the previous staff; otherwise y must rise
        // past that staff's bottom line. In the gap between two staves the preference thus
        // decides.
        if ((preferredSelector == STAFF_SELECT_PREVIOUS && d > STAFF_POSITION_TOP_LINE) || g > STAFF_POSITION_BOTTOM_LINE)
            return g | STAFF_SELECT_PREVIOUS;
    }
    // Reached only when the staff above did not take the point, so the upper neighbour has
    // precedence over the lower one.
    if (i >= n - 1 || (f.flags & STAFF_FRAME_LAST_IN_LINE)) return d | STAFF_SELECT_CURRENT;
    if (frames[static_cast<size_t>(i + 1)].staffNumber == f.staffNumber + 1) {
        const int l = YToStaffPosition(y, page, i + 1);
        // The mirror image of the upper case: leaving this staff downward is enough with the
        // preference, otherwise y must fall below the next staff's top line.
        if ((preferredSelector == STAFF_SELECT_NEXT && d < STAFF_POSITION_BOTTOM_LINE) || l < STAFF_POSITION_TOP_LINE)
            return l | STAFF_SELECT_NEXT;
    }
    return d | STAFF_SELECT_CURRENT;
}

int CScoreDrawer::YToOwnLinePosition(int y) const
{
    return YToLinePosition(y, m_currentPageFrame, m_currentStaffFrame) | STAFF_SELECT_CURRENT;
}

int CScoreDrawer::GetStaffSpace() const { return CurrentStaffFrame().staffSpace; }

void CScoreDrawer::SelectStaffFontScale()
{
    SelectFontScale(m_attachedDC, GetStaffSpace(), m_textStaffSpaceValue, m_zoomPercent);
}

// ---- colours

COLORREF CScoreDrawer::GetPaletteColor(int entry) const
{
    // An entry outside the palette yields the default colour instead of reading past the array.
    return entry >= 0 && entry < PALETTE_COUNT ? m_palette[entry] : m_defaultColor;
}

COLORREF CScoreDrawer::ElementColor(int voiceIndex, int flags, COLORREF color) const
{
    flags &= 0xFF;
    // Black wins over all other flags and leaves before the fading below.
    if (flags & DRAW_BLACK) return 0;
    const bool byVoice = voiceIndex >= 0 && voiceIndex <= 3 && m_voiceColouring;
    COLORREF c;
    // The order is the precedence: when several flags are set, the first match counts, so a
    // selected hidden symbol shows the selection colour. The caller's colour is used only if none
    // of the states before it applies.
    if (flags & DRAW_PAGE_BACKGROUND) c = m_palette[PALETTE_PAGE_BACKGROUND];
    else if (flags & DRAW_HIGHLIGHTED_VERT_EVENT) c = m_palette[PALETTE_HIGHLIGHTED_VERT_EVENT];
    else if (flags & DRAW_HIGHLIGHTED) c = m_palette[PALETTE_HIGHLIGHTED];
    else if (flags & DRAW_SELECTED) c = m_palette[PALETTE_SELECTED];
    else if (flags & DRAW_HIDDEN) c = byVoice ? m_palette[PALETTE_HIDDEN_VOICE_1 + voiceIndex] : m_palette[PALETTE_HIDDEN];
    else if (flags & DRAW_CALLER_COLOR) c = color;
    else c = byVoice ? m_palette[PALETTE_VOICE_1 + voiceIndex] : m_defaultColor;
    // Without one of these four flags the colour is mixed with two parts of page background, so
    // black on white becomes 170 in each colour byte. A highlighted vertical event is not among
    // them and fades too unless full strength is asked for.
    if (!(flags & (DRAW_PAGE_BACKGROUND | DRAW_FULL_STRENGTH | DRAW_HIGHLIGHTED | DRAW_SELECTED)))
        c = Blend(c, m_palette[PALETTE_PAGE_BACKGROUND], 1, 2);
    return c;
}

COLORREF CScoreDrawer::FaintDefaultColor() const
{
    const COLORREF d = m_defaultColor, b = m_palette[PALETTE_PAGE_BACKGROUND];
    COLORREF out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const unsigned db = (d >> shift) & 0xFF, bb = (b >> shift) & 0xFF;
        // One part default colour to seven parts background: black on white gives 1785 >> 3 = 223.
        out |= static_cast<COLORREF>(((db + 7 * bb) >> 3) & 0xFF) << shift;
    }
    return out;
}

COLORREF CScoreDrawer::TextStyleColor(int styleIndex) const
{
    // Without a style manager, or with an index outside its list, text takes the default colour.
    if (!m_textStyles || styleIndex < 0 || styleIndex >= m_textStyles->GetSize()) return m_defaultColor;
    return m_textStyles->GetAt(styleIndex).color;
}

// ---- device-state stacks

void CScoreDrawer::PushPen(COLORREF color, int width, int style)
{
    // Nothing is recorded without a context, and the pops do nothing then either, so paired calls
    // stay balanced as long as the context does not change between them.
    if (!m_attachedDC) return;
    auto pen = std::make_unique<CPen>(style, width, color);
    CPen* previous = m_attachedDC->SelectObject(pen.get());
    // The stack owns the pen for as long as it is selected. It lives on the heap so that its
    // address holds when the vector grows.
    m_penStack.push_back({previous, std::move(pen)});
}

void CScoreDrawer::PushBrush(COLORREF color)
{
    if (!m_attachedDC) return;
    auto brush = std::make_unique<CBrush>(color);
    CBrush* previous = m_attachedDC->SelectObject(brush.get());
    m_brushStack.push_back({previous, std::move(brush)});
}

void CScoreDrawer::PushTextColor(COLORREF color)
{
    if (!m_attachedDC) return;
    m_textColorStack.push_back(m_attachedDC->SetTextColor(color));
}

void CScoreDrawer::PushROP2(int mode)
{
    if (!m_attachedDC) return;
    m_rop2Stack.push_back(m_attachedDC->SetROP2(mode));
}

void CScoreDrawer::PopPens(int count)
{
    if (!m_attachedDC) return;
    // Asking for more than was pushed ends at the empty stack, so the context is never taken back
    // beyond its first saved pen.
    for (int i = 0; i < count && !m_penStack.empty(); ++i) {
        // The previous pen must be selected before the entry goes, because GDI cannot properly
        // delete an object that is still selected.
        m_attachedDC->SelectObject(m_penStack.back().previous);
        m_penStack.pop_back();  // deletes the pushed pen, no longer selected
    }
}

void CScoreDrawer::PopBrushes(int count)
{
    if (!m_attachedDC) return;
    for (int i = 0; i < count && !m_brushStack.empty(); ++i) {
        // As with the pens, the old brush goes back in before the pushed one is destroyed.
        m_attachedDC->SelectObject(m_brushStack.back().previous);
        m_brushStack.pop_back();
    }
}

void CScoreDrawer::PopTextColors(int count)
{
    if (!m_attachedDC) return;
    for (int i = 0; i < count && !m_textColorStack.empty(); ++i) {
        m_attachedDC->SetTextColor(m_textColorStack.back());
        m_textColorStack.pop_back();
    }
}

void CScoreDrawer::PopROP2(int count)
{
    if (!m_attachedDC) return;
    for (int i = 0; i < count && !m_rop2Stack.empty(); ++i) {
        m_attachedDC->SetROP2(m_rop2Stack.back());
        m_rop2Stack.pop_back();
    }
}

void CScoreDrawer::PushColor(COLORREF color)
{
    // A pen of width 0 is one pixel wide at any scale. Each call adds one entry to three stacks,
    // and PopElementColor with a count of 1 takes all three back.
    PushPen(color, 0, PS_SOLID);
    PushBrush(color);
    PushTextColor(color);
}

void CScoreDrawer::PushElementColor(int flags, int voiceIndex, COLORREF color)
{
    PushColor(ElementColor(voiceIndex, flags, color));
}

void CScoreDrawer::PopElementColor(int count)
{
    PopTextColors(count);
    PopBrushes(count);
    PopPens(count);
}

// ---- clipping

void CScoreDrawer::ClearClip()
{
    // A null region removes the clip altogether, so drawing is again limited only by the device
    // surface.
    if (m_attachedDC) m_attachedDC->SelectClipRgn(nullptr);
}

void CScoreDrawer::ClipToXRanges(const XRangeList& ranges)
{
    if (!m_attachedDC) return;
    CRgn region;
    // CombineRgn needs an existing region as its target, so the union starts from an empty one.
    // With an empty list it stays empty and nothing is drawn at all.
    region.CreateRectRgn(0, 0, 0, 0);
    m_attachedDC->SelectClipRgn(&region);
    // Rows over the whole device, so staves far down a tall surface stay inside the strips.
    const int bottom = std::max(1, m_attachedDC->GetDeviceCaps(VERTRES));
    const CPoint org = m_attachedDC->GetViewportOrg();
    for (const XRange& r : ranges) {
        CRgn strip;
        // Clip regions are given in device coordinates and ignore the viewport origin, so the
        // origin is added by hand.
        strip.CreateRectRgn(org.x + XToPixels(r.first), 0, org.x + XToPixels(r.second), bottom);
        region.CombineRgn(&region, &strip, RGN_OR);
    }
    // GDI copies the region at the time of the call. The finished union must therefore be selected
    // again here, and the local object may go away on return. It replaces the earlier clip instead
    // of narrowing it.
    m_attachedDC->SelectClipRgn(&region);
}

bool CScoreDrawer::IsXRangeVisible(const XRange* range, const CRect* clip) const
{
    // Without a range or a clip there is nothing to rule the element out, so it counts as visible.
    if (!range || !clip) return true;
    const int64_t c = XToPixels(range->first);
    const int64_t b = XToPixels(range->second);
    const int64_t w = std::llabs(b - c);
    // The range is widened by its own width on both sides, so symbols that reach past it are not
    // dropped. A range from 100 to 120 still counts for a clip starting at 135, since 120 + 20 =
    // 140.
    return c - w <= clip->right && b + w >= clip->left;
}
