// Load and save of a large score file: a score record and many parts with many element records,
// reported as bytes per second.
#include "platform/core/MessageBox.h"
#include "score/model/QsnFactory.h"
#include "score/model/Score.h"
#include "score/stream/QsnStream.h"
#include "tests/score/model/PartDouble.h"

#include <benchmark/benchmark.h>

namespace {

const DWORD kNote = MakeTag("note");

class BenchElement : public CScoreObject {
public:
    BenchElement(DWORD tag, DWORD id) : CScoreObject(tag, id) {}
    void Read(CQsnReadStream& s) override
    {
        position = s.ReadDword();
        pitch = s.ReadWord();
        LinkedIds().resize(1);
        s.ReadIdList(LinkedIds()[0]);
    }
    DWORD position = 0;
    WORD pitch = 0;
};

class BenchPart : public CNamedPartDouble {
public:
    explicit BenchPart(DWORD id) : CNamedPartDouble(id) {}
    void Read(CQsnReadStream& s) override
    {
        s.ReadCString(QSN_CODE_1252);
        LinkedIds().resize(1);
        s.ReadIdList(LinkedIds()[0]);
    }
    void ResolveLink(CLinkCandidate& c) override
    {
        if (c->GetTag() != kNote) return;
        if (auto element = c.TakeAs<BenchElement>()) elements.push_back(std::move(element));
    }
    void CollectObjects(CScoreObjectList& list) override
    {
        list.push_back(this);
        for (const auto& e : elements) list.push_back(e.get());
    }
    void Save(CQsnWriteStream& w, bool) override
    {
        w.BeginRecord(TAG_PART, GetId());
        w.WriteCString("Violin I", QSN_CODE_1252);
        std::vector<DWORD> ids;
        for (const auto& e : elements) ids.push_back(e->GetId());
        w.WriteIdList(ids);
        w.EndRecord();
        for (const auto& e : elements) {
            w.BeginRecord(kNote, e->GetId());
            w.Write(e->position, 4);
            w.Write(e->pitch, 2);
            w.WriteIdList({GetId()});
            w.EndRecord();
        }
    }
    std::vector<std::unique_ptr<BenchElement>> elements;
};

std::vector<BYTE> MakeFile(int parts, int elementsPerPart)
{
    CScoreModelDocumentData doc;
    CScore score;
    score.SetDocument(&doc);
    DWORD id = 1;
    for (int p = 0; p < parts; ++p) {
        auto part = std::make_unique<BenchPart>(id++);
        for (int e = 0; e < elementsPerPart; ++e) {
            auto el = std::make_unique<BenchElement>(kNote, id++);
            el->position = static_cast<DWORD>(e * 512);
            el->pitch = static_cast<WORD>(0x8000 + e % 20);
            part->elements.push_back(std::move(el));
        }
        score.AddPart(std::move(part));
    }
    CQsnWriteStream w;
    score.Save(w, false);
    return std::vector<BYTE>(w.GetData(), w.GetData() + w.GetLength());
}

void Register()
{
    static const bool done = [] {
        RegisterQsnCreator(TAG_PART, [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<BenchPart>(id); });
        RegisterQsnCreator(kNote, [](DWORD tag, DWORD id) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<BenchElement>(tag, id);
        });
        return true;
    }();
    (void)done;
}

void BM_LoadScore(benchmark::State& state)
{
    Register();
    const auto bytes = MakeFile(8, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CScoreModelDocumentData doc;
        CScore score;
        CQsnReadStream r(CString("bench.qsn"), &doc);
        r.SetData(bytes);
        if (!score.Load(&doc, r)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(score.GetPartCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadScore)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SaveScore(benchmark::State& state)
{
    Register();
    const auto bytes = MakeFile(8, static_cast<int>(state.range(0)));
    CScoreModelDocumentData doc;
    CScore score;
    CQsnReadStream r(CString("bench.qsn"), &doc);
    r.SetData(bytes);
    score.Load(&doc, r);
    for (auto _ : state) {
        CQsnWriteStream w;
        score.Save(w, false);
        benchmark::DoNotOptimize(w.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_SaveScore)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
