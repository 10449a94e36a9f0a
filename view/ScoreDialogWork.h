// What the editing controller hands the progress worker for the long work of a dialog: itself,
// the dialog that holds the user's choices, and the cursor's values the work needs.
#pragma once

#include <cstdint>

class CProgressWorker;
class CScoreEditController;
class CStaffHandle;
class CSystem;

struct tagDialogWork {
    CScoreEditController* controller = nullptr;
    const void* dialog = nullptr;
    // The first bar of the cursor's page line (the unify command's layout reference).
    const CSystem* referenceBar = nullptr;
    // The staff label entry the staff dialog was opened on.
    const CStaffHandle* entry = nullptr;
    // The work itself, run on the progress worker with the controller and this record.
    int32_t (*run)(CScoreEditController& self, CProgressWorker* worker, const tagDialogWork& work) = nullptr;

    // The dialog as its own type.
    template <class Dialog> const Dialog& GetDialog() const { return *static_cast<const Dialog*>(dialog); }
};
