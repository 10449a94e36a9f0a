// The pictures of the message-box icons (error, question, warning, information), 32 by 32 pixels on
// the dialog face: from the installed icon theme, else drawn.
#pragma once

#include "platform/core/MessageBox.h"
#include "platform/gdi/GdiObjects.h"

// The picture for the icon bits of a message-box type (MB_ICONHAND, MB_ICONQUESTION,
// MB_ICONEXCLAMATION, MB_ICONASTERISK; other bits give the warning); kept for the process.
CBitmap* AfxGetMessageIcon(UINT iconBits);
// The drawn picture, as shown when the theme has none.
void AfxDrawMessageIcon(CBitmap& into, UINT iconBits);
