// Values given to every element of one kind in the whole score, as the element dialogs' "apply to
// all" asks: trills, arpeggios, the parameters of stems and rests, tuplet labels.
#include "score/model/Score.h"

#include "score/elements/ArpeggioChunk.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"

namespace {

// Runs visit on every vertical event of every measure of the part.
template <typename Visit> void ForEachEvent(const CPart& part, Visit visit)
{
    // A part with no grid has no staves to walk, so visit is then never called.
    const CSystemManager* grid = part.GetGrid();
    if (!grid) return;
    for (int s = 0; s < grid->GetStaffCount(); ++s) {
        const CStaff* staff = grid->GetStaff(s);
        // The staff test sits in the loop condition, so a null staff ends its measure loop at once
        // and the walk goes on with the next staff; a null measure is passed over the same way
        // below.
        for (int j = 0; staff && j < staff->GetMeasureCount(); ++j) {
            const CMeasure* measure = staff->GetMeasure(j);
            for (int c = 0; measure && c < measure->GetChunkCount(); ++c)
                if (auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(c))) visit(*event);
        }
    }
}

}  // namespace

void CScore::SetAllTrillValues(COperationTransaction& transaction, int value)
{
    // Only the low six bits go on, so the value passed is 0 to 63: 70 (0x46) arrives as 6, and 64
    // as 0.
    ChangeTrillValues(transaction, value & 0x3F);
}

void CScore::SetAllArpeggioLengths(COperationTransaction& transaction, int length)
{
    for (int p = 0; p < GetPartCount(); ++p) {
        const CPart* part = GetPart(p);
        if (!part) continue;
        ForEachEvent(*part, [&](CVerticalEventChunk& event) {
            CArpeggioChunk* arpeggio = event.GetArpeggio();
            // An arpeggio that already has the length is left alone, so the transaction is handed
            // only to those whose value really differs.
            if (arpeggio && arpeggio->GetPlayLength() != length) arpeggio->ChangePlayLength(&transaction, length);
        });
    }
}

void CScore::SetAllDurationParams(COperationTransaction& transaction, int param, int value, bool stems, bool rests)
{
    for (int p = 0; p < GetPartCount(); ++p) {
        const CPart* part = GetPart(p);
        if (!part) continue;
        ForEachEvent(*part, [&](CVerticalEventChunk& event) {
            for (int v = 0; v < CStaff::kVoices; ++v) {
                CDurationChunk* entry = event.GetVoiceEntry(v);
                if (!entry) continue;
                // Whatever is not a CStemChunk counts as a rest here, so each voice entry answers
                // to exactly one of the two flags. With stems true and rests false, a stem whose
                // param differs from value is changed and every other entry stays as it is.
                const bool isStem = dynamic_cast<CStemChunk*>(entry) != nullptr;
                if ((isStem ? stems : rests) && entry->GetParam(param) != value) entry->ChangeParam(&transaction, param, value);
            }
        });
    }
}

void CScore::SetAllTupletLabels(COperationTransaction& transaction, int division, int value, const CString& label)
{
    // No walk over the events happens here, unlike for arpeggios and durations: the arguments go
    // on unchanged.
    ChangeTupletData(transaction, division, value, label);
}
