/*
 * Turns computer key messages into drum notes for the engine. A key message passes through
 * FilterKeyMessage or straight to KeyDown and KeyUp, gains its Shift and Ctrl bits in MakeKeyCode,
 * and Send looks the code up in the map and builds the engine word. Enable must come first, since
 * it sets the mode and the output port that Send uses. The map is filled from the settings, the
 * defaults or a list box, and goes back to the settings through SaveToSettings.
 */
#include "playback/VirtualDrumKit.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "engine/EngineApi.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "playback/EngineBinding.h"
#include "playback/MidiPortManager.h"
#include "platform/ui/Controls.h"

#include <algorithm>
#include <memory>

// ---- the key map ------------------------------------------------------------------------------------

namespace {

// Sixteen neighbouring key codes share a bucket. Z (0x5A) gives 5; with Shift, 0x405A gives 1029 %
// 17 = 9.
size_t BucketOf(WORD key) { return (key >> 4) % CVirtualDrumKit::KeyMap::kBuckets; }

}  // namespace

bool CVirtualDrumKit::KeyMap::Lookup(WORD key, BYTE& note) const
{
    for (const auto& entry : m_buckets[BucketOf(key)])
        if (entry.first == key) {
            note = entry.second;
            return true;
        }
    return false;
}

// A key has one note: a known key takes the new note in place and keeps its position in the walk.
void CVirtualDrumKit::KeyMap::SetAt(WORD key, BYTE note)
{
    auto& bucket = m_buckets[BucketOf(key)];
    for (auto& entry : bucket)
        if (entry.first == key) {
            entry.second = note;
            return;
        }
    bucket.insert(bucket.begin(), {key, note});
}

void CVirtualDrumKit::KeyMap::RemoveAll()
{
    for (auto& bucket : m_buckets) bucket.clear();
}

size_t CVirtualDrumKit::KeyMap::GetCount() const
{
    size_t count = 0;
    for (const auto& bucket : m_buckets) count += bucket.size();
    return count;
}

std::vector<std::pair<WORD, BYTE>> CVirtualDrumKit::KeyMap::Entries() const
{
    std::vector<std::pair<WORD, BYTE>> entries;
    for (const auto& bucket : m_buckets) entries.insert(entries.end(), bucket.begin(), bucket.end());
    return entries;
}

// ---- the kit ----------------------------------------------------------------------------------------

namespace {

std::unique_ptr<CVirtualDrumKit> g_kit;
// Set by the constructor and not owning; lets the filter look for a kit without making one.
CVirtualDrumKit* g_live = nullptr;

}  // namespace

CVirtualDrumKit::CVirtualDrumKit()
{
    g_live = this;
    LoadFromSettings();
}

CVirtualDrumKit::~CVirtualDrumKit()
{
    if (g_live == this) g_live = nullptr;
    m_active = false;
    m_map.RemoveAll();
}

void CVirtualDrumKit::Enable(int mode)
{
    m_active = true;
    m_mode = mode;
    m_outputPort = GetMidiPortManager().GetFirstOutputPort();
}

void CVirtualDrumKit::Disable() { m_active = false; }

WORD CVirtualDrumKit::MakeKeyCode(UINT key)
{
    // Masking frees bits 14 and 15 for the modifiers, so Shift+Z becomes 0x405A.
    WORD code = static_cast<WORD>(key & 0x3FFF);
    if (GetKeyState(VK_SHIFT) < 0) code |= DRUM_KEY_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) code |= DRUM_KEY_CTRL;
    return code;
}

void CVirtualDrumKit::KeyDown(UINT key, UINT /*repeat*/, UINT flags)
{
    // Bit 14 of the high word: the key was already down, an auto-repeat.
    if (!m_active || (flags & 0x4000) != 0) return;
    Send(MakeKeyCode(key), true);
}

void CVirtualDrumKit::KeyUp(UINT key, UINT /*repeat*/, UINT /*flags*/)
{
    if (!m_active) return;
    Send(MakeKeyCode(key), false);
}

void CVirtualDrumKit::Send(WORD keyCode, bool down)
{
    BYTE drum = 0;
    if (!m_map.Lookup(keyCode, drum)) return;
    CMidiPortManager& ports = GetMidiPortManager();
    // With no output port selected at Enable there is no device to send to: nothing is sent.
    const tagMidiPort* output = ports.GetPort(m_outputPort);
    if (!output) return;
    const CMidiNote note(0, drum, DRUM_KIT_VELOCITY, 0, 0);
    const DWORD message = note.GetShortMessage(down ? 1 : -1) & 0xFFFFFF;
    DWORD word = 0;
    // The cleared top byte takes the engine command or the port, and the low four bits the
    // channel. A note-on of note 36 at velocity 85 is 0x552490; here its low byte becomes 0x99,
    // channel 10 counted from one, and in mode 0 port 2 with channel 9 gives 0x02552499.
    if (m_mode != 0) {
        word = (ENGINE_CMD_DRUM_KIT_NOTE << 24) | (message & 0xFFFFF0) | 9;
    } else {
        int port = 0;
        int channel = 0;
        if (!ports.FindFirstDrumChannel(port, channel)) return;
        word = (static_cast<DWORD>(port) << 24) | (message & 0xFFFFF0) | static_cast<DWORD>(channel & 0x0F);
    }
    EngineMidiMessage(word, static_cast<int>(output->GetDeviceBit()));
}

bool CVirtualDrumKit::FilterKeyMessage(const MSG* msg)
{
    if (!msg || !m_active || m_mode == 0) return false;
    if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP) return false;
    const UINT key = static_cast<UINT>(msg->wParam);
    // Space goes on to the application. Other keys are taken even when they have no note, so they
    // cannot trigger commands during a take.
    if (key == VK_SPACE) return false;
    const UINT repeat = static_cast<UINT>(msg->lParam & 0xFFFF);
    const UINT flags = static_cast<UINT>((msg->lParam >> 16) & 0xFFFF);
    if (msg->message == WM_KEYDOWN)
        KeyDown(key, repeat, flags);
    else
        KeyUp(key, repeat, flags);
    return true;
}

void CVirtualDrumKit::LoadFromSettings()
{
    m_map.RemoveAll();
    // Zero means no key. Notes are read upwards, so a key stored for two notes keeps the higher
    // one.
    for (int n = 0; n < 128; ++n)
        if (const DWORD key = AppGetHiddenDword(PROP_DRUM_KIT_KEY_FIRST + n); key != 0)
            m_map.SetAt(static_cast<WORD>(key), static_cast<BYTE>(n));
}

void CVirtualDrumKit::SaveToSettings() const
{
    IPropertiesOwner* settings = GetApplicationProperties();
    if (!settings) return;
    // Clearing all 128 first keeps a note that has lost its key from getting it back at the next
    // load.
    for (int n = 0; n < 128; ++n) settings->SetHiddenDword(PROP_DRUM_KIT_KEY_FIRST + n, 0);
    for (const auto& [key, note] : m_map.Entries()) settings->SetHiddenDword(PROP_DRUM_KIT_KEY_FIRST + note, key);
}

WORD CVirtualDrumKit::GetDefaultDrumKey(int note)
{
    static const struct {
        int note;
        char ch;
    } defaults[] = {{35, 'z'}, {36, 'x'}, {38, 'c'}, {40, 'v'}, {41, 'a'}, {42, 'n'}, {44, 'm'}, {45, 's'},
                    {46, ','}, {48, 'd'}, {49, 'j'}, {51, 'h'}, {54, 'b'}, {63, 'g'}, {64, 'f'}, {81, 'k'}};
    for (const auto& d : defaults)
        if (d.note == note) return static_cast<WORD>(VkKeyScanA(d.ch));
    return 0;
}

void CVirtualDrumKit::LoadDefaults()
{
    m_map.RemoveAll();
    for (int n = 0; n < 128; ++n)
        if (const WORD key = GetDefaultDrumKey(n); key != 0) m_map.SetAt(key, static_cast<BYTE>(n));
}

void CVirtualDrumKit::FillListBox(CListBox& list, const ItemWriter& addItem) const
{
    list.ResetContent();
    for (const auto& [key, note] : m_map.Entries()) addItem(list, key, note);
}

void CVirtualDrumKit::LoadFromListBox(CListBox& list)
{
    m_map.RemoveAll();
    const int count = list.GetCount();
    for (int i = 0; i < count; ++i) {
        // Note 36 on X (0x58) is 0x00240058: note above, key code below.
        const auto data = static_cast<DWORD>(list.GetItemData(i));
        m_map.SetAt(static_cast<WORD>(data & 0xFFFF), static_cast<BYTE>((data >> 16) & 0xFF));
    }
}

// ---- the process-wide kit ---------------------------------------------------------------------------

CVirtualDrumKit& GetVirtualDrumKit()
{
    if (!g_kit) g_kit = std::make_unique<CVirtualDrumKit>();
    return *g_kit;
}

CVirtualDrumKit* FindVirtualDrumKit() { return g_live; }

// The destructor clears g_live when it points to this kit, so FindVirtualDrumKit then gives null;
// a later GetVirtualDrumKit makes a new kit.
void DeleteVirtualDrumKit() { g_kit.reset(); }
