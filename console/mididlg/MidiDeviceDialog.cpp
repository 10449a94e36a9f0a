/*
 * Lets the user pick MIDI inputs and outputs in two list boxes and turns the selection into one
 * bit mask per direction. Device records and masks are loaded first, then the rows are filled with
 * the device id as item data, and that id leads back from a selected row to its record. Refreshing
 * runs the same two steps again on emptied lists. OK rebuilds both masks from the rows and writes
 * the device names to the environment, while the caller's choice changes only after OK.
 */
#include "console/mididlg/MidiDeviceDialog.h"

#include "platform/ui/DataExchange.h"

#include <algorithm>

namespace {

constexpr int kDevInputList = 20977;
constexpr int kDevOutputList = 20978;
constexpr int kDevRefresh = 20981;
constexpr int kDevVelocityAsModulation = 2124;
constexpr const char* kDevOutputNames = "OutDevNames";
constexpr const char* kDevInputNames = "InpDevNames";

// The rows come out in ascending order, so a selected row 0 is at the front. Testing for above 0
// also leaves out the negative error result of GetSel.
std::vector<int> SelectedRows(const CListBox& list)
{
    std::vector<int> rows;
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetSel(i) > 0) rows.push_back(i);
    return rows;
}

template <typename Record>
const Record* RecordOf(const std::vector<Record>& records, const CListBox& list, int row)
{
    // The id was stored as a DWORD, so going through LONG restores its sign: -1 is kept as
    // 0xFFFFFFFF and comes back as -1.
    const auto id = static_cast<int>(static_cast<LONG>(list.GetItemData(row)));
    for (const Record& record : records)
        if (record.deviceId == id) return &record;
    return nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(CMidiDeviceDialog, CDialog)
    ON_BN_CLICKED(kDevRefresh, OnRefresh)
    ON_CONTROL(LBN_SELCHANGE, kDevOutputList, OnOutputSelChange)
END_MESSAGE_MAP()

CMidiDeviceDialog::CMidiDeviceDialog(CWnd* parent) : CDialog(IDD, parent) { RefreshDevices(); }

void CMidiDeviceDialog::RefreshDevices()
{
    m_inputs = EnumerateMidiInputs();
    m_outputs = EnumerateMidiOutputs();
    // The masks are reloaded along with the records, so a refresh replaces selections not yet
    // confirmed by the port manager's current ones.
    const CMidiPortManager& manager = GetMidiPortManager();
    m_outputMask = manager.GetOutputMask();
    m_inputMask = manager.GetInputMask();
}

void CMidiDeviceDialog::FillDeviceLists()
{
    const auto inputs = std::min(m_inputs.size(), static_cast<size_t>(kMaxListed));
    for (size_t i = 0; i < inputs; ++i) {
        const int row = m_inputList.AddString(m_inputs[i].GetName());
        m_inputList.SetItemData(row, static_cast<DWORD_PTR>(static_cast<DWORD>(m_inputs[i].deviceId)));
    }
    const auto outputs = std::min(m_outputs.size(), static_cast<size_t>(kMaxListed));
    for (size_t i = 0; i < outputs; ++i) {
        const int row = m_outputList.AddString(m_outputs[i].GetName());
        m_outputList.SetItemData(row, static_cast<DWORD_PTR>(static_cast<DWORD>(m_outputs[i].deviceId)));
    }
    // Selection is by the id in the item data, not by the position in the records. The rows must
    // therefore have their data before these loops run.
    for (int i = 0; i < m_inputList.GetCount(); ++i)
        if (IsDeviceInMask(static_cast<int>(static_cast<LONG>(m_inputList.GetItemData(i))), m_inputMask)) m_inputList.SetSel(i);
    for (int i = 0; i < m_outputList.GetCount(); ++i)
        if (IsDeviceInMask(static_cast<int>(static_cast<LONG>(m_outputList.GetItemData(i))), m_outputMask)) m_outputList.SetSel(i);
}

void CMidiDeviceDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kDevInputList, m_inputList);
    DDX_Control(pDX, kDevOutputList, m_outputList);
    DDX_Check(pDX, kDevVelocityAsModulation, m_velocityAsModulation);
}

BOOL CMidiDeviceDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    FillDeviceLists();
    return TRUE;
}

void CMidiDeviceDialog::OnRefresh()
{
    // FillDeviceLists only appends, so without emptying the boxes first each device would be
    // listed twice.
    m_inputList.ResetContent();
    m_outputList.ResetContent();
    RefreshDevices();
    FillDeviceLists();
}

void CMidiDeviceDialog::OnOutputSelChange()
{
    const std::vector<int> rows = SelectedRows(m_outputList);
    // An output selection cannot stay empty: clearing the last row selects row 0 again.
    if (rows.empty()) {
        m_outputList.SetSel(0);
        return;
    }
    // The mapper plays to the system's choice of device: it goes alone.
    if (rows.size() > 1 && rows.front() == 0)
        for (int row : rows)
            if (row != 0) m_outputList.SetSel(row, FALSE);
}

void CMidiDeviceDialog::OnOK()
{
    m_inputMask = 0;
    m_outputMask = 0;
    CString inputNames;
    for (int row : SelectedRows(m_inputList))
        if (const tagMidiInputDevice* input = RecordOf(m_inputs, m_inputList, row)) {
            m_inputMask |= DeviceBit(input->deviceId);
            inputNames += input->GetName() + "\n";
        }
    // This must come before the output mask is built, so that a list with rows but no selection
    // still yields the device of row 0.
    if (m_outputList.GetCount() > 0 && m_outputList.GetSelCount() <= 0) m_outputList.SetSel(0);
    CString outputNames;
    for (int row : SelectedRows(m_outputList))
        if (const tagMidiPort* output = RecordOf(m_outputs, m_outputList, row)) {
            m_outputMask |= output->GetDeviceBit();
            outputNames += output->GetName() + "\n";
        }
    IMidiDeviceEnvironment& environment = GetMidiDeviceEnvironment();
    environment.WriteRememberedNames(kDevInputNames, inputNames);
    environment.WriteRememberedNames(kDevOutputNames, outputNames);
    // The base class runs the data exchange, which brings the check box into
    // m_velocityAsModulation, and closes the dialog.
    CDialog::OnOK();
}

bool RunMidiDeviceDialog(SMidiDeviceChoice& choice, CWnd* parent)
{
    CMidiDeviceDialog dialog(parent);
    // The constructor has already loaded the current devices and masks; the caller's choice
    // replaces them before the window exists, so OnInitDialog shows the choice.
    dialog.m_inputs = choice.inputs;
    dialog.m_outputs = choice.outputs;
    dialog.m_inputMask = choice.inputMask;
    dialog.m_outputMask = choice.outputMask;
    dialog.m_velocityAsModulation = choice.velocityAsModulation;
    if (dialog.DoModal() != IDOK) return false;
    choice.inputs = dialog.m_inputs;
    choice.outputs = dialog.m_outputs;
    choice.inputMask = dialog.m_inputMask;
    choice.outputMask = dialog.m_outputMask;
    choice.velocityAsModulation = dialog.m_velocityAsModulation;
    return true;
}
