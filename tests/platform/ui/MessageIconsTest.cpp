// The drawn message-box icons shown when the icon theme has none: each kind a picture of its own,
// in colour, not a letter on the dialog face.
#include "platform/ui/MessageIcons.h"
#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(MessageIcons, EachDrawnIconIsAColouredPictureOfItsOwn)
{
    const struct {
        UINT bits;
        COLORREF main;  // the colour of most of its pixels
    } cases[] = {{MB_ICONHAND, RGB(204, 0, 0)}, {MB_ICONQUESTION, RGB(32, 74, 135)},
                 {MB_ICONEXCLAMATION, RGB(255, 214, 0)}, {MB_ICONASTERISK, RGB(32, 74, 135)}};
    CBitmap drawn[4];
    for (int i = 0; i < 4; ++i) {
        AfxDrawMessageIcon(drawn[i], cases[i].bits);
        ASSERT_EQ(CSize(32, 32), drawn[i].GetSize());
        int main = 0, white = 0, face = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const COLORREF c = drawn[i].GetPixel(x, y);
                main += c == cases[i].main;
                white += c == RGB(255, 255, 255) || c == RGB(0, 0, 0);
                face += c == GetSysColor(COLOR_BTNFACE);
            }
        EXPECT_GE(main, 250) << cases[i].bits;
        EXPECT_GE(white, 20) << cases[i].bits << ": no mark in the icon";
        EXPECT_GE(face, 100) << cases[i].bits << ": the shape fills the square";
    }
    // The question and the information share a disc, with different marks.
    EXPECT_NE(drawn[1].CopyBits(), drawn[3].CopyBits());
    // Other icon bits show the warning.
    CBitmap other;
    AfxDrawMessageIcon(other, 0x50);
    EXPECT_EQ(drawn[2].CopyBits(), other.CopyBits());
}
