// Feeds arbitrary bytes to the record factory, with simple record bodies registered for a few tags,
// then sorts, maps, links and renumbers what it made, as a load does.
#include "score/model/QsnFactory.h"
#include "score/stream/QsnStream.h"
#include "score/stream/ScoreDocument.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

class Body : public CScoreObject {
public:
    Body(DWORD tag, DWORD id) : CScoreObject(tag, id) {}
    void Read(CQsnReadStream& s) override
    {
        LinkedIds().resize(1);
        s.ReadIdList(LinkedIds()[0]);
        s.ReadCString(QSN_CODE_1252);
    }
};

std::unique_ptr<CScoreObject> Make(DWORD tag, DWORD id) { return std::make_unique<Body>(tag, id); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = [] {
        for (DWORD tag : {MakeTag("text"), MakeTag("clef"), MakeTag("note"), MakeTag("stem")}) RegisterQsnCreator(tag, Make);
        return true;
    }();
    (void)registered;
    CQsnReadStream r(CString(), nullptr);
    r.SetData(std::vector<BYTE>(data, data + size));
    r.SetVersion(QSN_CURRENT_VERSION);
    CScoreObjectOwners list;
    if (QsnChunkFactory(r, list)) {
        SortByKindOrder(list);
        CScoreObjectList objects;
        for (const auto& o : list) objects.push_back(o.get());
        CScoreIdMap map;
        BuildIdMap(list, map);
        for (CScoreObject* o : objects) o->LinkChildren(map);
        CScoreDocumentData doc;
        QsnIdAssigner ids;
        ids.SetCounter(doc.GetIdCounter());
        ids.AssignIds(objects);
    }
    return 0;
}
