// CVirtualDrumKit: the computer keyboard as a drum pad. Each key, with its Shift and Ctrl state,
// maps to a drum note; pressing and releasing it sends the note's note-on and note-off. Enabled in
// mode 0 (the kit's dialog) it plays straight to the first drum channel of the selected ports; in
// a non-zero mode (a drum-kit take) it sends through the engine's drum-kit word, which plays and
// records the note. The map lives in the hidden application settings 1301-1428 (key code per note).
#pragma once

#include "platform/core/Types.h"
#include "platform/ui/Wnd.h"

#include <array>
#include <functional>
#include <utility>
#include <vector>

class CListBox;

// Key code bits over the virtual key (bits 0-13).
constexpr WORD DRUM_KEY_SHIFT = 0x4000;
constexpr WORD DRUM_KEY_CTRL = 0x8000;
constexpr int DRUM_KIT_VELOCITY = 85;

class CVirtualDrumKit {
public:
    // The key map: 17 buckets by key code >> 4, a new entry at the head of its bucket; walked
    // bucket by bucket from the head. The walk order decides which of two keys on one note is
    // saved (the one met last).
    class KeyMap {
    public:
        static constexpr size_t kBuckets = 17;
        bool Lookup(WORD key, BYTE& note) const;
        void SetAt(WORD key, BYTE note);
        void RemoveAll();
        size_t GetCount() const;
        // Every (key code, note) in walk order.
        std::vector<std::pair<WORD, BYTE>> Entries() const;

    private:
        std::array<std::vector<std::pair<WORD, BYTE>>, kBuckets> m_buckets;
    };

    CVirtualDrumKit();
    ~CVirtualDrumKit();
    CVirtualDrumKit(const CVirtualDrumKit&) = delete;
    CVirtualDrumKit& operator=(const CVirtualDrumKit&) = delete;

    // Active with the mode; the output port is the first selected one now (none when none is).
    void Enable(int mode);
    void Disable();
    bool IsActive() const { return m_active; }
    int GetMode() const { return m_mode; }
    int GetOutputPort() const { return m_outputPort; }

    // The key message's virtual key and the low and high words of its lParam.
    void KeyDown(UINT key, UINT repeat, UINT flags);
    void KeyUp(UINT key, UINT repeat, UINT flags);
    // The application's filter: while a take is on (active, mode non-zero) key presses and
    // releases other than Space are the kit's (true); anything else is not (false).
    bool FilterKeyMessage(const MSG* msg);

    void LoadFromSettings();
    void SaveToSettings() const;
    void LoadDefaults();
    // The default key code of a drum note (the US layout's key of its character), 0 for none.
    static WORD GetDefaultDrumKey(int note);
    // The key code of a virtual key with the Shift and Ctrl states held now.
    static WORD MakeKeyCode(UINT key);

    // The list's items are the map's entries, written by the dialog's item writer (item data note
    // x 2^16 + key code); LoadFromListBox reads them back.
    using ItemWriter = std::function<void(CListBox& list, WORD key, BYTE note)>;
    void FillListBox(CListBox& list, const ItemWriter& addItem) const;
    void LoadFromListBox(CListBox& list);

    const KeyMap& GetKeyMap() const { return m_map; }
    KeyMap& GetKeyMap() { return m_map; }

private:
    // The note's short message (note-on or note-off) to the engine as the mode wants it.
    void Send(WORD keyCode, bool down);

    bool m_active = false;
    int m_mode = 0;
    int m_outputPort = -1;  // port number; -1 when no output port was selected at Enable
    KeyMap m_map;
};

// The process-wide kit: created on the first call; DeleteVirtualDrumKit at exit.
CVirtualDrumKit& GetVirtualDrumKit();
// The kit when it exists, else null (the filter does not create it).
CVirtualDrumKit* FindVirtualDrumKit();
void DeleteVirtualDrumKit();
