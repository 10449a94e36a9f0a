// The small property dialogs of single score elements: the multi-measure rest count, arpeggio,
// barline, key signature, time signature, trill and tuplet. Each holds one member per value; the
// opener sets them before DoModal and reads them afterwards, and applies them as one undo step.
#pragma once

#include "ui/elementdlg/DialogHelpers.h"

// The number of measures of a multi-measure rest (1 to 127 on the spin control; OK takes 0 to
// 65535, what the palette's 16-bit value holds, and refuses others with the range message).
class CPalCustomRestDlg : public CElementDialog {
    DECLARE_DYNAMIC(CPalCustomRestDlg)
public:
    static constexpr UINT IDD = 146;
    static constexpr int kValue = 1152;
    static constexpr int kSpin = 1168;

    explicit CPalCustomRestDlg(CWnd* pParentWnd = nullptr);

    int m_nValue = 1;
    // The value as the palette stores it: an unsigned 16-bit number.
    WORD GetStoredValue() const { return static_cast<WORD>(m_nValue); }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};

// The playback of an arpeggio: a slider of five steps over the play length 0, 32, 64, 96, 128.
class CArpeggioPropDlg : public CElementDialog {
    DECLARE_DYNAMIC(CArpeggioPropDlg)
public:
    static constexpr UINT IDD = 340;
    static constexpr int kSlider = 1156;
    static constexpr int kApplyToAll = 1158;
    static constexpr int kKeepForFuture = 1178;
    static constexpr int kBackToDefault = 1164;
    static constexpr int kResetDefaults = 1165;
    static constexpr int kDefaultSetting = 1062;
    static constexpr int kFactoryLength = 32;

    explicit CArpeggioPropDlg(CWnd* pParentWnd = nullptr);

    // Slider position of a play length: 0 -> 0, 32 -> 1, 96 -> 3, 128 -> 4, any other -> 2.
    static int PositionOfLength(int length);
    // Play length of a slider position 0 to 4 (others are held to that range).
    static int LengthOfPosition(int position);

    void SetPlayLength(int length) { m_nPosition = PositionOfLength(length); }
    int GetPlayLength() const { return LengthOfPosition(m_nPosition); }

    int m_nPosition = 2;
    int m_bApplyToAll = 0;
    int m_bKeepForFuture = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnBackToDefault();
    void OnResetDefaults();
    DECLARE_MESSAGE_MAP()
};

class CBarlinePropertiesDlg : public CElementDialog {
    DECLARE_DYNAMIC(CBarlinePropertiesDlg)
public:
    static constexpr UINT IDD = 342;
    static constexpr int kPlayback = 2036;
    static constexpr int kPlaybackLabel = 2092;
    static constexpr int kLayout = 2037;
    static constexpr int kInvisible = 1158;
    static constexpr int kRepeat = 2047;
    static constexpr int kRepeatLabel = 2091;
    static constexpr int kSplit = 1182;

    explicit CBarlinePropertiesDlg(CWnd* pParentWnd = nullptr);

    // Repeat count of a list index (index + 2) and back (count - 2, held to the list).
    static int RepeatCountOfIndex(int index) { return index + 2; }
    static int IndexOfRepeatCount(int count);

    int m_nPlayback = 0;      // 0 "Current Time Signature", 1 "As written"
    int m_nLayout = 0;        // 0 default, 1 break page here, 2 never break the system here
    int m_bInvisible = 0;
    int m_nRepeatIndex = 0;   // repeat count - 2
    int m_bSplit = 0;
    bool m_bSplitAllowed = true;
    bool m_bRepeatAllowed = false;
    bool m_bPlaybackAllowed = true;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};

class CKeySignaturePropertiesDlg : public CElementDialog {
    DECLARE_DYNAMIC(CKeySignaturePropertiesDlg)
public:
    static constexpr UINT IDD = 337;
    static constexpr int kType = 2036;
    static constexpr int kHideCourtesy = 1158;
    static constexpr int kFlats = 32;
    static constexpr int kSharps = 128;

    explicit CKeySignaturePropertiesDlg(CWnd* pParentWnd = nullptr);

    // List index of a key: 7 - count for flats, 7 + count for sharps (held to 0 .. 14).
    static int IndexOfKey(int count, int kind);
    // Key of a list index: kind 32 below 7, else 128, count |index - 7|.
    static void KeyOfIndex(int index, int& count, int& kind);

    int m_nIndex = 0;
    int m_bHideCourtesy = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};

class CTimeSignaturePropertiesDlg : public CElementDialog {
    DECLARE_DYNAMIC(CTimeSignaturePropertiesDlg)
public:
    static constexpr UINT IDD = 339;
    static constexpr int kType = 2036;
    static constexpr int kHideCourtesy = 1158;
    static constexpr int kMaxNumerator = 64;

    explicit CTimeSignaturePropertiesDlg(CWnd* pParentWnd = nullptr);

    // The text shown for a signature: "%i/%i", or "C|" (numerator 2) or "C" with denominator 0.
    static CString TextOf(int numerator, int denominator);
    // Reads a typed signature (blanks around it ignored): "C"/"c" common time, "C|"/"c|" cut
    // time, else "n/d" with |n| in 1 .. 64 and d one of 1, 2, 4 ... 128. False (nothing written) for any
    // other text.
    static bool ParseText(const CString& text, int& numerator, int& denominator);

    int m_nNumerator = 4;
    int m_nDenominator = 4;   // 0: a symbol (cut time with numerator 2, else common time)
    int m_bHideCourtesy = 0;
    CString m_strText;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};

class CTrillPropDlg : public CElementDialog {
    DECLARE_DYNAMIC(CTrillPropDlg)
public:
    static constexpr UINT IDD = 277;
    static constexpr int kSlider = 1156;
    static constexpr int kLevelText = 1185;
    static constexpr int kFirstExample = 2101;  // .. 2105: whole, half, quarter, eighth, 16th
    static constexpr int kApplyToAll = 1182;
    static constexpr int kKeepForFuture = 1178;
    static constexpr int kBackToDefault = 1164;
    static constexpr int kResetDefaults = 1165;
    static constexpr int kDefaultSetting = 1030;
    static constexpr int kFactoryLevel = 5;

    explicit CTrillPropDlg(CWnd* pParentWnd = nullptr);

    // Subnotes of a whole, half, quarter, eighth and 16th note at a level.
    static void Subnotes(int level, int out[5]);

    int m_nLevel = 4;
    int m_bApplyToAll = 0;
    int m_bKeepForFuture = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnBackToDefault();
    void OnResetDefaults();
    DECLARE_MESSAGE_MAP()

private:
    void ShowExamples();
};

class CTupletPropertiesDlg : public CElementDialog {
    DECLARE_DYNAMIC(CTupletPropertiesDlg)
public:
    static constexpr UINT IDD = 353;
    static constexpr int kDivision = 1185;
    static constexpr int kDivisionSpin = 1168;
    static constexpr int kValue = 1162;
    static constexpr int kValueSpin = 1170;
    static constexpr int kHideValue = 1158;
    static constexpr int kHideSymbol = 1182;
    static constexpr int kTextScope = 2036;
    static constexpr int kSymbolScope = 2037;

    explicit CTupletPropertiesDlg(CWnd* pParentWnd = nullptr);

    static constexpr int kMaxNumber = 100;

    // A typed division or value as the tuplet stores it (16 bits): held to 1 .. 100.
    static int Stored(int typed);
    // The tuplet's label: "%i" of the division with the value hidden, else "%i:%i"; both numbers
    // held to 1 .. 100 first.
    static CString LabelOf(int division, int value, bool hideValue);
    CString GetLabel() const { return LabelOf(m_nDivision, m_nValue, m_bHideValue != 0); }
    // Division and value as stored.
    int GetDivision() const { return Stored(m_nDivision); }
    int GetValue() const { return Stored(m_nValue); }

    int m_nDivision = 0;
    int m_nValue = 0;
    int m_bHideValue = 0;
    int m_bHideSymbol = 0;
    int m_nTextScope = 0;     // 0 this tuplet, 1 all tuplets of this ratio
    int m_nSymbolScope = 0;   // 0 this tuplet, 1 it and all later ones of this ratio

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};
