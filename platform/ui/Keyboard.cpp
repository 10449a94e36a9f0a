// The US keyboard layout: virtual keys, scan codes and the names GetKeyNameText gives them. The
// character keys of the main block follow the display's keymap where it has one.
#include "platform/ui/Wnd.h"

#include "platform/ui/UiInternal.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// One row per virtual key. Several rows may share a scan code, so searches by scan code depend on
// the order of the table: 0x1D finds VK_CONTROL because its row stands before VK_LCONTROL.
struct LayoutKey {
    UINT vk;
    UINT scan;
    // Tells apart two keys with one scan code, as bit 24 of a key message's lParam does: 0x47 is
    // Num 7 without it and Home with it.
    bool extended;
    const char* name;
    // Letters are held as capitals, since MapVirtualKey returns this field without changing its
    // case.
    char plain;  // the character the key types unshifted, or 0
};

// Keys without the extended flag first: a scan code alone maps to them.
const LayoutKey kLayout[] = {
    {VK_ESCAPE, 0x01, false, "Esc", 0},
    {'1', 0x02, false, "1", '1'}, {'2', 0x03, false, "2", '2'}, {'3', 0x04, false, "3", '3'},
    {'4', 0x05, false, "4", '4'}, {'5', 0x06, false, "5", '5'}, {'6', 0x07, false, "6", '6'},
    {'7', 0x08, false, "7", '7'}, {'8', 0x09, false, "8", '8'}, {'9', 0x0A, false, "9", '9'},
    {'0', 0x0B, false, "0", '0'},
    {VK_OEM_MINUS, 0x0C, false, "-", '-'}, {VK_OEM_PLUS, 0x0D, false, "=", '='},
    {VK_BACK, 0x0E, false, "Backspace", 0}, {VK_TAB, 0x0F, false, "Tab", 0},
    {'Q', 0x10, false, "Q", 'Q'}, {'W', 0x11, false, "W", 'W'}, {'E', 0x12, false, "E", 'E'},
    {'R', 0x13, false, "R", 'R'}, {'T', 0x14, false, "T", 'T'}, {'Y', 0x15, false, "Y", 'Y'},
    {'U', 0x16, false, "U", 'U'}, {'I', 0x17, false, "I", 'I'}, {'O', 0x18, false, "O", 'O'},
    {'P', 0x19, false, "P", 'P'},
    {VK_OEM_4, 0x1A, false, "[", '['}, {VK_OEM_6, 0x1B, false, "]", ']'},
    {VK_RETURN, 0x1C, false, "Enter", 0}, {VK_CONTROL, 0x1D, false, "Ctrl", 0},
    {VK_LCONTROL, 0x1D, false, "Ctrl", 0},
    {'A', 0x1E, false, "A", 'A'}, {'S', 0x1F, false, "S", 'S'}, {'D', 0x20, false, "D", 'D'},
    {'F', 0x21, false, "F", 'F'}, {'G', 0x22, false, "G", 'G'}, {'H', 0x23, false, "H", 'H'},
    {'J', 0x24, false, "J", 'J'}, {'K', 0x25, false, "K", 'K'}, {'L', 0x26, false, "L", 'L'},
    {VK_OEM_1, 0x27, false, ";", ';'}, {VK_OEM_7, 0x28, false, "'", '\''}, {VK_OEM_3, 0x29, false, "`", '`'},
    {VK_SHIFT, 0x2A, false, "Shift", 0}, {VK_LSHIFT, 0x2A, false, "Shift", 0},
    {VK_OEM_5, 0x2B, false, "\\", '\\'},
    {'Z', 0x2C, false, "Z", 'Z'}, {'X', 0x2D, false, "X", 'X'}, {'C', 0x2E, false, "C", 'C'},
    {'V', 0x2F, false, "V", 'V'}, {'B', 0x30, false, "B", 'B'}, {'N', 0x31, false, "N", 'N'},
    {'M', 0x32, false, "M", 'M'},
    {VK_OEM_COMMA, 0x33, false, ",", ','}, {VK_OEM_PERIOD, 0x34, false, ".", '.'}, {VK_OEM_2, 0x35, false, "/", '/'},
    {VK_RSHIFT, 0x36, false, "Right Shift", 0}, {VK_MULTIPLY, 0x37, false, "Num *", '*'},
    {VK_MENU, 0x38, false, "Alt", 0}, {VK_LMENU, 0x38, false, "Alt", 0},
    {VK_SPACE, 0x39, false, "Space", ' '}, {VK_CAPITAL, 0x3A, false, "Caps Lock", 0},
    {VK_F1, 0x3B, false, "F1", 0}, {VK_F1 + 1, 0x3C, false, "F2", 0}, {VK_F1 + 2, 0x3D, false, "F3", 0},
    {VK_F1 + 3, 0x3E, false, "F4", 0}, {VK_F1 + 4, 0x3F, false, "F5", 0}, {VK_F1 + 5, 0x40, false, "F6", 0},
    {VK_F1 + 6, 0x41, false, "F7", 0}, {VK_F1 + 7, 0x42, false, "F8", 0}, {VK_F1 + 8, 0x43, false, "F9", 0},
    {VK_F1 + 9, 0x44, false, "F10", 0},
    {VK_PAUSE, 0x45, false, "Pause", 0}, {VK_SCROLL, 0x46, false, "Scroll Lock", 0},
    {VK_NUMPAD0 + 7, 0x47, false, "Num 7", '7'}, {VK_NUMPAD0 + 8, 0x48, false, "Num 8", '8'},
    {VK_NUMPAD0 + 9, 0x49, false, "Num 9", '9'}, {VK_SUBTRACT, 0x4A, false, "Num -", '-'},
    {VK_NUMPAD0 + 4, 0x4B, false, "Num 4", '4'}, {VK_NUMPAD0 + 5, 0x4C, false, "Num 5", '5'},
    {VK_NUMPAD0 + 6, 0x4D, false, "Num 6", '6'}, {VK_ADD, 0x4E, false, "Num +", '+'},
    {VK_NUMPAD0 + 1, 0x4F, false, "Num 1", '1'}, {VK_NUMPAD0 + 2, 0x50, false, "Num 2", '2'},
    {VK_NUMPAD0 + 3, 0x51, false, "Num 3", '3'}, {VK_NUMPAD0, 0x52, false, "Num 0", '0'},
    {VK_DECIMAL, 0x53, false, "Num Del", '.'},
    {VK_F1 + 10, 0x57, false, "F11", 0}, {VK_F12, 0x58, false, "F12", 0},
    // Extended keys.
    {VK_NUMLOCK, 0x45, true, "Num Lock", 0}, {VK_DIVIDE, 0x35, true, "Num /", '/'},
    {VK_RCONTROL, 0x1D, true, "Right Ctrl", 0}, {VK_RMENU, 0x38, true, "Right Alt", 0},
    {VK_HOME, 0x47, true, "Home", 0}, {VK_UP, 0x48, true, "Up", 0}, {VK_PRIOR, 0x49, true, "Page Up", 0},
    {VK_LEFT, 0x4B, true, "Left", 0}, {VK_RIGHT, 0x4D, true, "Right", 0}, {VK_END, 0x4F, true, "End", 0},
    {VK_DOWN, 0x50, true, "Down", 0}, {VK_NEXT, 0x51, true, "Page Down", 0},
    {VK_INSERT, 0x52, true, "Insert", 0}, {VK_DELETE, 0x53, true, "Delete", 0},
};

// The first row for a virtual key, or null when the table has none, so callers must test the
// result. The pointer is into the constant table and needs no freeing.
const LayoutKey* ByVk(UINT vk)
{
    auto it = std::find_if(std::begin(kLayout), std::end(kLayout), [vk](const LayoutKey& k) { return k.vk == vk; });
    return it == std::end(kLayout) ? nullptr : it;
}

// The keys of the main block that type characters (their meaning follows the layout).
bool IsCharacterScan(UINT scan)
{
    // The gaps leave out Backspace, Tab, Enter, Ctrl and left Shift, which keep their table rows
    // whatever the layout. 0x56 has no row in kLayout, so only the display can give it a meaning.
    return (scan >= 0x02 && scan <= 0x0D) || (scan >= 0x10 && scan <= 0x1B) || (scan >= 0x1E && scan <= 0x29) ||
           (scan >= 0x2B && scan <= 0x35) || scan == 0x56;
}

// The character key at a scan code in the display's layout; none without a display keymap.
std::optional<display::KeyInfo> LayoutKeyAt(UINT scan)
{
    // Tested before the display is asked, so Space (0x39), the keypad and the function keys always
    // come from kLayout.
    if (!IsCharacterScan(scan))
        return std::nullopt;
    return ui::Display()->KeyAtScanCode(scan);
}

// Windows-1252 upper case of a letter (names and VK_TO_CHAR show letters in capitals).
int UpperCp1252(int ch)
{
    // 0xF7 is the division sign, which sits among the letters but has no capital. For example,
    // 0xE9 becomes 0xC9.
    if ((ch >= 'a' && ch <= 'z') || (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7))
        return ch - 0x20;
    if (ch == 0x9A || ch == 0x9C || ch == 0x9E)
        return ch - 0x10;  // š œ ž
    // Needs its own case: taking off 0x20 would give 0xDF, a different letter.
    if (ch == 0xFF)
        return 0x9F;  // ÿ
    return ch;
}

}  // namespace

// The display's keymap is asked first for the two maps that depend on the layout; whatever it
// cannot answer falls through to kLayout below. Virtual key to scan code uses the table alone. A
// result of 0 means no mapping.
UINT MapVirtualKey(UINT uCode, UINT uMapType)
{
    if (uMapType == MAPVK_VSC_TO_VK) {
        if (std::optional<display::KeyInfo> key = LayoutKeyAt(uCode); key && key->vk)
            return key->vk;
    } else if (uMapType == MAPVK_VK_TO_CHAR) {
        // The display is asked by scan code only, so finding a virtual key means trying each code
        // in turn. The bounds are the lowest and highest codes IsCharacterScan accepts; the others
        // between them come back empty.
        for (UINT scan = 0x02; scan <= 0x56; ++scan) {
            std::optional<display::KeyInfo> key = LayoutKeyAt(scan);
            if (key && key->vk == uCode && key->ch >= 0)
                return static_cast<UINT>(UpperCp1252(key->ch));
        }
    }
    switch (uMapType) {
    case MAPVK_VK_TO_VSC: {
        const LayoutKey* k = ByVk(uCode);
        // The extended flag is lost here: Home and Num 7 both give 0x47, so a caller building an
        // lParam must set bit 24 itself.
        return k ? k->scan : 0;
    }
    case MAPVK_VSC_TO_VK:
        // Skipping extended rows makes 0x47 the keypad 7 and never Home. 0x2A gives VK_SHIFT,
        // whose row precedes VK_LSHIFT.
        for (const LayoutKey& k : kLayout)
            if (k.scan == uCode && !k.extended)
                return k.vk;
        return 0;
    case MAPVK_VK_TO_CHAR: {
        const LayoutKey* k = ByVk(uCode);
        return k ? static_cast<UINT>(static_cast<unsigned char>(k->plain)) : 0;
    }
    default:
        return 0;
    }
}

// Takes the lParam of a key message and returns the length copied, without the terminating zero.
// The display's character names the key if there is one, else the table does.
int GetKeyNameText(LONG lParam, LPSTR lpString, int cchSize)
{
    // With no room even for the terminator, nothing may be written.
    if (!lpString || cchSize <= 0)
        return 0;
    auto bits = static_cast<DWORD>(lParam);
    UINT scan = (bits >> 16) & 0xFF;
    bool extended = (bits & (1u << 24)) != 0;
    bool anySide = (bits & (1u << 25)) != 0;  // "do not care": Right Ctrl names as Ctrl
    const char* name = nullptr;
    // Declared out here because name may point to it until the final copy; the second byte stays 0
    // to end the string.
    char typed[2] = {0, 0};
    // Extended keys skip the display, as their codes repeat those of other keys: 0x35 with the
    // flag is Num /, not the character key.
    if (std::optional<display::KeyInfo> key = !extended ? LayoutKeyAt(scan) : std::nullopt; key && key->ch >= 0) {
        typed[0] = static_cast<char>(UpperCp1252(key->ch));
        name = typed;
    }
    for (const LayoutKey& k : kLayout) {
        if (name)
            break;
        // With the do-not-care bit, a row for a left or right modifier matches whatever its
        // extended flag. Extended 0x1D passes over VK_CONTROL, which is outside the range, and
        // stops at VK_LCONTROL, giving "Ctrl".
        if (k.scan == scan && (k.extended == extended || (anySide && k.vk >= VK_LSHIFT && k.vk <= VK_RMENU))) {
            name = k.name;
            break;
        }
    }
    // The two Shift keys have different scan codes, 0x2A and 0x36, so the search above cannot
    // merge them and finds "Right Shift" for this one.
    if (anySide && scan == 0x36)
        name = "Shift";
    if (anySide && name && std::strcmp(name, "Right Ctrl") == 0)
        name = "Ctrl";
    if (anySide && name && std::strcmp(name, "Right Alt") == 0)
        name = "Alt";
    // An unknown key still leaves a valid empty string in the buffer.
    if (!name) {
        lpString[0] = 0;
        return 0;
    }
    // Keeps one byte for the terminator and cuts longer names: a buffer of 4 gets "Ent" for
    // "Enter" and the result is 3.
    int n = std::min(cchSize - 1, static_cast<int>(std::strlen(name)));
    std::memcpy(lpString, name, static_cast<size_t>(n));
    lpString[n] = 0;
    return n;
}
