// Loads arbitrary bytes as a score file: header, version gates, the score record with its embedded
// settings, record frames and the linking of parts and their elements. Parts and elements are
// stood in for by small classes with simple records.
#include "platform/core/MessageBox.h"
#include "score/model/QsnFactory.h"
#include "score/model/Score.h"
#include "tests/score/model/PartDouble.h"
#include "score/stream/QsnStream.h"

#include <cstdint>
#include <vector>

namespace {

const DWORD kText = MakeTag("text");

class FuzzChild : public CScoreObject {
public:
    FuzzChild(DWORD tag, DWORD id) : CScoreObject(tag, id) {}
    void Read(CQsnReadStream& s) override { s.ReadByte(); }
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
        s.ReadCString(QSN_CODE_1252);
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
    void Save(CQsnWriteStream&, bool) override {}
    void Paginate(int) override {}
    void RecalcTimes() override {}
    void RelinkKeysAndClefs() override {}
    void Init(CScore*, DWORD, DWORD, DWORD, DWORD, DWORD) override {}
    std::unique_ptr<CPart> Clone(CScore*) const override { return nullptr; }
    void Delete(COperationTransaction&) override {}
    void Scale(COperationTransaction&, int) override {}
    std::vector<CScoreObject*> children;

private:
    // The mark flag records that a child has an owner already.
    static bool claimed(CScoreObject* c)
    {
        if (c->IsMarked()) return true;
        c->SetMarked(TRUE);
        return false;
    }
};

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
    CQsnReadStream reader(CString("fuzz.qsn"), &doc);
    reader.SetData(std::vector<BYTE>(data, data + size));
    if (score.Load(&doc, reader)) {
        CQsnWriteStream w;
        score.Save(w, false);
    }
    CMessageBoxService::Instance().ClearShown();
    return 0;
}
