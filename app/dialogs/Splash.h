// The splash picture shown during start-up (template 288, bitmap 290): it closes itself after three
// seconds (timer 16) or when start-up closes it earlier.
#pragma once

#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Dialog.h"

class CSplash : public CDialog {
    DECLARE_DYNAMIC(CSplash)
public:
    static constexpr UINT kTimer = 16;
    static constexpr UINT kTimeoutMs = 3000;

    explicit CSplash(CWnd* pParentWnd = nullptr);

    using CDialog::Create;
    // Shows the splash without a modal loop: start-up goes on under it.
    BOOL Create();
    // Whether the splash still shows (neither closed nor timed out).
    bool IsOpen() const;

    // Stops the timer and ends the dialog as by OK.
    void Close();

protected:
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    CBitmap m_picture;  // bitmap 290, shown by the template's picture control
};
