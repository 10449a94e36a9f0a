// A spanning kind for tests only: the common record body, anchors "slu[" and "slu]", one segment
// item per bar from x begin to x end, and a voice and base pitch that tests set directly.
#pragma once

#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/LongChunk.h"
#include "score/elements/LongChunkData.h"
#include "score/model/QsnFactory.h"

#include <array>
#include <memory>
#include <vector>

namespace test_span {

constexpr DWORD kDataTag = MakeTag("slu-");
constexpr DWORD kStartTag = MakeTag("slu[");
constexpr DWORD kEndTag = MakeTag("slu]");
constexpr DWORD kSegmentTag = MakeTag("slu~");

class Segment : public CLongChunk {
public:
    Segment(DWORD id, CLongChunkData* data) : CLongChunk(kSegmentTag, id, data) {}
    UINT GetToolId() const override { return 0; }
    void BuildMeasureItems(CScreenItemPool* pool, int x0, int, std::vector<DWORD>& list, DWORD) override
    {
        if (!pool) return;
        const int index = pool->Alloc();
        CScreenItem* item = pool->Get(index);
        if (!item) return;
        item->Set(this, x0 + GetXBegin(), 0x8800000, x0 + GetXEnd(), 0x8801000, x0 + GetXBegin());
        list.push_back(static_cast<DWORD>(index));
    }
    // An arc over the whole element in this bar's frame, clipped to the bar's piece.
    void Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD, DWORD) override
    {
        if (!drawer || !item || !GetData()) return;
        const int start = item->value - GetRawLengthBefore();
        const int end = item->value + (GetXEnd() - GetXBegin()) + GetRawLengthAfter();
        const int third = (end - start) / 3;
        const int fine = GetData()->GetBasePitch();
        const std::array<POINT, 4> arc = {POINT{start, fine}, POINT{start + third, fine + 0x600}, POINT{end - third, fine + 0x600},
                                          POINT{end, fine}};
        drawer->DrawSlur(arc, item->left, item->right);
    }
};

class Data : public CLongChunkData {
public:
    explicit Data(DWORD id) : CLongChunkData(kDataTag, id) {}
    bool IsValid() const override { return valid; }
    int GetVoice() const override { return voice; }
    void SetVoice(int v) override { voice = v; }
    bool HasBasePitch() const override { return true; }
    int GetBasePitch() const override { return pitch; }
    void SetBasePitch(int p) override { pitch = p; }
    // Like a tie answering from its notes: hidden when its members are, whatever the stored flag.
    BOOL IsHidden() const override { return membersHidden || CLongChunkData::IsHidden(); }
    int GetMainProperty() const override { return mainProperty; }
    void SetMainProperty(int v) override { mainProperty = v; }
    CString GetUncommonName() const override { return name; }
    void SetUncommonName(const CString& text) override { name = text; }
    int GetStartExtension(int) const override { return startExtension; }
    int GetEndExtension(int) const override { return endExtension; }

    bool valid = true;
    int voice = -1;
    int pitch = 0x8800400;
    std::vector<CScoreObject*> members;   // joined through the member handlers
    bool membersHidden = false;
    int mainProperty = 0;
    CString name;
    int startExtension = 0;
    int endExtension = 0;

protected:
    std::unique_ptr<CLongChunk> CreateSegment(DWORD id) override { return std::make_unique<Segment>(id, this); }
};

inline void RegisterCreator()
{
    RegisterQsnCreator(kDataTag, [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<Data>(id); });
}

}  // namespace test_span
