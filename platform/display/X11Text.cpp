/*
 * Maps keysyms in two independent ways, to the Windows-1252 byte a key types and to the virtual
 * key it stands for, and converts text and file lists exchanged with other programs. The text
 * conversions go through Unicode code points, so what Windows-1252 can hold is decided by the
 * shared code page functions. DroppedFiles builds on PercentDecode, which builds on HexDigit. No
 * state is kept between calls, so the functions can be called in any order.
 */
#include "platform/display/X11Text.h"

#include "platform/core/CodePage.h"

#include <X11/keysym.h>

#include <filesystem>
#include <system_error>

namespace display::x11text {

namespace {

// Virtual key codes (the window layer's values; this library sits below it).
namespace vk {
// Letters and digits are missing because KeysymToVk computes them from their ASCII values; F1 and
// Numpad0 are the bases of the other computed ranges.
constexpr UINT Back = 0x08, Tab = 0x09, Clear = 0x0C, Return = 0x0D, Shift = 0x10, Control = 0x11, Menu = 0x12,
               Pause = 0x13, Capital = 0x14, Escape = 0x1B, Space = 0x20, Prior = 0x21, Next = 0x22, End = 0x23,
               Home = 0x24, Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28, Snapshot = 0x2C, Insert = 0x2D,
               Delete = 0x2E, LWin = 0x5B, RWin = 0x5C, Apps = 0x5D, Numpad0 = 0x60, Multiply = 0x6A, Add = 0x6B,
               Subtract = 0x6D, Decimal = 0x6E, Divide = 0x6F, F1 = 0x70, NumLock = 0x90, Scroll = 0x91,
               Oem1 = 0xBA, OemPlus = 0xBB, OemComma = 0xBC, OemMinus = 0xBD, OemPeriod = 0xBE, Oem2 = 0xBF,
               Oem3 = 0xC0, Oem4 = 0xDB, Oem5 = 0xDC, Oem6 = 0xDD, Oem7 = 0xDE, Oem102 = 0xE2;
}  // namespace vk

struct KeyVk {
    unsigned long keysym;
    UINT vk;
};

// Searched from the top by KeysymToVk, after its range checks. Several keysyms may share a virtual
// key: left and right Shift both give Shift, and the keypad's navigation keysyms give the same
// codes as the separate Home, End and arrow keys. A keysym that is absent here yields 0.
constexpr KeyVk kKeys[] = {
    {XK_BackSpace, vk::Back},     {XK_Tab, vk::Tab},           {XK_ISO_Left_Tab, vk::Tab},
    {XK_Clear, vk::Clear},        {XK_Return, vk::Return},     {XK_KP_Enter, vk::Return},
    {XK_Shift_L, vk::Shift},      {XK_Shift_R, vk::Shift},     {XK_Control_L, vk::Control},
    {XK_Control_R, vk::Control},  {XK_Alt_L, vk::Menu},        {XK_Alt_R, vk::Menu},
    {XK_Meta_L, vk::Menu},        {XK_ISO_Level3_Shift, vk::Menu}, {XK_Pause, vk::Pause},
    {XK_Caps_Lock, vk::Capital},  {XK_Escape, vk::Escape},     {XK_space, vk::Space},
    {XK_Prior, vk::Prior},        {XK_Next, vk::Next},         {XK_End, vk::End},
    {XK_Home, vk::Home},          {XK_Left, vk::Left},         {XK_Up, vk::Up},
    {XK_Right, vk::Right},        {XK_Down, vk::Down},         {XK_Print, vk::Snapshot},
    {XK_Insert, vk::Insert},      {XK_Delete, vk::Delete},     {XK_Super_L, vk::LWin},
    {XK_Super_R, vk::RWin},       {XK_Menu, vk::Apps},         {XK_KP_Multiply, vk::Multiply},
    {XK_KP_Add, vk::Add},         {XK_KP_Subtract, vk::Subtract}, {XK_KP_Decimal, vk::Decimal},
    {XK_KP_Separator, vk::Decimal}, {XK_KP_Divide, vk::Divide}, {XK_Num_Lock, vk::NumLock},
    {XK_Scroll_Lock, vk::Scroll}, {XK_semicolon, vk::Oem1},    {XK_equal, vk::OemPlus},
    {XK_comma, vk::OemComma},     {XK_minus, vk::OemMinus},    {XK_period, vk::OemPeriod},
    {XK_slash, vk::Oem2},         {XK_grave, vk::Oem3},        {XK_bracketleft, vk::Oem4},
    {XK_backslash, vk::Oem5},     {XK_bracketright, vk::Oem6}, {XK_apostrophe, vk::Oem7},
    {XK_less, vk::Oem102},        {XK_KP_Home, vk::Home},      {XK_KP_End, vk::End},
    {XK_KP_Left, vk::Left},       {XK_KP_Right, vk::Right},    {XK_KP_Up, vk::Up},
    {XK_KP_Down, vk::Down},       {XK_KP_Prior, vk::Prior},    {XK_KP_Next, vk::Next},
    {XK_KP_Insert, vk::Insert},   {XK_KP_Delete, vk::Delete},
};

// Accepts both letter cases; the -1 for any other character lets PercentDecode reject a broken
// escape.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// The control keys are answered first, since their bytes lie outside the printable ranges tested
// below. The rest is reduced to a code point and then looked up in Windows-1252.
int KeysymToCp1252(unsigned long keysym)
{
    switch (keysym) {
    case XK_BackSpace: return '\b';
    case XK_Tab: return '\t';
    case XK_Return: case XK_KP_Enter: return '\r';
    case XK_Escape: return 27;
    default: break;
    }
    // Values from 0x7F to 0x9F are outside the Latin-1 test and end in -1. A Unicode keysym
    // carries its code point on top of 0x1000000: 0x1000153 gives 0x153, which Windows-1252 holds
    // as 0x9C.
    char32_t cp = 0;
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        cp = static_cast<char32_t>(keysym);  // Latin-1 keysyms are their code points
    else if (keysym >= 0x1000100 && keysym <= 0x110FFFF)
        cp = static_cast<char32_t>(keysym - 0x1000000);  // Unicode keysyms
    else if (keysym == XK_EuroSign)
        cp = 0x20AC;
    else if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        cp = static_cast<char32_t>('0' + (keysym - XK_KP_0));
    else if (keysym == XK_KP_Decimal) cp = '.';
    else if (keysym == XK_KP_Add) cp = '+';
    else if (keysym == XK_KP_Subtract) cp = '-';
    else if (keysym == XK_KP_Multiply) cp = '*';
    else if (keysym == XK_KP_Divide) cp = '/';
    else if (keysym == XK_KP_Space) cp = ' ';
    else
        return -1;
    return UnicodeToCp1252(cp);
}

UINT KeysymToVk(unsigned long keysym)
{
    // Both cases share one virtual key, the capital's ASCII code: XK_a and XK_A give 0x41.
    if (keysym >= XK_a && keysym <= XK_z)
        return static_cast<UINT>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return static_cast<UINT>(keysym);
    if (keysym >= XK_0 && keysym <= XK_9)
        return static_cast<UINT>(keysym);
    // Relies on the function keysyms being consecutive: XK_F5 gives 0x70 + 4 = 0x74.
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return static_cast<UINT>(vk::F1 + (keysym - XK_F1));
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return static_cast<UINT>(vk::Numpad0 + (keysym - XK_KP_0));
    for (const KeyVk& k : kKeys)
        if (k.keysym == keysym)
            return k.vk;
    return 0;
}

std::string Cp1252ToLatin1(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The cast to unsigned char keeps bytes from 0x80 up from turning negative where char is
        // signed. One byte in gives one byte out: 0x80 is U+20AC, above 0xFF, and becomes '?'.
        char16_t u = Cp1252ToUnicode(static_cast<unsigned char>(c));
        out += u <= 0xFF ? static_cast<char>(u) : '?';
    }
    return out;
}

std::string Latin1ToCp1252(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        int b = UnicodeToCp1252(static_cast<unsigned char>(c));
        out += b >= 0 ? static_cast<char>(b) : '?';
    }
    return out;
}

bool PercentDecode(std::string_view in, std::string* out)
{
    // The output is cleared before the input is read, so in must not view out's own buffer. After
    // a false return out may hold the part decoded so far.
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\0')
            return false;   // a name holds no NUL, escaped or not
        if (in[i] != '%') {
            *out += in[i];
            continue;
        }
        // Both digits must be present. In "%4" i + 2 equals the size 2 and decoding fails; in
        // "%41" it is below 3, and the result is 4 * 16 + 1 = 65, 'A'.
        if (i + 2 >= in.size())
            return false;
        int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return false;
        *out += static_cast<char>(hi * 16 + lo);
        // Skips the two digits; the loop's own step then leaves the escape.
        i += 2;
    }
    return true;
}

std::vector<CString> DroppedFiles(std::string_view uriList)
{
    std::vector<CString> files;
    if (uriList.size() > kMaxTransfer)
        uriList = uriList.substr(0, kMaxTransfer);
    size_t pos = 0;
    // Only accepted files count towards the limit, not skipped lines.
    while (pos < uriList.size() && files.size() < kMaxDroppedFiles) {
        size_t end = uriList.find('\n', pos);
        std::string_view line = uriList.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? uriList.size() : end + 1;
        // A NUL left at the end would make PercentDecode reject the whole line.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        constexpr std::string_view kScheme = "file://";
        if (line.substr(0, kScheme.size()) != kScheme)
            continue;
        line.remove_prefix(kScheme.size());
        // No separator is tested here: "localhostile/x" leaves "ile/x", which the next check drops
        // because it lacks the leading slash.
        if (line.substr(0, 9) == "localhost")
            line.remove_prefix(9);
        if (line.empty() || line.front() != '/')
            continue;  // another host's file
        std::string path;
        if (!PercentDecode(line, &path))
            continue;
        std::string narrow = Utf8ToCp1252(path);
        if (Cp1252ToUtf8(narrow) != path)
            continue;  // a name Windows-1252 cannot hold could not be opened again
        // With an error code the check returns false on failure instead of throwing, so a path
        // that cannot be examined is skipped.
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            continue;
        files.emplace_back(narrow.c_str(), static_cast<int>(narrow.size()));
    }
    return files;
}

}  // namespace display::x11text
