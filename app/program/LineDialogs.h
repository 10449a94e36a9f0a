// Installs the runners of the per-line dialogs (system manager, spacing, re-link parts) that the
// score view's commands 32819, 35025 and 32939 call.
#pragma once

void InstallLineDialogRunners();
