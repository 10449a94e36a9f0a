// The drum set editor: a staff of one to five lines with its 25 positions, the 47 General MIDI drum
// names around it, and lines joining each position to the drum it plays. Drag from a name to a
// position (or back) to connect them, right-click a position to clear it, Shift+click to hear it.
#pragma once

#include "ui/elementdlg/DialogHelpers.h"

#include "library/data/DrumSetTemplates.h"
#include "score/stream/DrumMap.h"

#include <map>
#include <memory>
#include <vector>

class CMidiInstrument;

// One hit-test and drawing cell of the editor.
struct CDrumField {
    CRect rect;
    int key = 0;
    int index = 0;  // staff position 0-24, or the place in the drum list
    int kind = 0;   // 1 staff position, 0 drum name
    CPoint anchorA;
    CPoint anchorB{-1, -1};
};

class CDrumStatic : public CStatic {
public:
    static constexpr int kWidth = 460;
    static constexpr int kHeight = 400;
    static constexpr int kFirstKey = 35;
    static constexpr int kLastKey = 81;
    static constexpr UINT kChangeCode = 1;

    CDrumStatic();
    ~CDrumStatic() override;

    // Shows the map (kept by reference: the owner keeps it alive) at a line count (1-5): its row
    // becomes the working row and the cells are built.
    void SetMap(const CDrumMap& map, int lines);
    const CDrumMap* ShownMap() const { return m_shown; }
    const BYTE* WorkingRow() const { return m_row; }
    int Lines() const { return m_nLines; }
    // The line count as the staff is drawn: 2 lines stand at the outer places of 3.
    static int StaffCount(int lines) { return lines == 2 ? 3 : lines; }
    // The y of each staff line.
    static std::vector<int> LineYs(int lines);

    const std::vector<CDrumField>& NameCells() const { return m_names; }
    const std::vector<CDrumField>& StaffCells() const { return m_staff; }
    // The cell under a point (client coordinates); null over none.
    const CDrumField* HitTest(CPoint point) const;
    bool IsDragging() const { return m_bDragging; }
    int SoundingKey() const { return m_nSounding; }

    // Draws the whole surface.
    void Draw(CDC& dc);

protected:
    // The sound of a key through the shared percussion instrument; overridable for tests.
    virtual void Sound(int key);
    virtual void Silence();

    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnLButtonDown(UINT nFlags, CPoint point);
    // A second quick press of either button is a press like any other.
    void OnLButtonDblClk(UINT nFlags, CPoint point) { OnLButtonDown(nFlags, point); }
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnRButtonDblClk(UINT nFlags, CPoint point) { OnRButtonDown(nFlags, point); }
    void OnKillFocus(CWnd* pNewWnd);
    DECLARE_MESSAGE_MAP()

private:
    void BuildCells();
    void NotifyParent();
    void SoundAt(CPoint point);
    void StopSound();
    void EndDrag();
    static void Connect(CDC& dc, const CDrumField& a, const CDrumField& b);

    const CDrumMap* m_shown = nullptr;
    int m_nLines = 1;
    BYTE m_row[CDrumMap::kPositions] = {};
    std::vector<CDrumField> m_names;
    std::vector<CDrumField> m_staff;
    std::map<int, int> m_cellOfKey;  // key -> index into m_names
    std::vector<CString> m_drumNames;
    bool m_bDragging = false;
    const CDrumField* m_source = nullptr;
    const CDrumField* m_target = nullptr;
    int m_nSounding = 0;
};

class CDrumSetDlg : public CElementDialog {
public:
    static constexpr UINT IDD = 102;
    static constexpr int kTabs = 2015;
    static constexpr int kSurface = 1088;
    static constexpr int kDefault = 1024;
    static constexpr int kLoad = 1025;
    static constexpr int kSave = 1026;
    static constexpr int kTemplateName = 2189;

    explicit CDrumSetDlg(CWnd* pParentWnd = nullptr);

    CDrumMap m_map;  // the result: given by the caller, handed back on OK
    int m_nLines = 1;
    CDrumMap& WorkingTemplate() { return m_template; }
    CString TemplateName() const { return m_strTemplateName; }
    CDrumStatic& Surface() { return *m_surface; }

protected:
    // The editor surface; tests give one that records its sounds.
    virtual std::unique_ptr<CDrumStatic> MakeSurface();

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnTabChange(NMHDR* pNMHDR, LRESULT* pResult);
    void OnSurfaceChange(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDefault();
    void OnLoadTemplate();
    void OnSaveTemplate();
    DECLARE_MESSAGE_MAP()

private:
    void CopyRow(CDrumMap& into, int lines) const;
    void ShowName(const CString& name);

    CDrumMap m_template;
    CDrumSetTemplateStore m_store;
    CString m_strTemplateName;
    std::unique_ptr<CDrumStatic> m_surface;
};
