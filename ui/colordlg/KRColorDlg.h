// The program's colour dialog: the standard colour dialog whose custom colours are one table shared
// by every colour dialog of the run (karaoke colours, console strips, voice colours).
#pragma once

#include "platform/ui/CommonDialogs.h"

class CKRColorDlg : public CColorDialog {
    DECLARE_DYNAMIC(CKRColorDlg)
public:
    // An empty slot of the shared table.
    static constexpr COLORREF kEmptySlot = 0xFFFFFFFF;

    // Adds the initial colour (top byte cleared) to the shared table.
    explicit CKRColorDlg(COLORREF initial, DWORD flags = 0, CWnd* parent = nullptr);

    // On OK the chosen colour joins the shared table as well.
    INT_PTR DoModal() override;

    // The 16 shared custom colours; they live for the run and are not saved.
    static COLORREF* GetSharedCustomColors();
    // A colour already in a used slot changes nothing; otherwise it takes the first empty slot, or
    // slot 0 when all 16 are used.
    static void AddSharedCustomColor(COLORREF colour);
    // Puts back the table the run starts with (seven pale colours, nine empty slots).
    static void ResetSharedCustomColors();
};
