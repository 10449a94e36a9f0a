// The note or rest dialog: duration, dots, note head, half-beam direction, ornament accidentals
// and, on one tab each, the playback of the articulations the element carries (staccato, tenuto,
// fermata, accents). The opener gives the elements and their values, runs it, and applies the
// values it returns as one undo step.
#pragma once

#include "ui/elementdlg/DialogHelpers.h"

#include <vector>

class CDurationChunk;
class CStemChunk;
class CNoteChunk;

// Articulation kinds, in the order of the result bytes.
enum ArticulationKind { ART_STACCATO = 0, ART_TENUTO = 1, ART_FERMATA = 2, ART_ACCENT = 3, ART_KIND_COUNT = 4 };

// Ornaments whose accidentals the dialog edits.
enum OrnamentKind { ORNAMENT_NONE = 0, ORNAMENT_MORDENT = 1, ORNAMENT_INVERTED_MORDENT = 2, ORNAMENT_TURN = 3 };

struct tagArticulationTab {
    int kind = ART_STACCATO;
    int value = 0;
    int minimum = 0;
    int maximum = 0;
    bool dontUse = false;
    bool applyToAll = false;
    bool keepForFuture = false;
};

class CStemPropDlg : public CElementDialog {
    DECLARE_DYNAMIC(CStemPropDlg)
public:
    static constexpr UINT IDD = 298;
    static constexpr int kTabs = 2007;
    static constexpr int kDescription = 2017;
    static constexpr int kSlider = 1156;
    static constexpr int kValue = 1185;
    static constexpr int kPercent = 2018;
    static constexpr int kDontUse = 2013;
    static constexpr int kApplyToAll = 2014;
    static constexpr int kKeepForFuture = 2015;
    static constexpr int kBackToDefault = 2012;
    static constexpr int kResetDefaults = 2016;
    static constexpr int kBeam = 2037;
    static constexpr int kBeamLabel = 2092;
    static constexpr int kHead = 2036;
    static constexpr int kHeadGroup = 2091;
    static constexpr int kDuration = 2038;
    static constexpr int kDots = 2039;
    static constexpr int kOrnamentGroup = 2095;
    static constexpr int kUp = 2040;
    static constexpr int kUpLabel = 2096;
    static constexpr int kDown = 2041;
    static constexpr int kDownLabel = 2097;
    static constexpr int kAllSimilar = 1158;
    static constexpr int kSelectedNotes = 1182;

    explicit CStemPropDlg(CWnd* pParentWnd = nullptr);

    // The elements: the duration holder (the note's stem, or the rest), the stem (null for a rest)
    // and the note (null for a rest). A note of a breve or whole note is withheld: its head is not
    // edited. durationKind is the holder's duration code.
    void SetElements(CDurationChunk* holder, CStemChunk* stem, CNoteChunk* note, int durationKind);
    // Whether the note head is edited (a note given, duration code 3 or finer).
    bool EditsHead() const { return m_bHasNote; }

    // Accidental code (0, 128 sharp, 32 flat, 8 natural) of a list index 0 None, 1 Sharp, 2 Flat,
    // 3 Natural, and back.
    static int AccidentalOfIndex(int index);
    static int IndexOfAccidental(int code);
    // Range and value of an articulation kind from its stored byte (value in bits 0-6, bit 7 don't
    // use), and the byte of a tab.
    static tagArticulationTab TabOfByte(int kind, int storedByte);
    static int ByteOfTab(const tagArticulationTab& tab);
    // The application setting and its factory value of an articulation kind.
    static int SettingOf(int kind);
    static int FactoryValueOf(int kind);

    // The shown tab's controls are read into its record (before OK reads the results).
    const std::vector<tagArticulationTab>& Tabs() const { return m_tabs; }
    // The tab of a kind, or null when the element has none.
    const tagArticulationTab* TabOf(int kind) const;

    CDurationChunk* m_pHolder = nullptr;
    CStemChunk* m_pStem = nullptr;
    CNoteChunk* m_pNote = nullptr;
    bool m_bHasStem = false;
    bool m_bHasNote = false;
    bool m_bNoteSelected = false;
    bool m_bBeamAllowed = true;

    // Values in and out.
    int m_nDurationKind = 4;   // 1 breve .. 9 128th; the list index is kind - 1
    int m_nDots = 0;
    int m_nHeadKind = 0;       // 0 Default .. 5 X
    int m_nBeamDirection = 0;  // 0 left, 1 right
    int m_nOrnament = ORNAMENT_NONE;
    int m_nUpAccidental = 0;   // accidental codes
    int m_nDownAccidental = 0;
    int m_bAllSimilar = 0;
    int m_bSelectedNotes = 0;
    // Articulations on the element (by kind) and their stored bytes; after OK the result bytes.
    bool m_bPresent[ART_KIND_COUNT] = {};
    int m_nBytes[ART_KIND_COUNT] = {};
    int m_nResult[ART_KIND_COUNT] = {};
    int m_nShownTab = -1;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnTabChange(NMHDR* pNotify, LRESULT* pResult);
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnDontUse();
    void OnBackToDefault();
    void OnResetDefaults();
    DECLARE_MESSAGE_MAP()

private:
    void AddTab(int kind);
    void StoreShownTab();
    void ShowTab(int index);
    void EnableTabControls();

    std::vector<tagArticulationTab> m_tabs;
};
