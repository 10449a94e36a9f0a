/*
 * Feeds the standard colour dialog from one static table of 16 custom colours, so colours added in
 * one dialog turn up in the next. The constructor hands the table itself to the dialog, which also
 * writes the user's custom slots straight into it. The initial colour and the colour accepted with
 * OK are added by the same routine.
 */
#include "ui/colordlg/KRColorDlg.h"

#include <algorithm>
#include <array>

IMPLEMENT_DYNAMIC(CKRColorDlg, CColorDialog)

namespace {

constexpr std::array<COLORREF, 16> kStartColours = {
    RGB(255, 255, 240), RGB(240, 240, 255), RGB(255, 240, 255), RGB(240, 255, 240),
    RGB(240, 255, 255), RGB(255, 240, 240), RGB(240, 240, 240), CKRColorDlg::kEmptySlot,
    CKRColorDlg::kEmptySlot, CKRColorDlg::kEmptySlot, CKRColorDlg::kEmptySlot, CKRColorDlg::kEmptySlot,
    CKRColorDlg::kEmptySlot, CKRColorDlg::kEmptySlot, CKRColorDlg::kEmptySlot, CKRColorDlg::kEmptySlot};

std::array<COLORREF, 16> g_shared = kStartColours;

}  // namespace

CKRColorDlg::CKRColorDlg(COLORREF initial, DWORD flags, CWnd* parent)
    : CColorDialog(initial & 0x00FFFFFF, flags, parent)
{
    m_cc.lpCustColors = g_shared.data();
    AddSharedCustomColor(initial & 0x00FFFFFF);
}

INT_PTR CKRColorDlg::DoModal()
{
    const INT_PTR result = CColorDialog::DoModal();
    if (result == IDOK)
        AddSharedCustomColor(GetColor());
    return result;
}

COLORREF* CKRColorDlg::GetSharedCustomColors()
{
    return g_shared.data();
}

void CKRColorDlg::AddSharedCustomColor(COLORREF colour)
{
    // With the top byte cleared no colour can equal kEmptySlot: white is 0x00FFFFFF, an empty slot
    // 0xFFFFFFFF.
    colour &= 0x00FFFFFF;
    if (std::find(g_shared.begin(), g_shared.end(), colour) != g_shared.end())
        return;
    auto empty = std::find(g_shared.begin(), g_shared.end(), kEmptySlot);
    if (empty != g_shared.end())
        *empty = colour;
    else
        g_shared[0] = colour;
}

void CKRColorDlg::ResetSharedCustomColors()
{
    g_shared = kStartColours;
}
