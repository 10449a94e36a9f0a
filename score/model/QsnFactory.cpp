#include "score/model/QsnFactory.h"

#include "render/layout/VoicePlacer.h"
#include "score/elements/ArpeggioChunk.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/LongChunkEnd.h"
#include "score/elements/PedalChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TabulatureChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/KindCast.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/spanning/SpanningKinds.h"
#include "score/stream/QsnStream.h"
#include "score/stream/ScoreDocument.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>

namespace {

const char* const kFactoryTags[] = {
    "part", "syst", "staf", "meas", "vert", "clef", "kysg", "tmsg", "rest", "stem", "note", "tstm", "tnot",
    "temk", "temp", "dyns", "expr", "brth", "fing", "pedl", "guch", "brln", "repe", "arpg", "text",
    "acc-", "al8-", "bea-", "cre-", "dyn-", "gli-", "oss-", "ped-", "slu-", "tie-", "tre-", "tri-", "tup-",
    "acc[", "acc]", "al8[", "al8]", "cre[", "cre]", "dyn[", "dyn]", "oss[", "oss]", "slu[", "slu]",
    "tri[", "tri]", "tup[", "tup]", "ped^",
    "ctrl", "meta", "sysx", "chpr", "kepr", "pchg", "bend",
};

constexpr DWORD TagFromText(const char* s)
{
    return (static_cast<DWORD>(static_cast<unsigned char>(s[0])) << 24) | (static_cast<DWORD>(static_cast<unsigned char>(s[1])) << 16) |
           (static_cast<DWORD>(static_cast<unsigned char>(s[2])) << 8) | static_cast<DWORD>(static_cast<unsigned char>(s[3]));
}

struct KindRank {
    const char* tag;
    int rank;
};

constexpr KindRank kKindOrder[] = {
    {"scor", 0}, {"part", 1}, {"staf", 2}, {"syst", 3}, {"brln", 4}, {"meas", 5}, {"vert", 6}, {"stem", 7},
    {"tstm", 7}, {"rest", 8}, {"note", 9}, {"tnot", 9}, {"clef", 10}, {"bea~", 11}, {"bea-", 12}, {"temp", 13},
    {"dyns", 14}, {"pedl", 15}, {"brth", 16}, {"fing", 17}, {"slu~", 18}, {"slu-", 19}, {"slu[", 20}, {"slu]", 21},
    {"tie~", 22}, {"tie-", 23}, {"gli~", 24}, {"gli-", 25}, {"dyn~", 26}, {"dyn-", 27}, {"dyn[", 28}, {"dyn]", 29},
    {"cre~", 30}, {"cre-", 31}, {"cre[", 32}, {"cre]", 33}, {"acc~", 34}, {"acc-", 35}, {"acc[", 36}, {"acc]", 37},
    {"al8~", 42}, {"al8-", 43}, {"al8[", 44}, {"al8]", 45}, {"tri~", 46}, {"tri-", 47}, {"tri[", 48}, {"tri]", 49},
    {"tup~", 50}, {"tup-", 51}, {"tup[", 52}, {"tup]", 53}, {"ped~", 54}, {"ped-", 55}, {"ped^", 56}, {"oss~", 57},
    {"oss-", 58}, {"oss[", 59}, {"oss]", 60}, {"guch", 61}, {"tmsg", 62}, {"kysg", 63}, {"repe", 64}, {"arpg", 65},
    {"text", 66}, {"chpr", 67}, {"kepr", 68}, {"ctrl", 69}, {"bend", 70}, {"meta", 71}, {"sysx", 72}, {"expr", 73},
    {"tre-", 74}, {"tre~", 75}, {"pchg", 76}, {"pdv~", 77}, {"lpv~", 78},
};
constexpr int kKindOrderEntries = static_cast<int>(sizeof(kKindOrder) / sizeof(kKindOrder[0]));
static_assert(kKindOrderEntries == 77);

struct Registry {
    std::mutex lock;
    std::unordered_map<DWORD, QsnCreator> creators;  // every factory tag, null until registered
    Registry()
    {
        for (const char* t : kFactoryTags) creators.emplace(TagFromText(t), nullptr);
        // The classes of the score model and its grid; others register theirs.
        creators[TAG_PART] = &CPart::Create;
        creators[TAG_SYST] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CSystem>(id); };
        creators[TAG_BRLN] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CBarlineChunk>(id); };
        creators[TAG_TMSG] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CTimeSignatureChunk>(id); };
        creators[TAG_STAF] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CStaff>(id); };
        creators[TAG_MEAS] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CMeasure>(id); };
        creators[TAG_CLEF] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CClefChunk>(id); };
        creators[TAG_KYSG] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CKeySignatureChunk>(id); };
        creators[TAG_VERT] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CVerticalEventChunk>(id); };
        creators[TAG_STEM] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CStemChunk>(id, 4, 0); };
        creators[TAG_REST] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CRestChunk>(id, 4, 0); };
        creators[TAG_NOTE] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CNoteChunk>(id, 0, ACC_NONE); };
        creators[TAG_TSTM] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CTabulatureStemChunk>(id, 4, 0); };
        creators[TAG_TNOT] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CTabulatureNoteChunk>(id); };
        creators[TAG_REPE] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CJumpChunk>(id); };
        // Tempo, dynamics, expression, breath, rehearsal and pedal symbols.
        creators[TAG_TEMK] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CTempoMarkChunk>(id); };
        creators[TAG_TEMP] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CTempoSymbolChunk>(id, 0); };
        creators[TAG_DYNS] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CDynaSymbolChunk>(id, 0); };
        creators[TAG_EXPR] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CExpressionChunk>(id); };
        creators[TAG_BRTH] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CBreathChunk>(id); };
        creators[TAG_FING] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CRehearsalChunk>(id, 0); };
        creators[TAG_PEDL] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CPedalChunk>(id, 0); };
        // Chord symbols, arpeggios and texts.
        creators[TAG_GUCH] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CGuitarChordChunk>(id); };
        creators[TAG_ARPG] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CArpeggioChunk>(id, 0); };
        creators[TAG_TEXT] = [](DWORD, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CTextChunk>(id); };
        // Anchors of the spanning elements; their records register with their kinds.
        for (const char* t : kFactoryTags) {
            const DWORD tag = TagFromText(t);
            if (CLongChunkEnd::IsAnchorTag(tag))
                creators[tag] = [](DWORD anchorTag, DWORD id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CLongChunkEnd>(anchorTag, id); };
        }
        // The records of the spanning kinds.
        RegisterSpanningKinds(creators);
    }
};

Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

const std::vector<DWORD>& QsnFactoryTags()
{
    static const std::vector<DWORD> tags = [] {
        std::vector<DWORD> v;
        for (const char* t : kFactoryTags) v.push_back(TagFromText(t));
        return v;
    }();
    return tags;
}

bool IsQsnFactoryTag(DWORD tag)
{
    const auto& tags = QsnFactoryTags();
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

void InitQsnFactory() { GetRegistry(); }

bool RegisterQsnCreator(DWORD tag, QsnCreator creator)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.creators.find(tag);
    if (it == r.creators.end()) return false;
    it->second = creator;
    return true;
}

QsnCreator FindQsnCreator(DWORD tag)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.creators.find(tag);
    return it == r.creators.end() ? nullptr : it->second;
}

bool QsnChunkFactory(CQsnReadStream& reader, CScoreObjectOwners& list)
{
    return QsnChunkFactory(reader, list, nullptr, nullptr);
}

bool QsnChunkFactory(CQsnReadStream& reader, CScoreObjectOwners& list, QsnReadHook hook, void* context, bool releaseRead)
{
    // The creators of the first tags seen: a file uses a few dozen tags for thousands of
    // records, and the registry takes a lock per question. A damaged file's stray tags past the
    // limit go to the registry each time, so the search here stays short.
    // They are kept in a table of twice that many slots, found by a hash of the tag (open
    // addressing): a record's tag is found in a probe or two, not in a walk over the tags seen.
    constexpr size_t kCachedTags = 64;
    constexpr size_t kSlots = 2 * kCachedTags;
    struct Seen {
        DWORD tag = 0;
        QsnCreator creator = nullptr;
        bool used = false;
    };
    std::array<Seen, kSlots> seen{};
    size_t seenCount = 0;
    const auto creatorOf = [&seen, &seenCount](DWORD tag) {
        size_t i = static_cast<uint32_t>(tag * 0x9E3779B1u) >> 25;   // the top 7 bits: a slot of the 128
        for (; seen[i].used; i = (i + 1) % kSlots)
            if (seen[i].tag == tag) return seen[i].creator;
        const QsnCreator creator = FindQsnCreator(tag);
        if (seenCount < kCachedTags) {
            seen[i] = {tag, creator, true};
            ++seenCount;
        }
        return creator;
    };
    // A record takes a few dozen bytes: room for the records of the bytes left, made at once, so
    // that the list does not move its owners again and again while it grows. The estimate is
    // bounded by the input; a list of many small records grows from there as usual.
    constexpr size_t kTypicalRecordBytes = 32;
    list.reserve(list.size() + reader.GetRemaining() / kTypicalRecordBytes);
    // A record's next one starts within it at the earliest (a long record's stored length is cut),
    // so the bytes before a record's start are never read again.
    constexpr size_t kReleaseStep = size_t{1} << 20;
    size_t released = reader.GetPosition();
    while (!reader.AtEnd()) {
        const size_t start = reader.GetPosition();
        if (releaseRead && start >= released + kReleaseStep) {
            reader.ReleaseDataBefore(start);
            released = start;
        }
        // The header's fields with one bounds check.
        const BYTE* head = reader.TakeWhole(QSN_RECORD_HEADER);
        if (!head) return false;
        const DWORD tag = CQsnReadStream::LoadBigEndian4(head);
        const size_t length = CQsnReadStream::LoadBigEndian2(head + 4);
        const DWORD id = CQsnReadStream::LoadBigEndian4(head + 6);
        if (length < QSN_RECORD_HEADER) return false;
        const size_t end = std::min(start + length, reader.GetSize());
        if (QsnCreator create = creatorOf(tag)) {
            if (std::unique_ptr<CScoreObject> object = create(tag, id)) {
                list.push_back(std::move(object));
                list.back()->Read(reader);
                if (reader.IsOverrun()) return false;
                if (hook) hook(*list.back(), context);
            }
        }
        reader.SetPosition(end);
    }
    return !reader.IsOverrun();
}

void BuildIdMap(CScoreObjectOwners& list, CScoreIdMap& map)
{
    map.clear();
    map.reserve(list.size());
    for (auto& o : list) {
        if (o) map.insert_or_assign(o->GetId(), CLinkCandidate(o));
    }
}

void PlaceLoadedVoices(const CScoreObjectList& objects) { PlaceLoadedVoices(objects, false, nullptr); }

void PlaceLoadedVoices(const CScoreObjectList& objects, bool finishStems, CScoreObjectList* empty)
{
    // One placer for all events: its buffers are made once per load, not once per event.
    CVoicePlacer placer;
    // The events lie all over the heap: each is fetched some events ahead, and its voices a
    // few events later, so that the misses overlap the placing of the events before.
    constexpr size_t kAhead = 8;
    const size_t count = objects.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) __builtin_prefetch(objects[i + kAhead]);
        if (i + kAhead / 2 < count) {
            CScoreObject* next = objects[i + kAhead / 2];
            if (auto* ahead = next->GetTag() == TAG_VERT ? ExactCast<CVerticalEventChunk>(next) : nullptr)
                for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) __builtin_prefetch(ahead->GetVoiceEntry(v));
        }
        CScoreObject* o = objects[i];
        if (o->GetTag() != TAG_VERT) continue;
        auto* event = ExactCast<CVerticalEventChunk>(o);
        if (!event) continue;
        if (!PlaceLoadedEvent(*event, placer, finishStems) && empty) empty->push_back(event);
    }
}

bool PlaceLoadedEvent(CVerticalEventChunk& event, CVoicePlacer& placer, bool finishStems)
{
    bool hasStem = false;
    bool hasVoice = false;
    for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
        CDurationChunk* entry = event.GetVoiceEntry(v);
        if (!entry) continue;
        hasVoice = true;
        // Every stem and every rest carries its class's tag: the class is compared only where
        // the tag matches.
        const DWORD tag = entry->GetTag();
        if (finishStems && tag == TAG_STEM && IsExactly<CStemChunk>(entry)) {
            entry->AfterLoad();
            hasStem = true;
        } else if (!hasStem) {
            // A rest (no stem class) is answered without the full class search.
            hasStem = !(tag == TAG_REST && IsExactly<CRestChunk>(entry)) && ExactCast<CStemChunk>(entry) != nullptr;
        } else if (!finishStems) {
            break;
        }
    }
    // What the event's UpdateVoicePlacement does; the load asks the placer nothing afterwards.
    if (hasStem) placer.Run(event, false);
    return hasVoice;
}

namespace {

// The kind ranks in a flat table with open addressing: a load asks for a rank per link.
struct RankTable {
    static constexpr size_t kSlots = 256;   // a power of two, over three times the entries
    std::array<DWORD, kSlots> tags{};       // 0: a free slot (no tag of the table is 0)
    std::array<int, kSlots> ranks{};

    static constexpr size_t Home(DWORD tag) { return (tag * 0x9E3779B1u) >> 24; }
    constexpr RankTable()
    {
        for (const auto& k : kKindOrder) {
            size_t i = Home(TagFromText(k.tag));
            while (tags[i] != 0) i = (i + 1) % kSlots;
            tags[i] = TagFromText(k.tag);
            ranks[i] = k.rank;
        }
    }
    int Find(DWORD tag) const
    {
        if (tag == 0) return kKindOrderEntries;
        for (size_t i = Home(tag);; i = (i + 1) % kSlots) {
            if (tags[i] == tag) return ranks[i];
            if (tags[i] == 0) return kKindOrderEntries;
        }
    }
};

} // namespace

// Built at compile time: the constructor of every score object asks, and a local static would
// check its guard each time.
constexpr RankTable kRankTable;

int KindOrderOfTag(DWORD tag)
{
    return kRankTable.Find(tag);
}

void SortByKindOrder(CScoreObjectOwners& list)
{
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a->GetKindRank() < b->GetKindRank();
    });
}

void QsnIdAssigner::AssignIds(std::span<CScoreObject* const> list)
{
    if (!m_counter) return;
    for (CScoreObject* o : list) o->SetId(NextObjectId(*m_counter));
}
