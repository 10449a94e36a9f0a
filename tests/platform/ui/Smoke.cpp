/*
 * Checks that a null window handle gives no window object.
 */
#include "platform/ui/WinThread.h"
#include <gtest/gtest.h>
TEST(UiSmoke, Builds) { EXPECT_EQ(nullptr, CWnd::FromHandle(nullptr)); }
