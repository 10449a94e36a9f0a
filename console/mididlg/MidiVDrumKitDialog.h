// The computer keyboard's drum kit, defined in a dialog: one row per assignment of a key (with its
// Shift and Ctrl state) to a drum note, rows changed, added and deleted, the default kit restored;
// the kit plays while the dialog is open so that keys can be tried.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "playback/VirtualDrumKit.h"

// The assignment list: key names use the texts "Shift" and "Ctrl", loaded once per run.
class CVDKListBox : public CListBox {
public:
    CVDKListBox();
    static const CString& ShiftText();
    static const CString& CtrlText();
};

class CMidiVDrumKitDialog : public CDialog {
public:
    enum { IDD = 223 };
    static constexpr WORD kCancelKey = 0xFFFF;
    static constexpr int kCancelNote = 255;

    explicit CMidiVDrumKitDialog(CWnd* parent = nullptr);

    // The key's name on the keyboard, then " + Shift" and " + Ctrl" for its modifier bits.
    static CString KeyName(WORD keyCode);
    // A row's text: the drum name, a tab, the key's name.
    static CString RowText(WORD keyCode, int note);

    bool IsWaitingForKey() const { return m_waitingForKey; }
    bool IsChangingInstrument() const { return m_changingInstrument; }
    CVDKListBox& GetList() { return m_list; }

    // Replaces a row's key (kCancelKey keeps it) or note (kCancelNote keeps it); a changed note
    // moves the row into note order. Answers the row's new index, -1 for a row that does not exist.
    int ReplaceRow(int row, WORD keyCode, int note);
    // Inserts a row before the first row of a lower note; answers its index.
    int InsertRow(WORD keyCode, int note);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy();

    void UpdateControls();
    void BeginChangeInstrument();
    void BeginChangeKey();
    void EndChangeInstrument(int note);
    void EndChangeKey(WORD keyCode);

    void OnChangeKey() { BeginChangeKey(); }
    void OnChangeInstrument() { BeginChangeInstrument(); }
    void OnAdd();
    void OnDelete();
    void OnDefault();
    void OnListSelChange() { UpdateControls(); }
    void OnListDoubleClick();
    void OnInstrumentSelChange();
    DECLARE_MESSAGE_MAP()

private:
    void FillList();
    // The rows' duplicated keys and instruments as the messages list them; true when none.
    bool CheckRows(CString& keys, CString& instruments) const;
    // The selected row's rectangle in the dialog's client coordinates.
    CRect SelectedRowRect() const;

    CVDKListBox m_list;
    CComboBox m_instruments;
    CVirtualDrumKit& m_kit;
    // The map as the dialog opened it: Cancel puts it back, so the keys play what is saved.
    CVirtualDrumKit::KeyMap m_openedWith;
    bool m_waitingForKey = false;
    bool m_changingInstrument = false;
    bool m_adding = false;
};
