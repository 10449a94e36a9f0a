// Loads arbitrary bytes as a score file and pastes copies of its first part (the first staff and
// one the last byte names, each trimmed and not, multi-rests expanded) twice into a small score of one staff and one bar, as one action with
// a history. The result must save and load again, undoing the action must give back the small
// score's file byte for byte, and redoing it must leave a file that loads. The same bytes are also read as the records of a saved part, which
// the clipboard either takes as its copy or refuses.
#include "platform/core/MessageBox.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"
#include "undo/clipboard/ScoreClipboard.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteContext.h"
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
    CQsnReadStream reader(CString("fuzz.qsn"), &doc);
    reader.SetData(std::move(bytes));
    return score.Load(&doc, reader);
}

// One staff, one bar, with a history, as an open document holds it.
struct SmallScore {
    SmallScore()
    {
        score.SetDocument(&doc);
        doc.SetScore(&score, GetScoreModelFinder());
        history.SetDocument(&doc);
        ok = score.InsertPartAt(0, 1, 10, 100, 1000, 200, 201);
        *doc.GetIdCounter() = 5000;
    }
    CScoreModelDocumentData doc;
    CScore score;
    COperationHistory history;
    COperationTransaction t{&doc, &history, doc.GetIdCounter()};
    bool ok = false;
};

void PasteInto(CScoreClipboard& clip, bool checkUndo)
{
    SmallScore target;
    if (!target.ok) std::abort();
    const std::vector<BYTE> before = Saved(target.score);
    CPasteContext context;
    target.t.Begin(44093);
    CStaff* staff = target.score.GetPart(0)->GetGrid()->GetStaff(0);
    clip.Paste(staff, target.t, context, 0);
    clip.Paste(staff, target.t, context, 1);
    target.t.End();
    const std::vector<BYTE> after = Saved(target.score);
    CScoreModelDocumentData doc2;
    CScore second;
    if (!Load(second, doc2, after)) std::abort();
    // Undo gives back the file from before; redo must run (values that layout derives, such as
    // slur shapes, may come out otherwise than in the first run) and leave a file that loads.
    if (checkUndo && target.history.CanUndo()) {
        if (!target.history.Undo() || Saved(target.score) != before) std::abort();
        if (!target.history.Redo()) std::abort();
        CScoreModelDocumentData doc3;
        CScore third;
        if (!Load(third, doc3, Saved(target.score))) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The load runs inline: one input, one thread.
    static const CQuietLoadScope quiet;
    const bool trim = size > 0 && (data[size - 1] & 1) != 0;
    // The staff to copy: the first one, or the one the last byte names (none past the last staff).
    const int staff = size > 0 ? (data[size - 1] >> 1) % 4 : 0;
    {
        CScoreModelDocumentData doc;
        CScore score;
        if (Load(score, doc, std::vector<BYTE>(data, data + size)) && score.GetPartCount() > 0) {
            // One clipboard for every copy, as the application has: each copy replaces the last.
            CScoreClipboard clip;
            for (const bool trimmed : {false, true}) {
                for (const int index : {0, staff}) {
                    if (!clip.CopyPart(score.GetPart(0), trimmed, index)) continue;
                    clip.ExpandMultiRests();
                    PasteInto(clip, true);
                }
            }
        }
    }
    {
        // The bytes as a saved part's records.
        CScoreClipboard clip;
        CQsnReadStream reader(CString(), nullptr);
        reader.SetData(std::vector<BYTE>(data, data + size));
        reader.SetVersion(QSN_CURRENT_VERSION);
        if (clip.CopyPartRecords(reader, nullptr, trim, 0)) PasteInto(clip, false);
    }
    CMessageBoxService::Instance().ClearShown();
    return 0;
}
