// CScorePage: one page of a part's layout. It begins with a copy of the page format it was made
// with, holds its lines top to bottom, and keeps the title and composer reserves that the part's
// first page leaves free above the lines. The part owns its pages; the score's flat page list
// points to them and gives each its index there.
#pragma once

#include "platform/core/Geometry.h"
#include "score/model/PageFormat.h"

#include <memory>
#include <vector>

class CBitmap;
class CLineStaff;
class IDrawController;
class IScoreSelection;
class CPageLine;
class CPart;
class CScoreDrawer;
class CSystem;
class CStaff;
class COperationTransaction;

class CScorePage {
public:
    CScorePage(const CPageFormat& format, int pageIndex, CPart* part);
    ~CScorePage();
    CScorePage(const CScorePage&) = delete;
    CScorePage& operator=(const CScorePage&) = delete;

    // Justifies the line to the printable width, builds its line staves and, when the page already
    // holds a line, refuses it (false, the line stays with the caller) when it does not fit below
    // the lines and reserves or starts a new page. A line taller than the page alone is shrunk by
    // its excess. On success the page takes the line and lays out its headers and end.
    bool AddLine(std::unique_ptr<CPageLine>& line);
    // Drops the lines from index count on; the used height is again the one before them.
    void TruncateLines(int count);
    // Registers the page frame and every line's staff frames (with the drawing glue).
    void RegisterFrames(CScoreDrawer& drawer);
    // Draws the page: with a controller its frame and margins, then (always) the page number,
    // title and composer on this page's own frame, the dialog shading and every line. Without a
    // controller the drawing is print-like. clip: device pixels, or null for everything.
    void Draw(CScoreDrawer& drawer, IDrawController* controller, const CRect* clip);
    // The page frame in its image-page colour and, with an image, the scanned page inside clip.
    void DrawFrame(CScoreDrawer& drawer, CBitmap* image, const CRect& clip);
    // The paper height becomes the reserves, both margins and the first line's height.
    void FitHeightToFirstLine();
    // Top margin, reserves and the heights of the lines above the line (0 for a line elsewhere).
    int GetLineTop(const CPageLine* line) const;
    // Every line lays itself out again and releases its records.
    void RelayoutLines();
    // Every line whose first bar's index is at least systemIndex deletes the staff's line staff
    // when it shows the staff (CLineStaff::DeleteStaff).
    void DeleteStaffFromSystem(COperationTransaction* transaction, const CStaff* staff, int systemIndex);
    // Every line lays itself out again and rebuilds its records.
    void RebuildAllLines();
    // Every line's drag selection of items (matching the tool) and of measures.
    IScoreSelection* SelectItemsInDragRect(IScoreSelection* selection, CScoreDrawer& drawer, DWORD toolFlags, UINT toolId,
                                           DWORD toolExtra) const;
    IScoreSelection* SelectMeasuresInDragRect(IScoreSelection* selection, CScoreDrawer& drawer) const;

    int GetPrintableWidth() const { return m_format.GetAreaWidth(); }
    int GetPrintableHeight() const { return m_format.GetAreaHeight(); }
    CSize GetSize() const { return CSize(m_format.GetWidth(), m_format.GetHeight()); }
    bool IsFirstPageOfPart() const { return m_pageIndex == 0; }
    const CPageFormat& GetFormat() const { return m_format; }
    CPageFormat& GetFormat() { return m_format; }
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    CPageLine* GetLine(int i) const;
    int GetUsedHeight() const { return m_usedHeight; }
    int GetPageIndex() const { return m_pageIndex; }
    CPart* GetPart() const { return m_part; }
    int GetTitleReserve() const { return m_titleReserve; }
    int GetComposerReserve() const { return m_composerReserve; }
    void SetReserves(int title, int composer)
    {
        m_titleReserve = title;
        m_composerReserve = composer;
    }
    // Navigation and lookups. Prev/next lines cross to the part's neighbouring pages; with no line
    // given they answer this page's last (first) line.
    int IndexOfLine(const CPageLine* line) const;
    CPageLine* GetPrevLine(const CPageLine* line) const;
    CPageLine* GetNextLine(const CPageLine* line) const;
    bool IsFirstLine(const CPageLine* line) const;
    bool IsLastLine(const CPageLine* line) const;
    // The first line whose first and last bars' start-barline numbers bracket n.
    CPageLine* FindLineByMeasureNumber(int n) const;
    // The first line whose first and last bar indices bracket i.
    CPageLine* FindLineBySystemIndex(int i) const;
    CPageLine* FindLineOfSystem(const CSystem* system) const;
    // Hit tests over every line (point x in score units, y in pixels); the line comes out too.
    CLineStaff* HitLineStaff(const CPoint& point, CScoreDrawer& drawer, CPageLine** outLine) const;
    // The smallest squared distance over all lines (the first on ties), INT_MAX without a line staff.
    int FindNearestLineStaff(const CPoint& point, const CScoreDrawer& drawer, CLineStaff** out) const;

    // Index in the score's flat page list.
    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }

private:
    CPageFormat m_format;
    std::vector<std::unique_ptr<CPageLine>> m_lines;
    std::vector<int> m_usedBefore;   // the used height before each line came
    int m_usedHeight = 0;
    int m_pageIndex;
    CPart* m_part;
    int m_titleReserve = 0;
    int m_composerReserve = 0;
    int m_index = -1;
};
