// The console's track panel and its strips: one row of controls per instrument of every track
// (number, colour box, name, channel, port, lock, program, mute, solo, volume, pan and
// transposition). While the song is stopped a change becomes an undo step; while it plays it goes
// to the engine at once.
#pragma once

#include "console/VZComboBox.h"
#include "console/VZKit.h"
#include "console/VZScrollBar.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <memory>
#include <vector>

class CMidi;
class CMidiInstrument;
class CMidiTrack;

// The new value of a 0..127 bar for a scroll code.
int ScrollCodeToMidiValue(int current, UINT code, int position);

// The instruments a track plays through, in strip order: staff-bound ones first (by part, staff,
// then voice), then the others by port and channel.
std::vector<CMidiInstrument*> ConsoleTrackInstruments(CMidiTrack& track);

namespace strip_columns {
constexpr int kColNumber = 0, kColColour = 1, kColNameLabel = 2, kColNameEdit = 3, kColPartName = 4, kColChannel = 5, kColPort = 6, kColLock = 7,
              kColProgram = 8, kColMute = 9, kColSolo = 10, kColVolume = 11, kColVolumeValue = 12, kColPan = 13, kColPanValue = 14,
              kColTranspose = 15, kCount = 16;
constexpr UINT kPanelTemplate = 181;
constexpr UINT kFirstId = 21200;
}  // namespace strip_columns

struct tagStripColumn {
    int kind = -1;
    int idOffset = 0;
    int x = 0;
    int width = 0;
};

class CTrPlDlg;

class CTrPlStrip {
public:
    CTrPlStrip();
    ~CTrPlStrip();
    CTrPlStrip(const CTrPlStrip&) = delete;
    CTrPlStrip& operator=(const CTrPlStrip&) = delete;

    bool Create(const CRect& row, int baseId, CTrPlDlg* parent, CMidiTrack* track, CMidiInstrument* instrument,
                const tagStripColumn* columns, int count);
    bool Refresh(int first, int last);
    void OnCommand(int column, UINT code, int position, bool apply);
    void SetBrush(CBrush* brush);
    void SetRecording(bool recording);
    CMidi* GetSong() const;
    bool HasScore() const;

    CMidiTrack* GetTrack() const { return m_pTrack; }
    CMidiInstrument* GetInstrument() const { return m_pInstrument; }
    CRect& Row() { return m_rcRow; }
    CBrush* GetBrush() const { return m_pBrush; }
    CWnd* GetControl(int column) const { return m_controls[column]; }
    int GetBaseId() const { return m_nBaseId; }
    CTrPlStrip* Next() const { return m_pNext; }
    static CTrPlStrip* First();

    // The controls as typed (tests and the panel's colours).
    CStatic& NumberLabel() { return m_number; }
    CChanBox& ColourBox() { return m_colour; }
    CEdit& NameEdit() { return m_nameEdit; }
    CVZComboBox& ChannelBox() { return m_channel; }
    CVZComboBox& PortBox() { return m_port; }
    CVZComboBox& ProgramBox() { return m_program; }
    CVZComboBox& TransposeBox() { return m_transpose; }
    CVZCheckBox& LockBox() { return m_lock; }
    CVZCheckBox& MuteBox() { return m_mute; }
    CVZCheckBox& SoloBox() { return m_solo; }
    CVZScrollBar& VolumeBar() { return m_volume; }
    CVZScrollBar& PanBar() { return m_pan; }
    CStatic& VolumeLabel() { return m_volumeValue; }
    CStatic& PanLabel() { return m_panValue; }

    void ChangeProgram(int program);
    void FillInstrumentList();
    // The part-name list: the display names of the score's named staves (each text once, ignoring
    // case), then every name of the score's instrument templates.
    void FillPartNameList();
    // Creates the part-name box (editable, with its list) in the rectangle.
    bool CreatePartNameBox(const CRect& rect, CWnd* parent, UINT id);
    // Selects the entry equal to the track's name (ignoring case); none matching clears the
    // selection and leaves the text.
    void SelectPartName();
    // Renames the track's staff in one undo step: a template name (any case) also gives the staff
    // that template and its voices the template's program; the name of another staff gives its
    // voice programs and transpositions.
    void ApplyPartName(const CString& name);
    CVZComboBox& PartNameBox() { return m_partName; }
    const std::vector<CString>& PartNames() const { return m_partNames; }

private:
    void RoutingChange(int port, int channel);
    void OnMute();
    void OnSolo();
    void OnValue(int column, UINT code, int position, bool apply);
    void OnColourClick();
    void OnNameEdited();
    void OnPartNameEdited();
    void OnPartNameTyped();
    void UpdateViews() const;
    void RefreshRouting(int first, int last);
    CRect Square(const CRect& cell) const;

    CTrPlStrip* m_pNext = nullptr;
    CTrPlStrip* m_pPrev = nullptr;
    CMidiTrack* m_pTrack = nullptr;
    CMidiInstrument* m_pInstrument = nullptr;
    CRect m_rcRow;
    CTrPlDlg* m_pParent = nullptr;
    CWnd* m_controls[strip_columns::kCount] = {};
    tagStripColumn m_columns[strip_columns::kCount];
    int m_nBaseId = 0;
    CBrush* m_pBrush = nullptr;

    CStatic m_number;
    CChanBox m_colour;
    CStatic m_nameLabel;
    CEdit m_nameEdit;
    CVZComboBox m_partName;
    std::vector<CString> m_partNames;
    // Set while the strip writes the part-name box's text itself.
    bool m_bSettingPartName = false;
    CVZComboBox m_channel;
    CVZComboBox m_port;
    CComboBox m_portList;
    CVZComboBox m_program;
    CVZComboBox m_transpose;
    CVZCheckBox m_lock;
    CVZCheckBox m_mute;
    CVZCheckBox m_solo;
    CScrollBar m_volumeHolder;
    CScrollBar m_panHolder;
    CVZScrollBar m_volume;
    CVZScrollBar m_pan;
    CStatic m_volumeValue;
    CStatic m_panValue;
};

// Refreshes a column range of every strip whose instrument has the channel and port of the given
// one (every strip for null); of one track only with the second form.
void RefreshTrPlStrips(const CMidiInstrument* instrument, int first, int last);
void RefreshTrPlStripsOfTrack(const CMidiTrack* track, const CMidiInstrument* instrument, int first, int last);

class CTrPlDlg : public CDialog {
public:
    explicit CTrPlDlg(CMidi* song = nullptr, CWnd* parent = nullptr);
    ~CTrPlDlg() override;

    void SetSong(CMidi* song) { m_pSong = song; }
    CMidi* GetSong() const { return m_pSong; }
    void SetRecordingDuringPlayback(bool recording);
    void SetColours(COLORREF valueText, HCURSOR hand)
    {
        m_valueText = valueText;
        m_hHand = hand;
    }
    COLORREF GetValueTextColor() const { return m_valueText; }

    int GetStripCount() const { return static_cast<int>(m_strips.size()); }
    CTrPlStrip* GetStrip(int i) const { return m_strips[static_cast<size_t>(i)].get(); }
    int GetRowPitch() const { return m_nPitch; }
    CRect GetContentRect() const { return m_rcContent; }
    CBrush& BandBrush(int i) { return m_bands[i & 1]; }

    // The band painting: which brush each strip gets and the band rectangles filled (brush index,
    // rectangle), for a client width and height.
    struct Band {
        int brush;
        CRect rect;
    };
    std::vector<Band> ComputeBands(int clientWidth, int clientHeight);

    void RefreshAll(int first, int last);
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // Scrolls the rows by (dx, dy) within the limits; the answer is what was applied.
    CSize ScrollContent(int dx, int dy);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnEraseBkgnd(CDC* dc);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnSize(UINT type, int cx, int cy);
    void OnDestroy();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);

    void UpdateBars();
    void DestroyStrips();
    CTrPlStrip* StripOfId(UINT id, int* column) const;

    CMidi* m_pSong = nullptr;
    std::vector<std::unique_ptr<CTrPlStrip>> m_strips;
    tagStripColumn m_columns[strip_columns::kCount];
    CRect m_rcFirstRow;
    CRect m_rcContent;
    UINT m_nFirstId = strip_columns::kFirstId;
    UINT m_nEndId = strip_columns::kFirstId;
    int m_nSpacingNum = 1;
    int m_nSpacingDen = 4;
    int m_nPitch = 0;
    int m_nColumns = strip_columns::kCount;
    int m_bRecording = 0;
    CBrush m_bands[2];
    COLORREF m_valueText = 0;
    HCURSOR m_hHand = nullptr;
    int m_bDragging = 0;
    CPoint m_dragStart;

    DECLARE_MESSAGE_MAP()
};
