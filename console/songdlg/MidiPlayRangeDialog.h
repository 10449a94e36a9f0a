// The play range dialog (template 168): the measures, counted from 1, that playback covers and
// whether it loops. The document gives the song's range and reads back from, to and loop.
#pragma once

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

class CMidiPlayRangeDialog : public CDialog {
    DECLARE_DYNAMIC(CMidiPlayRangeDialog)
public:
    static constexpr UINT IDD = 168;
    static constexpr int kFrom = 1152;
    static constexpr int kTo = 1153;
    static constexpr int kFromSpin = 1168;
    static constexpr int kToSpin = 1169;
    static constexpr int kFirst = 1024;
    static constexpr int kLast = 1025;
    static constexpr int kLoop = 1040;

    CMidiPlayRangeDialog(int minimum, int maximum, int from, int to, bool loop, CWnd* pParentWnd = nullptr);

    int m_minimum;
    int m_maximum;
    int m_from;
    int m_to;
    int m_loop;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnFirst();
    void OnLast();
    DECLARE_MESSAGE_MAP()

private:
    CSpinButtonCtrl m_fromSpin;
    CSpinButtonCtrl m_toSpin;
};
