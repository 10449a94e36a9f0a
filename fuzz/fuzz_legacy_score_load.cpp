// Loads arbitrary bytes as an old-format score file (header version below 512): text styles, the
// staff-size table, parts, staves, pages with their page records and images, page lines, bars and
// barlines from the first staff block, measures, and every element record of every staff block
// with its text buffer, lyrics and link tables; then the load driver's linking, note-head
// placement and clef clean-up. A score that loads is saved as a current file and loaded again:
// the grid stays whole, and from the second save on the bytes do not change.
#include "platform/core/MessageBox.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/model/legacy/LegacyScoreReader.h"
#include "score/stream/QsnStream.h"
#include "tools/progress/ProgressWorker.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<BYTE> Saved(CScore& score)
{
    CQsnWriteStream w;
    score.Save(w, false);
    return w.GetBytes();
}

bool Load(CScore& score, CScoreModelDocumentData& doc, std::vector<BYTE> bytes)
{
    CQsnReadStream reader(CString("/fuzz/old.qsn"), &doc);
    reader.SetData(std::move(bytes));
    return score.Load(&doc, reader);
}

// Every bar lies between its barlines and every cell is held by its bar and its staff.
void CheckGrids(const CScore& score)
{
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CSystemManager* grid = score.GetPart(p)->GetGrid();
        if (!grid) std::abort();
        for (int j = 0; j < grid->GetSystemCount(); ++j) {
            const CSystem* bar = grid->GetSystem(j);
            if (!bar || bar->GetStartBarline() != grid->GetBarline(j) || bar->GetEndBarline() != grid->GetBarline(j + 1)) std::abort();
            for (int k = 0; k < grid->GetStaffCount(); ++k) {
                const CStaff* staff = grid->GetStaff(k);
                const CMeasure* m = staff ? staff->GetMeasure(j) : nullptr;
                if (!m || bar->GetMeasure(k) != m) std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The load runs inline: one input, one thread.
    static const CQuietLoadScope quiet;
    RegisterLegacyScoreReaderOnce();
    // Only the old format: the header says a version below 512.
    std::vector<BYTE> bytes(data, data + size);
    if (bytes.size() >= 6 && bytes[4] >= 2) bytes[4] = 1;
    CScoreModelDocumentData doc;
    CScore score;
    if (Load(score, doc, bytes)) {
        CheckGrids(score);
        CScoreModelDocumentData doc2, doc3;
        CScore second, third;
        if (!Load(second, doc2, Saved(score))) std::abort();
        CheckGrids(second);
        const std::vector<BYTE> again = Saved(second);
        if (!Load(third, doc3, again) || Saved(third) != again) std::abort();
    }
    CMessageBoxService::Instance().ClearShown();
    return 0;
}
