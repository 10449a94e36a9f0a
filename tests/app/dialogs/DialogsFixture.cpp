/*
 * Maps WM_RUN_SCRIPT to the CScriptWnd handler that receives it.
 */
#include "DialogsFixture.h"

namespace shelltest {

BEGIN_MESSAGE_MAP(CScriptWnd, CWnd)
    ON_MESSAGE(WM_RUN_SCRIPT, OnRunScript)
END_MESSAGE_MAP()

}  // namespace shelltest
