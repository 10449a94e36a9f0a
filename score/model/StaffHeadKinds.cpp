// Note head kinds given to many notes at once: every note of a duration kind on a staff, and every
// selected note of a part.
#include "score/model/Staff.h"

#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/SystemManager.h"

#include <vector>

namespace {

// Runs visit on every note of every chord of the staff.
template <typename Visit> void ForEachNote(const CStaff& staff, Visit visit)
{
    for (int j = 0; j < staff.GetMeasureCount(); ++j) {
        const CMeasure* measure = staff.GetMeasure(j);
        for (int c = 0; measure && c < measure->GetChunkCount(); ++c) {
            const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(c));
            for (int v = 0; event && v < CStaff::kVoices; ++v) {
                auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceEntry(v));
                // A copy of the list: a head change may re-sort the chord.
                std::vector<CNoteChunk*> notes;
                for (int n = 0; stem && n < stem->GetNoteCount(); ++n) notes.push_back(stem->GetNote(n));
                for (CNoteChunk* note : notes)
                    if (note) visit(*stem, *note);
            }
        }
    }
}

}  // namespace

void CStaff::SetHeadKindForValue(COperationTransaction& transaction, int durationKind, int headKind)
{
    ForEachNote(*this, [&](const CStemChunk& stem, CNoteChunk& note) {
        if (stem.GetKind() == durationKind && note.GetHeadKind() != headKind) note.ChangeHeadKind(&transaction, headKind);
    });
}

void CSystemManager::SetHeadKindOfSelected(COperationTransaction& transaction, int headKind)
{
    for (int s = 0; s < GetStaffCount(); ++s)
        if (const CStaff* staff = GetStaff(s))
            ForEachNote(*staff, [&](const CStemChunk&, CNoteChunk& note) {
                if (note.IsSelected() && note.GetHeadKind() != headKind) note.ChangeHeadKind(&transaction, headKind);
            });
}
