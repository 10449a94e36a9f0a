// The Transpose sheet: the "Type" page (template 156) chooses the mode (a new clef, a new key or a
// number of semitones) with its options and shows a thumbnail of the chosen clef and key; the
// "Limits" page (template 155) chooses the bars, the staff and the voice.
#pragma once

#include "platform/ui/PropertySheet.h"

#include <vector>

class CDC;
class CMeasure;
class CTransposeRangePage;

// The Type page's thumbnail: a staff with a clef and a key signature in the music font.
class CThumbKey : public CStatic {
public:
    static constexpr int kFontHeight = 62;
    static constexpr int kLineGap = 10;

    void SetState(int mode, int clef, int key)
    {
        m_mode = mode;
        m_clef = clef;
        m_key = key;
    }
    int GetMode() const { return m_mode; }

    // The whole picture on a client rectangle: in the clef mode the chosen clef in the window-text
    // colour over the key in gray, in the key mode the clef in gray and the chosen key in the
    // window-text colour; the pitch mode only fills the button-face colour.
    void Draw(CDC& dc, const CRect& client) const;
    // Fills the window colour and draws five lines; answers the staff's left end and top line.
    static void DrawStaff(CDC& dc, const CRect& client, int& left, int& top);
    // With the music font selected.
    static void DrawClef(CDC& dc, int left, int top, int kind);
    static void DrawKeySignature(CDC& dc, int left, int top, int clef, int key);

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    int m_mode = 1;
    int m_clef = 1;
    int m_key = 0;
};

class CTransposeTypePage : public CPropertyPage {
    DECLARE_DYNAMIC(CTransposeTypePage)
public:
    static constexpr UINT IDD = 156;
    static constexpr int kClefMode = 1056;
    static constexpr int kKeyMode = 1057;
    static constexpr int kPitchMode = 1058;
    static constexpr int kMajorName = 1089;
    static constexpr int kMinorName = 1090;
    static constexpr int kThumb = 1088;
    static constexpr int kChooser = 1168;
    static constexpr int kMoveNotes = 1040;
    static constexpr int kClosest = 1061;
    static constexpr int kUp = 1059;
    static constexpr int kDown = 1060;
    static constexpr int kSemitones = 1152;
    static constexpr int kSemitonesSpin = 1169;
    static constexpr int kEnharmonic = 1041;
    static constexpr int kOctaves = 1153;
    static constexpr int kOctavesSpin = 1170;
    static constexpr int kMoveRests = 1045;
    static constexpr int kAdjustStems = 1042;
    static constexpr int kTransposeSymbols = 1043;
    static constexpr int kAskNewChord = 1044;
    static constexpr int kStrategy = 1136;

    CTransposeTypePage();

    void SetRangePage(CTransposeRangePage* page) { m_rangePage = page; }

    // The starting key (count, negative for flats; 0 without one) and clef (1 without one) from the
    // measure, which also become the chosen ones.
    void InitFromMeasure(const CMeasure* measure);
    void SetStart(int key, int clef);
    static int KeyOfMeasure(const CMeasure* measure);
    static int ClefOfMeasure(const CMeasure* measure);

    // Read from the controls while the page has its window, else the kept values.
    int GetKey() const;
    void SetKey(int key);
    int GetClef() const;
    void SetClef(int clef);
    int GetMode() const;
    void SetMode(int mode);
    // 0 when "Move notes" is clear, else 2 closest, 1 up, -1 down; with none of the three checked
    // it becomes 2 and Closest is checked.
    int GetMoveMode();
    void SetMoveMode(int movement);
    int GetStartKey() const { return m_startKey; }
    int GetStartClef() const { return m_startClef; }

    // "C Major", "A Minor" and so on for keys -7..7.
    static CString MajorName(int key);
    static CString MinorName(int key);
    const CThumbKey& Thumb() const { return m_thumb; }

    int m_semitones = 0;
    int m_enharmonic = 0;
    int m_octaves = 0;
    int m_adjustStems = 1;
    int m_transposeSymbols = 1;
    int m_askNewChord = 0;
    int m_moveRests = 0;
    int m_strategy = 1;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnModeClicked(UINT id);
    void OnMovementClicked();
    void OnOptionClicked();
    DECLARE_MESSAGE_MAP()

private:
    void SetupChooser();
    void UpdateKeyLabels();
    void RefreshThumb();
    void EnableControls();
    void OnModeChanged(int mode);
    CScrollBar* Chooser() const;

    int m_mode = 1;
    int m_movement = 1;
    int m_key = 0;
    int m_clef = 1;
    int m_startKey = 0;
    int m_startClef = 1;
    int m_keyForKeyMode = 0;
    int m_clefForClefMode = 1;
    int m_partForClefMode = 1;
    int m_partForKeyMode = 0;
    CTransposeRangePage* m_rangePage = nullptr;
    CThumbKey m_thumb;
    CScrollBar m_chooser;
};

class CTransposeRangePage : public CPropertyPage {
    DECLARE_DYNAMIC(CTransposeRangePage)
public:
    static constexpr UINT IDD = 155;
    static constexpr int kEntireScore = 1056;
    static constexpr int kSelectedArea = 1057;
    static constexpr int kMeasures = 1058;
    static constexpr int kFrom = 1152;
    static constexpr int kFromSpin = 1168;
    static constexpr int kThrough = 1153;
    static constexpr int kThroughSpin = 1169;
    static constexpr int kPart = 1136;
    static constexpr int kVoice = 1137;

    enum Range { RANGE_ENTIRE = 0, RANGE_SELECTION = 1, RANGE_MEASURES = 2 };

    CTransposeRangePage();

    void SetTypePage(CTransposeTypePage* page) { m_typePage = page; }
    // What the part offers: its first and last bar numbers, the staves' names in staff order, the
    // cursor's staff (-1: none) and whether there is a selection.
    void SetPart(int firstBar, int lastBar, std::vector<CString> staffNames, int cursorStaff, bool hasSelection);
    // The cursor's staff as a part choice (its index + 1), 1 when there is none.
    int GetCursorPart() const { return m_cursorStaff >= 0 ? m_cursorStaff + 1 : 1; }
    int GetPartChoice() const;
    void SetPartChoice(int choice);
    bool HasSelection() const { return m_hasSelection; }
    int GetFirstBar() const { return m_firstBar; }
    int GetLastBar() const { return m_lastBar; }
    // Re-reads the radio and the lists and re-applies the enabling (the Type page's mode changed).
    void Refresh();

    int m_range = RANGE_ENTIRE;
    int m_from = 1;
    int m_through = 1;
    int m_partChoice = 0;   // 0 all parts, n staff n - 1
    int m_voiceChoice = 0;  // 0 all voices, n voice n

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnRangeClicked();
    void OnPartChanged();
    DECLARE_MESSAGE_MAP()

private:
    void ReadChoices();
    void EnableControls();

    int m_firstBar = 1;
    int m_lastBar = 1;
    std::vector<CString> m_staffNames;
    int m_cursorStaff = -1;
    bool m_hasSelection = false;
    CTransposeTypePage* m_typePage = nullptr;
};

// The sheet titled "Transpose": the Type page first, then the Limits page.
class CTransposeSheet : public CPropertySheet {
public:
    explicit CTransposeSheet(CWnd* pParentWnd = nullptr);

    CTransposeTypePage m_type;
    CTransposeRangePage m_limits;
};
