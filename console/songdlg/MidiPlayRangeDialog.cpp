/*
 * Edits a measure range held within the song's limits, with buttons that jump to either end and a
 * loop flag; the values return through public members.
 */
#include "console/songdlg/MidiPlayRangeDialog.h"

#include "platform/ui/DataExchange.h"

IMPLEMENT_DYNAMIC(CMidiPlayRangeDialog, CDialog)

BEGIN_MESSAGE_MAP(CMidiPlayRangeDialog, CDialog)
    ON_BN_CLICKED(CMidiPlayRangeDialog::kFirst, OnFirst)
    ON_BN_CLICKED(CMidiPlayRangeDialog::kLast, OnLast)
END_MESSAGE_MAP()

CMidiPlayRangeDialog::CMidiPlayRangeDialog(int minimum, int maximum, int from, int to, bool loop, CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd), m_minimum(minimum), m_maximum(maximum), m_from(from), m_to(to), m_loop(loop ? 1 : 0)
{
}

void CMidiPlayRangeDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kFromSpin, m_fromSpin);
    DDX_Control(pDX, kToSpin, m_toSpin);
    // The end is checked against the start just read.
    DDX_Text(pDX, kFrom, m_from);
    DDV_MinMaxInt(pDX, m_from, m_minimum, m_maximum);
    DDX_Text(pDX, kTo, m_to);
    // A start of 5 refuses an end of 3 but accepts 5, a single measure. A failed check aborts the
    // exchange, so OK leaves the dialog open.
    DDV_MinMaxInt(pDX, m_to, m_from, m_maximum);
    DDX_Check(pDX, kLoop, m_loop);
}

BOOL CMidiPlayRangeDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The spin controls are attached by the exchange in the base call, so their ranges follow it.
    m_fromSpin.SetRange32(m_minimum, m_maximum);
    m_toSpin.SetRange32(m_minimum, m_maximum);
    return TRUE;
}

void CMidiPlayRangeDialog::OnFirst()
{
    m_from = m_minimum;
    SetDlgItemInt(kFrom, static_cast<UINT>(m_from), TRUE);
}

void CMidiPlayRangeDialog::OnLast()
{
    m_to = m_maximum;
    SetDlgItemInt(kTo, static_cast<UINT>(m_to), TRUE);
}
