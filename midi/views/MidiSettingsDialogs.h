// The file settings and bar settings dialogs: tempo (an edit coupled to a scroll bar), time
// signature and key of a part's first bar or of one bar; the file settings also edit the song's
// time base and the score's instrument name set. After OK the lists are read back as indexes.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

class CMidiPart;
class CMidiSystem;
class CView;
struct SMidiBarSettings;

constexpr UINT IDD_MIDI_FILE_SETTINGS = 20595;
constexpr UINT IDD_MIDI_SYSTEM_SETTINGS = 313;
constexpr UINT IDC_MIDI_SETTINGS_TEMPO = 20959;
constexpr UINT IDC_MIDI_SETTINGS_TEMPO_BAR = 21013;
constexpr UINT IDC_MIDI_SETTINGS_NUMERATOR = 20949;
constexpr UINT IDC_MIDI_SETTINGS_DENOMINATOR = 20950;
constexpr UINT IDC_MIDI_SETTINGS_KEY = 20951;
constexpr UINT IDC_MIDI_SETTINGS_MAJOR = 20952;
constexpr UINT IDC_MIDI_SETTINGS_MINOR = 20953;
constexpr UINT IDC_MIDI_SETTINGS_TIME_BASE = 20948;
constexpr UINT IDC_MIDI_SETTINGS_INSTRUMENT_SET = 20981;

// The largest ticks per quarter note a MIDI file holds (15 bits).
constexpr int MIDI_MAX_TIME_BASE = 32767;

// What both dialogs share: the tempo field and the signature lists.
class CMidiTempoDialog : public CDialog {
public:
    CMidiTempoDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

    // Before OK the values; after OK the list indexes (-1 where nothing is selected).
    int m_nTempo = 0;
    int m_nNumerator = -1;
    int m_nDenominator = -1;
    int m_nKeyIndex = 7;
    int m_nMode = 0;

    int GetTempo() const { return m_nTempo; }
    int GetNumerator() const { return m_nNumerator + 1; }
    int GetDenominator() const { return 1 << m_nDenominator; }
    int GetKey() const { return m_nKeyIndex - 7; }
    int GetMode() const { return m_nMode; }
    // The results as the openers take them.
    void ReadResults(SMidiBarSettings& values) const;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

protected:
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnTempoFocus();
    void OnTempoChange();
    void OnTempoKillFocus();
    // Shows a tempo in the edit and on the bar, widening the bar's range to hold it.
    void ShowTempo(int tempo);
    // Undoes the edit's last change when it can, beeps and selects the whole text.
    void RefuseTempoText();
    // Whether the text passes the check done on every change.
    static bool TempoTextValid(const CString& text);
    // Whether a change leaves the undo buffer empty (the file dialog: when the text is not empty).
    virtual bool EmptiesUndoAfterChange(const CString& text) const = 0;
    virtual bool ShowsTempoAfterRefusal() const = 0;
    DECLARE_MESSAGE_MAP()

    CEdit m_tempoEdit;
    CScrollBar m_tempoBar;
    CComboBox m_numerators;
    CComboBox m_denominators;
    CComboBox m_keys;
    bool m_bShowing = false;
};

class CMidiFileDialog : public CMidiTempoDialog {
public:
    CMidiFileDialog(CMidiPart* part, CWnd* parent);

    CString m_strTimeBase;
    int m_nInstrumentSet = 0;
    // The time base of the text; only valid after OK.
    int GetTimeBase() const { return m_nTimeBase; }
    int GetInstrumentSet() const { return m_nInstrumentSet; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    bool EmptiesUndoAfterChange(const CString& text) const override { return !text.IsEmpty(); }
    bool ShowsTempoAfterRefusal() const override { return false; }

    CMidiPart* m_pPart;
    CComboBox m_timeBases;
    CComboBox m_instrumentSets;
    int m_nTimeBase = 0;
};

class CMidiSystemDialog : public CMidiTempoDialog {
public:
    CMidiSystemDialog(CMidiSystem* bar, CWnd* parent);

    BOOL OnInitDialog() override;

protected:
    void OnTempoFocusLater();
    LRESULT OnSelectTempoText(WPARAM, LPARAM);

private:
    bool EmptiesUndoAfterChange(const CString&) const override { return false; }
    bool ShowsTempoAfterRefusal() const override { return true; }
    DECLARE_MESSAGE_MAP()
};

// The factories the MIDI views open the two dialogs through: they run the dialog modally on the
// part or bar and hand back its results.
bool RunMidiFileDialog(CMidiPart& part, CView* view, SMidiBarSettings& values);
bool RunMidiSystemDialog(CMidiSystem& bar, CView* view, SMidiBarSettings& values);
