// Loads arbitrary bytes as a score file: header, version gates, the score record with its embedded
// settings, record frames and the linking of parts and their elements (parts and elements are the
// test doubles of a named part and its one-byte children). A score that loads is saved and loaded
// again: the second load must give the same structure, and saving it again the same bytes.
#include "platform/core/MessageBox.h"
#include "score/model/QsnFactory.h"
#include "score/model/Score.h"
#include "score/stream/QsnStream.h"
#include "tests/score/model/PartDouble.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What a save keeps of a loaded score (ids are new on every load; port volumes come from the song).
std::string Structure(CScore& score)
{
    int unit = 0, dots = 0, bpm = 0;
    score.GetDefaultTempo(unit, dots, bpm);
    std::string s = std::string(score.GetTitle().GetString()) + '|' + score.GetComposer().GetString() + '|' +
                    std::to_string(unit) + ' ' + std::to_string(dots) + ' ' + std::to_string(bpm) + ' ' +
                    std::to_string(score.GetParam(0)) + ' ' + std::to_string(score.GetInstrumentTemplates().GetCount()) +
                    ' ' + std::to_string(score.GetTextStyles().GetSize()) + ' ' +
                    std::to_string(score.GetDrumTrackSettings().CountNamed()) + ' ' +
                    std::to_string(score.IndexOfPart(score.GetDrumTrackPart()));
    for (int i = 0; i < score.GetPartCount(); ++i) {
        auto* part = static_cast<CNamedPartDouble*>(score.GetPart(i));
        s += '[' + std::string(part->name.GetString());
        for (const auto& c : part->children) s += ' ' + std::to_string(c->value);
        s += ']';
    }
    return s;
}

std::vector<BYTE> Saved(CScore& score)
{
    CQsnWriteStream w;
    score.Save(w, false);
    return std::vector<BYTE>(w.GetData(), w.GetData() + w.GetLength());
}

bool Load(CScore& score, CScoreModelDocumentData& doc, std::vector<BYTE> bytes)
{
    CQsnReadStream reader(CString("fuzz.qsn"), &doc);
    reader.SetData(std::move(bytes));
    return score.Load(&doc, reader);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = [] {
        RegisterQsnCreator(TAG_PART, CNamedPartDouble::Make);
        RegisterQsnCreator(CChildDouble::kTag, CNamedPartDouble::MakeChild);
        return true;
    }();
    (void)registered;
    CScoreModelDocumentData doc;
    CScore score;
    if (Load(score, doc, std::vector<BYTE>(data, data + size))) {
        CScoreModelDocumentData doc2, doc3;
        CScore second, third;
        const std::vector<BYTE> first = Saved(score);
        if (!Load(second, doc2, first) || Structure(second) != Structure(score)) std::abort();
        const std::vector<BYTE> again = Saved(second);
        if (!Load(third, doc3, again) || Saved(third) != again) std::abort();
    }
    CMessageBoxService::Instance().ClearShown();
    return 0;
}
