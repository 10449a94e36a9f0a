// Small owner-drawn choosers of the MIDI views: a drop-down list and a list box whose entries are a
// colour swatch with a text (the piano roll's voice or channel chooser, the event list's channel
// editor), and the controller lane's chooser of what it shows (velocity, tempo, controllers 1-127).
#pragma once

#include "platform/ui/Controls.h"

#include <memory>
#include <vector>

class CScrView;

// One entry of the colour choosers: the swatch colour and the text beside it.
struct SColorEntry {
    COLORREF colour = 0;
    CString text;
};

class CColorCombo : public CComboBox {
    DECLARE_DYNAMIC(CColorCombo)
public:
    CColorCombo();
    ~CColorCombo() override;

    // Adds an entry as the new last item; its index.
    int AddColorItem(COLORREF colour, const CString& text);
    // Empties the list and drops its entries.
    void ResetEntries();
    // The client height minus the selection field's height.
    int GetFrameHeight() const;
    // Draws the entry text in an Arial of the text rectangle's height instead of the control's font.
    void SetTextFont(bool own) { m_textFont = own; }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

private:
    bool m_textFont = false;
    std::vector<std::unique_ptr<SColorEntry>> m_entries;
};

class CColorListBox : public CListBox {
    DECLARE_DYNAMIC(CColorListBox)
public:
    CColorListBox();
    ~CColorListBox() override;

    int AddColorItem(COLORREF colour, const CString& text);
    void SetTextFont(bool own) { m_textFont = own; }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

protected:
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    bool m_textFont = false;
    std::vector<std::unique_ptr<SColorEntry>> m_entries;
};

// Control id of the controller lane's chooser and its item codes (1-127: that controller).
constexpr UINT ID_MIDI_CONTROLLER_CHOOSER = 32972;
constexpr DWORD_PTR MIDI_CHOOSER_VELOCITY = 255;
constexpr DWORD_PTR MIDI_CHOOSER_TEMPO = 254;

class CGrCtControllerCmb : public CComboBox {
    DECLARE_DYNAMIC(CGrCtControllerCmb)
public:
    CGrCtControllerCmb();

    // Creates the chooser in the owner's top-left corner: the given width, a selection field fitted
    // to the top band (band height - 5, at least 1) and a list 18 bands high.
    BOOL CreateChooser(CScrView* owner, int width, int bandHeight);
    // After a band change: the field becomes band height - 3 (at least 1), the right edge moves to width.
    void Fit(int width, int bandHeight);
    CScrView* GetOwnerView() const { return m_owner; }
    // The text of an item code: "VELOCITY", "TEMPO" or the controller's number and name.
    static CString GetItemText(DWORD_PTR code);

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    DECLARE_MESSAGE_MAP()

private:
    CScrView* m_owner = nullptr;
    HCURSOR m_cursor = nullptr;
};
