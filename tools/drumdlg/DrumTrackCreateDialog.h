// "Generate Automatic Drumtrack Pattern" (template 274): a drum pattern made from the percussion
// notes a song already plays in a range of measures of one track (or of all tracks), written as a
// pattern file into the user's "Style" folder.
#pragma once

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "tools/drum/DrumData.h"

class CMidi;
class CMidiTrack;

class CDrumTrackCreateDialog : public CDialog {
    DECLARE_DYNAMIC(CDrumTrackCreateDialog)
public:
    static constexpr UINT IDD = 274;
    static constexpr int kName = 1172;
    static constexpr int kStyle = 1171;
    static constexpr int kTrack = 20996;
    static constexpr int kBegin = 1167;
    static constexpr int kBeginSpin = 1168;
    static constexpr int kLength = 1169;
    static constexpr int kLengthSpin = 1170;

    CDrumTrackCreateDialog(CMidi* song, CWnd* pParentWnd = nullptr);

    // The pattern events that the notes of the range give: percussion notes that start a note
    // (not a piece continued over a bar line), from the first of `length` systems starting at the
    // 0-based system `begin` of the track's part (the song's first part without a track), walked
    // in play order over the track or the whole song. The pattern takes the first system's
    // numerator as its beats and at least `length` measures. False when the part has no systems.
    static bool CapturePattern(CMidi* song, CMidiTrack* track, int begin, int length, CDrumData& pattern);

    // The measure count of the range's source: the chosen track's part, or the song for "All".
    int GetSourceMeasureCount() const;

    CMidi* m_pSong;
    UINT m_begin = 1;
    UINT m_length = 1;
    int m_trackIndex = -1;
    CString m_name;
    int m_style = 0;
    CComboBox m_trackList;
    CComboBox m_styleList;
    CSpinButtonCtrl m_beginSpin;
    CSpinButtonCtrl m_lengthSpin;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnRangeChanged();
    DECLARE_MESSAGE_MAP()

private:
    void UpdateRanges();
    // The track of the list's selection; null for "All" or no selection.
    CMidiTrack* SelectedTrack() const;

    bool m_ready = false;
};
