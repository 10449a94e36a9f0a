/*
 * Connects step and drum-kit recording with their input windows through one object of the process,
 * which InstallRecordInputWindows makes and registers. The recorder opens and closes the keypad
 * here, and keypad commands travel back through OnStepCommand while that recorder is still the
 * player's.
 */
#include "playback/RecordInputWindows.h"

#include "playback/MidiPlayback.h"
#include "playback/MidiPlayer.h"
#include "playback/VirtualDrumKit.h"

namespace {

std::unique_ptr<CRecordInputWindows> g_inputs;

IStepRecordTarget* FindInstalledTarget() { return g_inputs.get(); }

}  // namespace

CRecordInputWindows::~CRecordInputWindows()
{
    // Cleared first, so that a command arriving while the window is destroyed finds no recorder.
    m_stepRecorder = nullptr;
    m_keypad.reset();
}

void CRecordInputWindows::EnableDrumKit(CMidiRecorder&) { GetVirtualDrumKit().Enable(1); }

void CRecordInputWindows::DisableDrumKit()
{
    if (CVirtualDrumKit* kit = FindVirtualDrumKit()) kit->Disable();
}

void CRecordInputWindows::OpenStepKeypad(CMidiRecorder& recorder)
{
    if (!m_keypad || !m_keypad->GetSafeHwnd()) m_keypad = std::make_unique<CStepRecWnd>();
    m_stepRecorder = &recorder;
    if (m_keypad->GetSafeHwnd()) m_keypad->ShowWindow(SW_SHOW);
}

void CRecordInputWindows::CloseStepKeypad(CMidiRecorder& recorder)
{
    // A recorder that no longer owns the keypad must not hide it from the one that opened it
    // later.
    if (m_stepRecorder != &recorder) return;
    m_stepRecorder = nullptr;
    if (m_keypad && m_keypad->GetSafeHwnd()) m_keypad->ShowWindow(SW_HIDE);
}

CStepRecWnd* CRecordInputWindows::GetStepKeypad() const
{
    const CMidiPlayback* playback = GetMidiPlayback(false);
    const CMidiPlayer* player = playback ? playback->GetPlayer() : nullptr;
    // The stored pointer is compared, not followed, so a recorder the player has replaced gets no
    // command.
    if (!player || !m_stepRecorder || player->GetRecorder() != m_stepRecorder) return nullptr;
    return m_keypad && m_keypad->GetSafeHwnd() ? m_keypad.get() : nullptr;
}

void CRecordInputWindows::OnStepCommand(int command)
{
    if (GetStepKeypad()) m_stepRecorder->OnStepCommand(command);
}

void InstallRecordInputWindows()
{
    if (!g_inputs) g_inputs = std::make_unique<CRecordInputWindows>();
    SetRecorderInputWindows(g_inputs.get());
    SetStepRecordTargetFinder(&FindInstalledTarget);
}

void RemoveRecordInputWindows()
{
    // An object that someone else installed since then stays; this one is unregistered before it
    // is deleted.
    if (GetRecorderInputWindows() == g_inputs.get()) SetRecorderInputWindows(nullptr);
    SetStepRecordTargetFinder(nullptr);
    g_inputs.reset();
}

CRecordInputWindows* GetRecordInputWindows() { return g_inputs.get(); }
