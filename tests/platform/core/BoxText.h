// The first line of a message box's text: a box about a file names the file on the lines after it.
#pragma once

#include "platform/core/CString.h"

inline CString BoxFirstLine(const CString& text)
{
    const int end = text.Find("\n");
    return end < 0 ? text : text.Left(end);
}
