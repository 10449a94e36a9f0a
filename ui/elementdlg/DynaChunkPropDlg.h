// The range dialog of hairpins, slurs, crescendo and decrescendo words, accelerando, descelerando
// and ritenuto, dynamic marks and tempo words: up to two value rows (slider with its number), a
// "None" check, an apply-to-all check, a remember check, the uncommon name, "Back to default" and
// "Reset Defaults". The opener configures it field by field (or with the Setup functions below)
// and reads the rows, checks and name after it closes.
#pragma once

#include "ui/elementdlg/DialogHelpers.h"

class CDynaChunkPropDlg : public CElementDialog {
    DECLARE_DYNAMIC(CDynaChunkPropDlg)
public:
    static constexpr UINT IDD = 270;
    static constexpr int kRow1Slider = 1156;
    static constexpr int kRow2Slider = 1157;
    static constexpr int kRow1Label = 1159;
    static constexpr int kRow2Label = 1160;
    static constexpr int kRow1Edit = 1162;
    static constexpr int kRow2Edit = 1163;
    static constexpr int kApplyToAll = 1158;
    static constexpr int kKeepForFuture = 1178;
    static constexpr int kNone = 1197;
    static constexpr int kName = 1185;
    static constexpr int kNameLabel = 2075;
    static constexpr int kBackToDefault = 1164;
    static constexpr int kResetDefaults = 1165;

    explicit CDynaChunkPropDlg(CWnd* pParentWnd = nullptr);

    int m_bApplyToAll = 0;
    CString m_strRow1Label;
    CString m_strRow2Label;
    int m_bKeepForFuture = 0;
    int m_bNone = 0;
    bool m_bShowApplyToAll = true;
    bool m_bShowKeepForFuture = true;
    bool m_bShowResetDefaults = true;
    CString m_strCaption;
    CString m_strApplyToAllText;
    CString m_strNoneText;
    bool m_bRow1AtLeastRow2 = false;
    bool m_bRow1AtMostRow2 = false;
    int m_nMaximum = 127;
    int m_nMinimum = 0;
    int m_nRow1Default = 0;
    int m_nRow2Default = 0;
    int m_nRow1Reset = 0;
    int m_nRow2Reset = 0;
    bool m_bResetRequested = false;
    bool m_bHideRow1 = false;
    bool m_bHideRow2 = false;
    bool m_bHideNone = true;
    bool m_bNoneDefault = false;
    bool m_bNoneReset = false;
    bool m_bShowName = false;
    int m_nRow1 = 0;
    int m_nRow2 = 0;
    int m_nRow1Edit = 0;
    int m_nRow2Edit = 0;
    CString m_strName;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnNone();
    void OnBackToDefault();
    void OnResetDefaults();
    DECLARE_MESSAGE_MAP()

private:
    void EnableRow2ByNone();
};

// ---- what the editing controller puts into the dialog and keeps of it ----
// Each Setup fills caption, texts, range, row coupling, initial, back-to-default and factory values
// from the element's values and the application's settings; each Store writes the settings that
// "Reset Defaults" and the remember check change (the rest of OK is the controller's edit).

// Hairpin of kind 1 (crescendo) or 2 (decrescendo), begin and end velocity.
void SetupHairpinDialog(CDynaChunkPropDlg& dlg, int kind, int begin, int end);
// Reset: 1025 := 50, 1026 := 105; remember: 1025 := first row, 1026 := second row, for both kinds.
void StoreHairpinDefaults(const CDynaChunkPropDlg& dlg);

// Crescendo (1) or decrescendo (2) word with its velocities and uncommon name.
void SetupCrescendoDialog(CDynaChunkPropDlg& dlg, int kind, int begin, int end, const CString& name);
void StoreCrescendoDefaults(const CDynaChunkPropDlg& dlg);

// Accelerando (3), descelerando (4) or ritenuto (9) with its begin and end percent and name.
void SetupAccelerandoDialog(CDynaChunkPropDlg& dlg, int kind, int begin, int end, const CString& name);
void StoreAccelerandoDefaults(const CDynaChunkPropDlg& dlg, int kind);

// Slur: extension percent and the no-extension flag.
void SetupSlurDialog(CDynaChunkPropDlg& dlg, int percent, bool noExtension);
void StoreSlurDefaults(const CDynaChunkPropDlg& dlg);
// The slur's result: |second row| and whether it extends (None not ticked).
int SlurExtension(const CDynaChunkPropDlg& dlg);

// Dynamic mark of a kind (0 to 15 have settings) with its volume and name.
void SetupDynamicSymbolDialog(CDynaChunkPropDlg& dlg, int kind, int volume, const CString& name);
// Remember: back-to-default := second row; remember or reset: setting 1031 + kind := that value.
void StoreDynamicSymbolDefaults(CDynaChunkPropDlg& dlg, int kind);
// The factory volume of a dynamic mark's kind.
int DynamicFactoryVolume(int kind);

// Tempo word of a kind with its tempo (0: plays at the score's tempo) and name; quarterTempo is the
// score's tempo in quarter notes per minute, shown while None is ticked.
void SetupTempoSymbolDialog(CDynaChunkPropDlg& dlg, int kind, int tempo, int quarterTempo, const CString& name);
// The tempo the word gets: 0 with None ticked, else the second row.
int TempoSymbolResult(const CDynaChunkPropDlg& dlg);
// Remember: the kind's default := the result; else after Reset: := the back-to-default value
// (0 when its None is set). Kinds 1 to 8 and 9 have a setting; others write nothing.
void StoreTempoSymbolDefaults(const CDynaChunkPropDlg& dlg, int kind);
