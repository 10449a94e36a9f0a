// Loads arbitrary bytes as a score file: header, version gates, the score record with its embedded
// settings, record frames and the linking of parts and their elements. Parts and elements are
// stood in for by small classes with simple records. A score that loads is saved and loaded again:
// the second load must give the same structure, and saving it again the same bytes.
#include "platform/core/MessageBox.h"
#include "score/model/QsnFactory.h"
#include "score/model/Score.h"
#include "tests/score/model/PartDouble.h"
#include "score/stream/QsnStream.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const DWORD kText = MakeTag("text");

class FuzzChild : public CScoreObject {
public:
    FuzzChild(DWORD tag, DWORD id) : CScoreObject(tag, id) {}
    void Read(CQsnReadStream& s) override { value = s.ReadByte(); }
    BYTE value = 0;
};

class FuzzPart : public CPartDouble {
public:
    explicit FuzzPart(DWORD id) : CPartDouble(id) {}
    ~FuzzPart() override
    {
        for (auto* c : children) delete c;
    }
    void Read(CQsnReadStream& s) override
    {
        name = s.ReadCString(QSN_CODE_1252);
        LinkedIds().resize(1);
        s.ReadIdList(LinkedIds()[0]);
    }
    void ResolveLink(CScoreObject* c) override
    {
        // A child belongs to one part only.
        if (c->GetTag() == kText && !claimed(c)) children.push_back(c);
    }
    void CollectObjects(CScoreObjectList& list) override
    {
        list.push_back(this);
        list.insert(list.end(), children.begin(), children.end());
    }
    void Save(CQsnWriteStream& w, bool) override
    {
        w.BeginRecord(TAG_PART, GetId());
        w.WriteCString(name, QSN_CODE_1252);
        std::vector<DWORD> ids;
        for (auto* c : children) ids.push_back(c->GetId());
        w.WriteIdList(ids);
        w.EndRecord();
        for (auto* c : children) {
            w.BeginRecord(kText, c->GetId());
            w.Write(static_cast<FuzzChild*>(c)->value, 1);
            w.EndRecord();
        }
    }
    void Paginate(int) override {}
    void RecalcTimes() override {}
    void RelinkKeysAndClefs() override {}
    void Init(CScore*, DWORD, DWORD, DWORD, DWORD, DWORD) override {}
    std::unique_ptr<CPart> Clone(CScore*) const override { return nullptr; }
    void Delete(COperationTransaction&) override {}
    void Scale(COperationTransaction&, int) override {}
    std::vector<CScoreObject*> children;
    CString name;

private:
    // The mark flag records that a child has an owner already.
    static bool claimed(CScoreObject* c)
    {
        if (c->IsMarked()) return true;
        c->SetMarked(TRUE);
        return false;
    }
};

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
        auto* part = static_cast<FuzzPart*>(score.GetPart(i));
        s += '[' + std::string(part->name.GetString());
        for (auto* c : part->children) s += ' ' + std::to_string(static_cast<FuzzChild*>(c)->value);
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
        RegisterQsnCreator(TAG_PART, [](DWORD, DWORD id) -> CScoreObject* { return new FuzzPart(id); });
        RegisterQsnCreator(kText, [](DWORD tag, DWORD id) -> CScoreObject* { return new FuzzChild(tag, id); });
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
