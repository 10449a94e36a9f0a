#include "score/model/Score.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "app/settings/Paths.h"
#include "platform/core/HugePages.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "score/elements/ArpeggioChunk.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/KindCast.h"
#include "score/model/Measure.h"
#include "score/model/NoteValues.h"
#include "score/model/PartOperations.h"
#include "score/model/QsnFactory.h"
#include "score/model/ScoreOperations.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "render/layout/ScorePage.h"
#include "score/model/ScoreSong.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"
#include "tools/progress/ProgressWorker.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>

namespace {

constexpr DWORD kMagicQsnx = 0x51534E58;  // "QSNX"
constexpr WORD kFirstCurrentVersion = 512;
constexpr WORD kFirstRefusedVersion = 586;

// Document properties of a file read without a document: read into empty trees so that the bytes
// are consumed and the fields after them stay in step.
bool SkipDocumentProperties(CQsnReadStream& reader)
{
    IPropertiesOwner scratch;
    scratch.CreateSchemaTree(false);
    scratch.CreateHiddenTree(false);
    return scratch.ReadFromStream(reader);
}

// The objects a load reaches, asked once for every loaded object: a flat table with open
// addressing, built in one walk. The asked pointers may name objects already freed: they are
// compared, never followed.
class ObjectSet {
public:
    explicit ObjectSet(const CScoreObjectList& objects)
    {
        size_t slots = 16;
        while (slots * 3 < objects.size() * 4) slots *= 2;
        m_slots.assign(slots, nullptr);
        for (CScoreObject* o : objects) *SlotFor(o) = o;
    }
    bool Contains(const CScoreObject* o) const { return o && *SlotFor(o) == o; }

private:
    CScoreObject* const* SlotFor(const CScoreObject* o) const
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = (reinterpret_cast<uintptr_t>(o) >> 4) * 0x9E3779B97F4A7C15ull >> 24 & mask;
        while (m_slots[i] && m_slots[i] != o) i = (i + 1) & mask;
        return &m_slots[i];
    }
    CScoreObject** SlotFor(const CScoreObject* o) { return const_cast<CScoreObject**>(std::as_const(*this).SlotFor(o)); }

    // A power of two in size, at most three quarters used; a large set faults in as huge pages.
    std::vector<CScoreObject*, CHugePageAllocator<CScoreObject*>> m_slots;
};

// What the passes after linking do with a loaded object. Of the kinds that make up most of a
// score, notes, rests and events keep the base class's do-nothing AfterLoad, and notes, rests,
// stems and measures the base PruneIfEmpty; exact classes only, so a derived class is always
// visited.
constexpr BYTE kLoadAfterLoad = 1;
constexpr BYTE kLoadPrune = 2;     // arpeggios are never offered: their event may free them first
constexpr BYTE kLoadEvent = 4;     // placed with the voice placer
// A stem of exactly the stem class: its AfterLoad (sorting its notes and placing its heads) waits
// for the voice-placing walk, which has the stem and its notes at hand anyway.
constexpr BYTE kLoadStem = 8;
// An AfterLoad that looks at nothing a stem's AfterLoad sets (the stem's note order, the heads'
// sides): waiting stems may stay waiting past it. Any other AfterLoad has them finished first.
constexpr BYTE kLoadIgnoresStems = 16;
// A staff of exactly the staff class: in a plain grid its key, clef and dynamics links wait for
// the grid's final walk over the bars, which sees the measures' elements sorted.
constexpr BYTE kLoadStaff = 32;
// A measure of exactly the measure class: the grid's check may have taken its AfterLoad already.
constexpr BYTE kLoadMeasure = 64;

BYTE LoadWorkOf(const CScoreObject* o)
{
    constexpr BYTE kAll = kLoadAfterLoad | kLoadPrune;
    if (!o) return kAll;
    switch (o->GetTag()) {
    case TAG_NOTE: return IsExactly<CNoteChunk>(o) ? 0 : kAll;
    case TAG_REST: return IsExactly<CRestChunk>(o) ? 0 : kAll;
    case TAG_VERT: return IsExactly<CVerticalEventChunk>(o) ? kLoadPrune | kLoadEvent : kAll | kLoadEvent;
    case TAG_STEM: return IsExactly<CStemChunk>(o) ? kLoadStem : kAll;
    // Sorting a measure's elements reads their positions only.
    case TAG_MEAS: return IsExactly<CMeasure>(o) ? kLoadAfterLoad | kLoadIgnoresStems | kLoadMeasure : kAll;
    case TAG_ARPG: return IsExactly<CArpeggioChunk>(o) ? kLoadAfterLoad | kLoadIgnoresStems : kLoadAfterLoad;
    // Bars, barlines, chord symbols, tempo marks and texts do nothing after loading; a dynamics
    // mark measures its own text.
    case TAG_SYST: return IsExactly<CSystem>(o) ? kAll | kLoadIgnoresStems : kAll;
    case TAG_BRLN: return IsExactly<CBarlineChunk>(o) ? kAll | kLoadIgnoresStems : kAll;
    case TAG_GUCH: return IsExactly<CGuitarChordChunk>(o) ? kAll | kLoadIgnoresStems : kAll;
    case TAG_TEMK: return IsExactly<CTempoMarkChunk>(o) ? kAll | kLoadIgnoresStems : kAll;
    case TAG_TEXT: return IsExactly<CTextChunk>(o) ? kAll | kLoadIgnoresStems : kAll;
    case TAG_DYNS: return IsExactly<CDynaSymbolChunk>(o) ? kAll | kLoadIgnoresStems : kAll;
    case TAG_STAF: return IsExactly<CStaff>(o) ? kAll | kLoadStaff : kAll;
    // Clefs do nothing after loading; signatures sort the measures or bars they hold.
    case TAG_CLEF: return IsExactly<CClefChunk>(o) ? kAll | kLoadIgnoresStems : kAll;
    case TAG_KYSG: return IsExactly<CKeySignatureChunk>(o) ? kAll | kLoadIgnoresStems : kAll;
    case TAG_TMSG: return IsExactly<CTimeSignatureChunk>(o) ? kAll | kLoadIgnoresStems : kAll;
    default: return kAll;
    }
}

// What the passes after reading need of an object, packed as its id (low 32 bits), its work bits
// and whether it is a part: noted while the object is at hand, so that the first pass over the
// list does not fetch every object from memory again.
constexpr uint64_t kNotePart = uint64_t{1} << 40;
uint64_t LoadNote(const CScoreObject& o)
{
    const bool part = o.GetTag() == TAG_PART && dynamic_cast<const CPart*>(&o);
    return uint64_t{o.GetId()} | (uint64_t{LoadWorkOf(&o)} << 32) | (part ? kNotePart : 0);
}

// The load's lists of all its objects, as huge pages when large.
using LoadList = std::vector<CScoreObject*, CHugePageAllocator<CScoreObject*>>;

void NoteLoaded(CScoreObject& object, void* notes) { static_cast<CScore::LoadNotes*>(notes)->push_back(LoadNote(object)); }

// Gives the pages of the heap's free blocks back to the system. Tables of the load that the heap
// holds sit below the score's own later allocations, so their pages would stay resident after
// they go. (The file's bytes and the largest tables are mapped on their own.)
void ReturnFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

struct LoadContext {
    CScore* score;
};

int32_t RunLoadObjects(CProgressWorker* worker, void* data)
{
    return static_cast<LoadContext*>(data)->score->LoadObjects(*worker) ? 1 : 0;
}

} // namespace

CScore::CScore() : CScoreObject(TAG_SCOR, 0)
{
    constexpr int kPoolCapacity = 1000;
    m_screenItems.Grow(kPoolCapacity);
    m_linkPoints.Grow(kPoolCapacity);
    m_velocityItems.Grow(kPoolCapacity);
    m_tempoItems.Grow(kPoolCapacity);
    m_staffHandles.Grow(kPoolCapacity);
    std::fill(std::begin(m_portLeft), std::end(m_portLeft), WORD(0xFFFF));
    std::fill(std::begin(m_portRight), std::end(m_portRight), WORD(0xFFFF));
}

CScore::~CScore() { DestroyParts(); }

void CScore::DestroyParts()
{
    m_drumTrackPart = nullptr;
    m_pages.clear();  // the pages go with their parts
    m_parts.clear();
}

DWORD* CScore::GetIdCounter() const { return m_document ? m_document->GetIdCounter() : nullptr; }

IPropertiesOwner* CScore::GetDocProperties() const { return m_document ? m_document->GetDocProperties() : nullptr; }

int ScoreDocInt(const CScore* score, int id, int fallback)
{
    const IPropertiesOwner* properties = score ? score->GetDocProperties() : nullptr;
    return properties ? properties->GetInt(id) : fallback;
}

IScoreSong* CScore::GetMidi() const { return dynamic_cast<IScoreSong*>(GetMidiObject()); }

void CScore::AttachMidi(CMidiSyncObject* midi, bool link)
{
    if (midi == GetMidiObject()) return;
    if (link) SetMidiObject(midi);
    if (IScoreSong* song = dynamic_cast<IScoreSong*>(midi)) song->AttachScore(this);
}

void CScore::PushPortVolumes(IScoreSong* midi) const
{
    if (!midi) return;
    for (int port = 0; port < kPorts; ++port) {
        midi->SetPortVolumeLeft(m_portLeft[port], port);
        midi->SetPortVolumeRight(m_portRight[port], port);
    }
}

void CScore::GetDefaultTempo(int& beatUnit, int& dots, int& bpm) const
{
    beatUnit = m_beatUnit;
    dots = m_dots;
    bpm = m_bpm;
}

int CScore::GetQuarterTempo() const { return TempoToQuarterBpm(m_beatUnit, m_dots, m_bpm); }

void CScore::SetDefaultTempo(int beatUnit, int dots, int bpm)
{
    m_beatUnit = beatUnit;
    m_dots = dots;
    m_bpm = bpm;
    // A song without its default tempo event keeps its tempo; nothing else to do then.
    if (IScoreSong* song = GetMidi()) song->SetDefaultTempoBpm(GetQuarterTempo());
}

void CScore::ChangeDefaultTempo(COperationTransaction& transaction, int beatUnit, int dots, int bpm)
{
    transaction.Begin(IDS_SET_DEFAULT_TEMPO);
    transaction.Add(std::make_unique<COpScoreDefaultTempo>(this, beatUnit, dots, bpm));
    transaction.End();
}

BOOL CScore::GetParam(int index) const { return index == 0 ? m_layoutFlag : FALSE; }

void CScore::SetParam(int index, int value)
{
    if (index == 0) m_layoutFlag = value != 0 ? 1 : 0;
}

void CScore::ChangeParam(COperationTransaction& transaction, int index, int value)
{
    transaction.Add(std::make_unique<COpScoreParam>(this, index, value));
}

void CScore::RaiseChangeCounter()
{
    m_changeCounter = NextChangeCounter(m_changeCounter);
}

void CScore::CopyStylesAndTemplates(const CScore& other)
{
    m_templates = other.m_templates;
    m_textStyles = other.m_textStyles;
}

int CScore::SetDrumTrackSettings(const CDrumTrackSettings* settings, CPart* part)
{
    if (settings) m_drumTrack = *settings;
    else m_drumTrack.Reset();
    m_drumTrackPart = part;
    if (IScoreSong* song = GetMidi())
        return song->SetDrumTrackPart(part && m_drumTrack.HasActivePattern() ? part->GetMidiObject() : nullptr);
    return 0;
}

CPart* CScore::GetPart(int index) const
{
    return index >= 0 && index < GetPartCount() ? m_parts[static_cast<size_t>(index)].get() : nullptr;
}

CPart* CScore::FindPart(DWORD id) const
{
    for (const auto& p : m_parts)
        if (p->GetId() == id) return p.get();
    return nullptr;
}

int CScore::IndexOfPart(const CPart* part) const
{
    for (size_t i = 0; i < m_parts.size(); ++i)
        if (m_parts[i].get() == part) return static_cast<int>(i);
    return -1;
}

void CScore::RenumberParts()
{
    for (size_t i = 0; i < m_parts.size(); ++i) m_parts[i]->SetIndex(static_cast<int>(i));
}

void CScore::AddPart(std::unique_ptr<CPart> part)
{
    if (!part) return;
    part->SetScore(this);
    CPart* added = part.get();
    m_parts.push_back(std::move(part));
    RenumberParts();
    IScoreSong* song = GetMidi();
    if (song && added->GetMidiObject()) song->InsertPart(added->GetIndex(), added->GetMidiObject());
}

void CScore::RemovePartAt(int index)
{
    if (index < 0 || index >= GetPartCount()) return;
    CPart* part = m_parts[static_cast<size_t>(index)].get();
    if (part == m_drumTrackPart) m_drumTrackPart = nullptr;
    IScoreSong* song = GetMidi();
    if (song && part->GetMidiObject()) song->RemovePart(part->GetMidiObject());
    const bool listed = !m_pages.empty();
    m_parts.erase(m_parts.begin() + index);
    RenumberParts();
    // The flat page list must not keep the pages that went with the part.
    if (listed) RebuildPageList();
}

int CScore::Recalc(CPart* part)
{
    if (part) {
        part->Paginate(m_pageMode);
    } else {
        for (const auto& p : m_parts) p->Paginate(m_pageMode);
    }
    RaiseChangeCounter();
    return 1;
}

void CScore::SetPageMode(int mode)
{
    m_pageMode = mode;
    Recalc(nullptr);
}

void CScore::RecalcTimes()
{
    for (const auto& p : m_parts) p->RecalcTimes();
}

void CScore::RelinkKeysAndClefs()
{
    for (const auto& p : m_parts) p->RelinkKeysAndClefs();
}

void CScore::RemoveUselessClefs(COperationTransaction& transaction, CProgressWorker* worker)
{
    transaction.Begin(IDS_REMOVE_USELESS_CLEFS);
    if (worker) worker->BeginStage(GetPartCount());
    for (const auto& p : m_parts) {
        p->NormaliseStaves(transaction, worker);
        if (worker) worker->Step();
    }
    if (worker) worker->EndStage();
    transaction.End();
}

void CScore::ApplyPageFormats(COperationTransaction& transaction, const CPageFormatList& formats, bool relayout,
                              CProgressWorker* worker)
{
    if (worker) worker->BeginStage(GetPartCount());
    for (const auto& p : m_parts) {
        CPageFormatList copy = p->GetPageFormats();
        for (int slot = PAGE_SLOT_NORMAL; slot <= PAGE_SLOT_RIGHT; ++slot) copy.SetDefaultFormat(slot, *formats.GetDefaultFormat(slot));
        copy.SetLayoutMode(formats.GetLayoutMode());
        copy.SetPaperType(formats.GetPaperType());
        copy.SetOrientation(formats.GetOrientation());
        p->ChangePageFormats(transaction, copy, relayout, worker);
        if (worker) worker->Step();
    }
    if (worker) worker->EndStage();
}

void CScore::NumberMeasures()
{
    for (const auto& p : m_parts) p->NumberMeasures();
}

void CScore::SyncTimeSignatureLocks()
{
    for (const auto& p : m_parts) p->SyncTimeSignatureLocks();
}

void CScore::UnhighlightAll()
{
    for (const auto& p : m_parts) p->UnhighlightAll();
}

void CScore::CollectObjects(CScoreObjectList& list)
{
    for (const auto& p : m_parts) p->CollectObjects(list);
}

void CScore::MeasureTexts(CDC& dc)
{
    for (const auto& p : m_parts) p->MeasureTexts(dc);
}

void CScore::MeasureTextsOnFirstView()
{
    if (!m_document) return;
    if (std::unique_ptr<CDC> dc = m_document->GetFirstViewDC()) MeasureTexts(*dc);
}

// ---------------------------------------------------------------------------------------------
// Pages

void CScore::RebuildPageList()
{
    m_pages.clear();
    size_t total = 0;
    for (const auto& p : m_parts) total += static_cast<size_t>(std::max(p->GetPageCount(), 0));
    m_pages.reserve(total);
    for (const auto& p : m_parts) p->AppendPagesTo(m_pages);
    for (size_t i = 0; i < m_pages.size(); ++i) m_pages[i]->SetIndex(static_cast<int>(i));
    RaiseChangeCounter();
}

CScorePage* CScore::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int CScore::IndexOfPage(const CScorePage* page) const
{
    auto it = std::find(m_pages.begin(), m_pages.end(), page);
    return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

void CScore::RefreshPageLayouts()
{
    for (CScorePage* page : m_pages) page->RelayoutLines();
}

void CScore::DrawPages(CScoreDrawer& drawer, IDrawController* controller, const CRect* clip)
{
    for (const auto& p : m_parts) p->DrawPages(drawer, controller, clip);
}

void CScore::DrawPageImages(CScoreDrawer& drawer, const CRect* clip, std::vector<CPageBitmapCache>& caches)
{
    const size_t count = std::min(m_parts.size(), caches.size());
    for (size_t i = 0; i < count; ++i) m_parts[i]->DrawPageImages(drawer, clip, caches[i]);
}

void CScore::PreparePageImageCache(std::vector<CPageBitmapCache>& caches)
{
    caches.resize(m_parts.size());
    for (size_t i = 0; i < m_parts.size(); ++i) m_parts[i]->ResetPageImageCache(caches[i]);
}

void CScore::ListPageImages(std::vector<CPageImageInfo>& list) const
{
    for (const auto& p : m_parts) p->ListPageImages(list);
}

void CScore::SetPageImage(int partIndex, int page, const std::string& path, int pageInFile)
{
    if (CPart* part = GetPart(partIndex)) part->SetPageImage(page, path, pageInFile, CString());
}

bool CScore::HasPageImages() const
{
    return std::any_of(m_parts.begin(), m_parts.end(), [](const auto& p) { return p->HasPageImages(); });
}

bool CScore::AreAllPageImagesLoaded() const
{
    return std::all_of(m_parts.begin(), m_parts.end(), [](const auto& p) { return p->AreAllPageImagesLoaded(); });
}

// ---------------------------------------------------------------------------------------------
// Score-wide edits

template <typename Edit> void CScore::ForEachPart(COperationTransaction& transaction, UINT label, Edit edit)
{
    if (label) transaction.Begin(label);
    for (const auto& p : m_parts) edit(*p);
    if (label) transaction.End();
}

template <typename Edit> bool CScore::AnyPart(COperationTransaction& transaction, UINT label, Edit edit)
{
    bool changed = false;
    ForEachPart(transaction, label, [&](CPart& part) { changed = edit(part) || changed; });
    return changed;
}

bool CScore::CompressVelocities(COperationTransaction& t, double factor)
{
    return AnyPart(t, IDS_CHANGE_VELOCITY, [&](CPart& p) { return p.CompressVelocities(t, factor); });
}

bool CScore::ResetVelocities(COperationTransaction& t)
{
    return AnyPart(t, IDS_CHANGE_VELOCITY, [&](CPart& p) { return p.ResetVelocities(t); });
}

bool CScore::CleanUpTempoMarks(COperationTransaction& t)
{
    return AnyPart(t, IDS_EDIT_TEMPO, [&](CPart& p) { return p.CleanUpTempoMarks(t); });
}

bool CScore::CompressTempos(COperationTransaction& t, double factor)
{
    return AnyPart(t, IDS_EDIT_TEMPO, [&](CPart& p) { return p.CompressTempos(t, factor); });
}

void CScore::ChangeHairpinVelocities(COperationTransaction& t, int kind, int begin, int end)
{
    ForEachPart(t, IDS_DYNAMICS_PROPERTIES, [&](CPart& p) { p.ChangeHairpinVelocities(t, kind, begin, end); });
}

void CScore::ChangeCrescendoVelocities(COperationTransaction& t, int kind, int begin, int end)
{
    ForEachPart(t, IDS_DYNAMICS_PROPERTIES, [&](CPart& p) { p.ChangeCrescendoVelocities(t, kind, begin, end); });
}

void CScore::ChangeSlurDurations(COperationTransaction& t, int value1, int value2)
{
    ForEachPart(t, IDS_SLUR_PROPERTIES, [&](CPart& p) { p.ChangeSlurDurations(t, value1, value2); });
}

void CScore::ChangeTrillValues(COperationTransaction& t, int value)
{
    ForEachPart(t, IDS_TRILL_PROPERTIES, [&](CPart& p) { p.ChangeTrillValues(t, value); });
}

void CScore::ChangeAccelerandoValues(COperationTransaction& t, int kind, int begin, int end)
{
    ForEachPart(t, IDS_ACCELERANDO_PROPERTIES, [&](CPart& p) { p.ChangeAccelerandoValues(t, kind, begin, end); });
}

void CScore::ChangeDynamicSymbols(COperationTransaction& t, int value1, int value2)
{
    ForEachPart(t, IDS_DYNAMIC_SYMBOL_PROPERTIES, [&](CPart& p) { p.ChangeDynamicSymbols(t, value1, value2); });
}

void CScore::ChangeTempoSymbols(COperationTransaction& t, int value1, int value2)
{
    ForEachPart(t, IDS_TEMPO_PROPERTIES, [&](CPart& p) { p.ChangeTempoSymbols(t, value1, value2); });
}

void CScore::ChangeArpeggioPlayLengths(COperationTransaction& t, int value)
{
    ForEachPart(t, 0, [&](CPart& p) { p.ChangeArpeggioPlayLengths(t, value); });
}

void CScore::ChangeStemParams(COperationTransaction& t, int param, int value, bool stems, bool rests)
{
    ForEachPart(t, 0, [&](CPart& p) { p.ChangeStemParams(t, param, value, stems, rests); });
}

void CScore::ChangeTupletData(COperationTransaction& t, int value1, int value2, const CString& label)
{
    ForEachPart(t, 0, [&](CPart& p) { p.ChangeTupletData(t, value1, value2, label); });
}

bool CScore::AlignSymbols(COperationTransaction& t, int tag, int selectedOnly)
{
    return AnyPart(t, 0, [&](CPart& p) { return p.AlignSymbols(t, tag, selectedOnly); });
}

bool CScore::ApplyAutoBeams(COperationTransaction& t)
{
    return AnyPart(t, 0, [&](CPart& p) { return p.ApplyAutoBeams(t); });
}

bool CScore::ApplyAutoSpacing(COperationTransaction& t)
{
    return AnyPart(t, 0, [&](CPart& p) { return p.ApplyAutoSpacing(t); });
}

void CScore::DetachTextStyle(COperationTransaction& t, int style)
{
    ForEachPart(t, 0, [&](CPart& p) { p.DetachTextStyle(t, style); });
}

void CScore::ApplyTextStyleToAll(COperationTransaction& t, int style)
{
    ForEachPart(t, 0, [&](CPart& p) { p.ApplyTextStyleToAll(t, style); });
}

void CScore::DeleteSelection(COperationTransaction& t)
{
    ForEachPart(t, 0, [&](CPart& p) { p.DeleteSelection(t); });
}

void CScore::UpdateVoicePlacements()
{
    for (const auto& p : m_parts) p->UpdateVoicePlacements();
}

// ---------------------------------------------------------------------------------------------
// Loading

namespace {
LegacyScoreReaderFn g_legacyReader = nullptr;
} // namespace

void RegisterLegacyScoreReader(LegacyScoreReaderFn reader) { g_legacyReader = reader; }
LegacyScoreReaderFn GetLegacyScoreReader() { return g_legacyReader; }

namespace {

// "File corrupted", followed by the file's path on a line of its own when the data came from a file.
void ShowFileCorrupted(const CString& path)
{
    CString text = LoadStringText(IDS_FILE_CORRUPTED);
    if (!path.IsEmpty()) text += "\n" + path;
    AfxMessageBox(text, MB_OK | MB_ICONSTOP);
}

} // namespace

bool CScore::Load(IScoreModelDocument* document, CQsnReadStream& reader)
{
    m_document = document;
    reader.ReadHeader();
    // Not a score file at all (another kind of file under a score's name, say): said like a damaged one.
    if (reader.GetMagic() != QSN_MAGIC && reader.GetMagic() != kMagicQsnx) {
        ShowFileCorrupted(reader.GetPath());
        return false;
    }
    if (reader.GetVersion() >= kFirstRefusedVersion) {
        AfxMessageBox(IDS_INCORRECT_FILE_VERSION, MB_OK | MB_ICONSTOP);
        return false;
    }

    LoadContext context{this};
    CProgressWorker worker(RunLoadObjects, &context);
    CString text;
    text.Format(LoadStringText(IDS_LOADING_FILE).GetString(), GetFileNameOfPath(reader.GetPath()).GetString());
    worker.SetText(text);
    // The work runs on the worker thread under the progress dialog, or here while the quiet-load
    // flag is set. Nothing else uses the score until it has ended. Whatever the work throws (an
    // allocation that failed, say) is a failed load like any other: the parts it made go.
    m_loadReader = &reader;
    const size_t fileSize = reader.GetSize();   // the load lets the bytes go once it has read them
    int32_t result = 0;
    try {
        // The load's tables and the file's bytes go one after another: their huge pages are
        // carved again by what comes next instead of being cleared afresh.
        const CHugePageBlockReuse reuse;
        result = worker.Run();
    } catch (...) {
        DestroyParts();
        result = 0;
    }
    m_loadReader = nullptr;
    if (result) m_fileSizeHint = fileSize;
    if (!result) {
        ShowFileCorrupted(reader.GetPath());
        return false;
    }
    // Measuring texts and laying the parts out need a view; without one the caller lays out.
    if (m_document && m_document->HasView()) {
        MeasureTextsOnFirstView();
        Recalc(nullptr);
        Recalc(nullptr);
    }
    return true;
}

bool CScore::LoadObjects(CProgressWorker& worker)
{
    CQsnReadStream* reader = m_loadReader;
    if (!reader) return false;
    CScoreObjectOwners loaded;   // frees every object that no owner takes
    std::vector<DWORD> partIds;

    worker.BeginStage(8);
    if (reader->GetVersion() < kFirstCurrentVersion) {
        const LegacyScoreReaderFn legacy = GetLegacyScoreReader();
        if (!legacy || !legacy(*this, *reader, loaded, partIds)) return false;
        worker.Step();
        return LinkLoadedObjects(worker, loaded, partIds, true);
    }

    // The score record: its frame, all ignored (the score keeps its own id, and the stored length
    // is cut for a record of more than 65535 bytes), the part ids, then the body field by field,
    // bounded only by the end of the data. The next record starts where the body ends.
    reader->ReadDword();
    reader->ReadWord();
    reader->ReadDword();
    const DWORD partCount = reader->ReadWord();
    if (!reader->FitsCount(partCount, 4)) return false;
    partIds.resize(partCount);
    for (DWORD& id : partIds) id = reader->ReadDword();
    ReadBody(*reader);
    if (reader->IsOverrun()) return false;

    // A part listed twice would sit in two slots of the part vector.
    {
        std::unordered_set<DWORD> seen;
        for (DWORD id : partIds)
            if (!seen.insert(id).second) return false;
    }

    LoadNotes notes;
    notes.reserve(reader->GetRemaining() / 32);
    if (!QsnChunkFactory(*reader, loaded, NoteLoaded, &notes, true)) return false;
    // Every record is read and nothing keeps the bytes: they go before the linking passes build
    // their tables, which lowers the load's peak memory by the file's size.
    reader->SetData({});
    worker.Step();
    return LinkLoadedObjects(worker, loaded, partIds, false, &notes);
}

bool CScore::LinkLoadedObjects(CProgressWorker& worker, CScoreObjectOwners& loaded, const std::vector<DWORD>& partIds,
                               bool legacy, LoadNotes* notes)
{
    if (notes && notes->size() != loaded.size()) notes = nullptr;
    // The objects in file order, for the passes after linking (owners take them out of the list),
    // with what the later passes need of each, noted while the object is at hand: a pass then
    // visits only the objects it has work for instead of reading every object again.
    LoadList objects;
    objects.reserve(loaded.size());
    std::vector<BYTE> work;
    work.reserve(loaded.size());
    // The id table indexes the two lists (objects fills as the table does, in its reserved room).
    CScoreIdMap map;
    map.UseLoadLists(objects.data(), loaded.data(), loaded.size());

    // Parts take their slots by the ids of the score record.
    DestroyParts();
    std::vector<size_t> slots(partIds.size(), loaded.size());
    for (size_t i = 0; i < loaded.size(); ++i) {
        CScoreObject* o = loaded[i].get();
        objects.push_back(o);
        if (!o) {
            work.push_back(LoadWorkOf(o));
            continue;
        }
        const uint64_t note = notes ? (*notes)[i] : LoadNote(*o);
        const DWORD id = static_cast<DWORD>(note);
        work.push_back(static_cast<BYTE>(note >> 32));
        map.AssignIndex(id, i);
        if (!(note & kNotePart)) continue;
        for (size_t k = 0; k < partIds.size(); ++k) {
            // A later record with the same id replaces an earlier one, as links to that id do.
            if (partIds[k] == id) slots[k] = i;
        }
    }
    // The notes are taken over into the work list: they go before the links build their lists.
    if (notes) LoadNotes().swap(*notes);
    worker.Step();
    // Every listed part must have its record.
    if (std::find(slots.begin(), slots.end(), loaded.size()) != slots.end()) return false;

    // The score owns its parts before any link is resolved, so no other object can take one.
    for (size_t i : slots) {
        std::unique_ptr<CPart> part = OwnerAs<CPart>(std::move(loaded[i]));
        part->PrepareForLoad(this);
        if (part->GetId() == m_drumTrackPartId && m_drumTrackPartId != 0) m_drumTrackPart = part.get();
        m_parts.push_back(std::move(part));
    }

    // Containers take their contents from the list as links are resolved. The objects lie all
    // over the heap: each is fetched some objects ahead, so that its miss overlaps the work on
    // the ones before.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (i + kAhead < objects.size()) __builtin_prefetch(objects[i + kAhead]);
        if (CScoreObject* o = objects[i]) o->LinkChildren(map);
    }
    // Every link is resolved: the id table (the load's largest) goes before the checks below
    // build their lists.
    map = CScoreIdMap();
    ReturnFreeMemory();
    // Each part checks and repairs its grid; what it drops is freed at the end of the load. A
    // plain part over a plain grid lists what its measures hold while the grid checks them; the
    // few objects above the measures are listed once every part is finished.
    CScoreObjectOwners dropped;
    CScoreObjectList reached;
    reached.reserve(objects.size());
    bool listed = true;
    // The plain grids of a current file link their staves in one walk over their bars at the end
    // (an old file's clean-up after pruning reads the clef links first).
    std::vector<const CSystemManager*> plainGrids;
    const auto isPlain = [](const CPart* p) { return IsExactly<CPart>(p) && IsExactly<CSystemManager>(p->GetGrid()); };
    // When every part is plain (and the file current), the voices are placed in that walk too,
    // bar by bar, and the grids' checks list the events left without voices.
    const bool placeInWalk = !legacy && std::all_of(m_parts.begin(), m_parts.end(), [&](const auto& p) { return isPlain(p.get()); });
    CScoreObjectList emptyEvents;
    for (const auto& p : m_parts) {
        CSystemManager* grid = p->GetGrid();
        const bool plain = isPlain(p.get());
        // With the voices placed in the last walk, the check also sorts each measure's elements
        // (the measures' AfterLoad) while they are at hand.
        const CSystemManager::LoadWalk walk{&reached, placeInWalk ? &emptyEvents : nullptr, placeInWalk};
        if (!(plain ? grid->FinishLoad(dropped, walk) : p->FinishLinks(dropped))) {
            DestroyParts();
            return false;
        }
        listed = listed && plain;
        if (plain && !legacy) plainGrids.push_back(grid);
    }
    worker.Step();

    // Objects that no part reaches stay in the list and are freed with it: records nobody links,
    // the losers of duplicate ids, parts the score does not list (with what they took). The
    // reached ones must all have been taken by their owners. The list is what CollectObjects
    // gives, in another order.
    if (listed) {
        for (const auto& p : m_parts) {
            p->GetGrid()->CollectObjectsAboveMeasures(reached);
            reached.push_back(p.get());
        }
    } else {
        reached.clear();
        CollectObjects(reached);
    }
    {
        // The lists made for the check go as soon as it is done, before the passes below
        // allocate what the score keeps.
        const ObjectSet reachedSet(reached);
        CScoreObjectList().swap(reached);
        const auto isReached = [&reachedSet](CScoreObject* o) { return reachedSet.Contains(o); };
        for (const auto& o : loaded) {
            if (o && isReached(o.get())) {
                DestroyParts();   // the parts go while what they point to still lives
                return false;
            }
        }
        // The reached objects close up in place, in list order: no second pair of lists.
        size_t kept = 0;
        for (size_t i = 0; i < objects.size(); ++i) {
            if (!isReached(objects[i])) continue;
            objects[kept] = objects[i];
            work[kept] = work[i];
            ++kept;
        }
        objects.resize(kept);
        work.resize(kept);
    }
    CScoreObjectOwners().swap(loaded);
    ReturnFreeMemory();

    QsnIdAssigner assigner;
    assigner.SetCounter(GetIdCounter());
    assigner.AssignIds(objects);

    if (legacy) {
        // Old files list a chord's notes in any order and place no heads.
        for (CScoreObject* o : objects)
            if (o->GetTag() == TAG_STEM)
                if (auto* stem = ExactCast<CStemChunk>(o)) stem->RearrangeNoteHeads();
    }
    // Plain stems wait for the voice-placing walk, unless an AfterLoad after them may look at
    // them: then the waiting ones are finished at once, in list order, and so is every later one.
    // Plain measures took their AfterLoad in the grids' checks when the voices are placed in the
    // last walk.
    CScoreObjectList events;
    CScoreObjectList waitingStems;
    // Room for every stem at once: a large score's list is made once instead of at each doubling.
    waitingStems.reserve(static_cast<size_t>(std::count_if(work.begin(), work.end(), [](BYTE w) { return (w & kLoadStem) != 0; })));
    bool stemsWait = true;
    const BYTE finished = placeInWalk ? kLoadMeasure : 0;
    const auto hasAfterLoad = [finished](BYTE w) { return (w & kLoadAfterLoad) && !(w & finished); };
    for (size_t i = 0; i < objects.size(); ++i) {
        if (i + kAhead < objects.size() && hasAfterLoad(work[i + kAhead])) __builtin_prefetch(objects[i + kAhead]);
        const BYTE w = work[i];
        if (w & kLoadStem) {
            if (stemsWait) waitingStems.push_back(objects[i]);
            else objects[i]->AfterLoad();
            continue;
        }
        if (hasAfterLoad(w)) {
            if (stemsWait && !(w & kLoadIgnoresStems) && !waitingStems.empty()) {
                for (CScoreObject* stem : waitingStems) stem->AfterLoad();
                stemsWait = false;
            }
            auto* staff = (w & kLoadStaff) ? static_cast<CStaff*>(objects[i]) : nullptr;
            if (staff && std::find(plainGrids.begin(), plainGrids.end(), staff->GetGrid()) != plainGrids.end()) staff->AfterLoadWithoutLinks();
            else objects[i]->AfterLoad();
        }
        if ((w & kLoadEvent) && !placeInWalk) events.push_back(objects[i]);
    }
    // Every plain stem is a voice of one of the events (only events take stems).
    if (!placeInWalk) PlaceLoadedVoices(events, stemsWait, &emptyEvents);
    // An event without voices goes with its arpeggio, which may stand later in the list: arpeggios
    // have nothing to prune, and they are left out before anything is freed. Of the events of the
    // plain class only those found empty (by the placing walk or the grids' checks) are offered:
    // the others would answer no, since nothing pruned before them takes an event's voices.
    const ObjectSet empty(emptyEvents);
    LoadList prunable;
    prunable.reserve(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        if (!(work[i] & kLoadPrune)) continue;
        const bool plainEvent = (work[i] & kLoadEvent) && !(work[i] & kLoadAfterLoad);
        if (plainEvent && (emptyEvents.empty() || !empty.Contains(objects[i]))) continue;
        prunable.push_back(objects[i]);
    }
    for (CScoreObject* o : prunable) o->PruneIfEmpty(nullptr);
    if (legacy) {
        COperationTransaction direct(m_document ? m_document->GetUndoDocument() : nullptr, nullptr, nullptr);
        RemoveUselessClefs(direct, nullptr);
    }
    worker.Step();

    // Pitches, then times. A plain part does both in one walk over its bars; a part of a derived
    // class takes its own two passes.
    using LoadedEvents = CSystemManager::LoadedEvents;
    const LoadedEvents loadedEvents = !placeInWalk ? LoadedEvents::kLeave
                                      : stemsWait  ? LoadedEvents::kFinishStemsAndPlaceVoices
                                                   : LoadedEvents::kPlaceVoices;
    for (const auto& p : m_parts) {
        if (!IsExactly<CPart>(p.get())) p->RelinkKeysAndClefs();
        else if (CSystemManager* grid = p->GetGrid()) grid->RelinkKeysAndClefsAndRecalcTimes(loadedEvents);
    }
    worker.Step();
    for (const auto& p : m_parts)
        if (!IsExactly<CPart>(p.get())) p->RecalcTimes();
    worker.Step();
    worker.EndStage();
    RenumberParts();
    return true;
}

void CScore::ReadBody(CQsnReadStream& reader)
{
    const WORD version = reader.GetVersion();
    m_title = reader.ReadCString(QSN_CODE_1252);
    m_composer = reader.ReadCString(QSN_CODE_1252);
    m_beatUnit = reader.ReadWord();
    m_dots = reader.ReadByte();
    m_bpm = reader.ReadWord();
    m_templates.Read(reader);
    m_textStyles.Read(reader);
    if (IPropertiesOwner* properties = GetDocProperties()) properties->ReadFromStream(reader);
    else SkipDocumentProperties(reader);
    if (version >= CPaletteState::kFirstVersion) {
        CPaletteState scratch;
        CPaletteState* palette = m_document ? m_document->GetPaletteState() : nullptr;
        (palette ? *palette : scratch).Read(reader);
    }
    m_drumTrack.Read(reader);
    m_drumTrackPartId = version >= 513 ? reader.ReadDword() : 0;
    if (version < 576) reader.GetDefaultDrumMap().Read(reader);
    if (version >= 528) {
        for (int port = 0; port < kPorts; ++port) {
            m_portLeft[port] = reader.ReadWord();
            m_portRight[port] = reader.ReadWord();
        }
    }
    if (version >= 525) {
        const int pan = static_cast<int32_t>(reader.ReadDword());
        const int volume = static_cast<int32_t>(reader.ReadDword());
        if (m_document) m_document->SetPercussionPanVolume(pan, volume);
    }
    if (version >= 516) m_layoutFlag = reader.ReadByte() != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Saving

void CScore::Save(CQsnWriteStream& writer, bool markedOnly)
{
    const size_t start = writer.GetLength();
    // Room for the size last seen and some growth since, in one step.
    if (!markedOnly && m_fileSizeHint) writer.ReserveTotal(start + m_fileSizeHint + m_fileSizeHint / 8 + 65536);
    writer.WriteHeader();
    writer.BeginRecord(TAG_SCOR, GetId());
    std::vector<CPart*> saved;
    for (const auto& p : m_parts)
        if (!markedOnly || p->IsMarked()) saved.push_back(p.get());
    writer.Write(static_cast<DWORD>(saved.size()), 2);
    for (CPart* p : saved) writer.Write(p->GetId(), 4);
    WriteBody(writer);
    writer.EndRecord();
    for (CPart* p : saved) p->Save(writer, false);
    if (!markedOnly) m_fileSizeHint = writer.GetLength() - start;
}

void CScore::WriteBody(CQsnWriteStream& writer) const
{
    writer.WriteCString(m_title, QSN_CODE_1252);
    writer.WriteCString(m_composer, QSN_CODE_1252);
    writer.Write(static_cast<DWORD>(m_beatUnit), 2);
    writer.Write(static_cast<DWORD>(m_dots), 1);
    writer.Write(static_cast<DWORD>(m_bpm), 2);
    m_templates.Write(writer);
    m_textStyles.Write(writer);
    // The reader takes the document properties and the palette block from every file, so they are
    // written even for a score without a document (then as empty trees and a default block).
    IPropertiesOwner* properties = m_document ? m_document->GetDocProperties() : nullptr;
    if (properties) {
        properties->WriteToStream(writer);
    } else {
        IPropertiesOwner empty;
        empty.CreateSchemaTree(false);
        empty.CreateHiddenTree(false);
        empty.WriteToStream(writer);
    }
    CPaletteState scratch;
    CPaletteState* palette = m_document ? m_document->GetPaletteState() : nullptr;
    (palette ? *palette : scratch).Write(writer);
    m_drumTrack.Write(writer);
    writer.Write(m_drumTrackPart ? m_drumTrackPart->GetId() : 0, 4);
    IScoreSong* song = GetMidi();
    for (int port = 0; port < kPorts; ++port) {
        writer.Write(song ? song->GetPortVolumeLeft(port) : 0xFFFF, 2);
        writer.Write(song ? song->GetPortVolumeRight(port) : 0xFFFF, 2);
    }
    int pan = 64;
    int volume = 100;
    if (song && m_drumTrackPart) {
        int value = 0;
        if (song->GetDrumTrackPan(m_drumTrackPart, value)) pan = value;
        if (song->GetDrumTrackVolume(m_drumTrackPart, value)) volume = value;
    }
    writer.Write(static_cast<DWORD>(pan), 4);
    writer.Write(static_cast<DWORD>(volume), 4);
    writer.Write(m_layoutFlag, 1);
}

// ---------------------------------------------------------------------------------------------
// Part insertion, deletion and copies

CPart* CScore::InsertPart(COperationTransaction& transaction, int index)
{
    CPartSkeletonIds ids;
    ids.part = transaction.NewObjectId();
    transaction.Begin(IDS_INSERT_PART);
    ids.staff = transaction.NewObjectId();
    ids.system = transaction.NewObjectId();
    ids.measure = transaction.NewObjectId();
    ids.startBarline = transaction.NewObjectId();
    ids.endBarline = transaction.NewObjectId();
    transaction.Add(std::make_unique<COpPartIns>(index, ids));
    CPart* part = FindPart(ids.part);
    transaction.End();
    return part;
}

bool CScore::InsertPartAt(int index, DWORD partId, DWORD staffId, DWORD systemId, DWORD measureId, DWORD startBarlineId,
                          DWORD endBarlineId)
{
    QsnCreator create = FindQsnCreator(TAG_PART);
    std::unique_ptr<CPart> owned = create ? OwnerAs<CPart>(create(TAG_PART, partId)) : nullptr;
    if (!owned) return false;
    CPart* part = owned.get();
    owned->SetScore(this);
    owned->Init(this, staffId, systemId, measureId, startBarlineId, endBarlineId);
    index = std::clamp(index, 0, GetPartCount());
    m_parts.insert(m_parts.begin() + index, std::move(owned));
    RenumberParts();
    Recalc(nullptr);
    if (IScoreSong* song = GetMidi()) song->BuildPart(part);
    return true;
}

void CScore::DeletePart(CPart* part, COperationTransaction& transaction)
{
    if (IndexOfPart(part) < 0) return;
    transaction.Begin(IDS_DELETE_PART);
    part->Delete(transaction);  // records the removal and ends the action
    RenumberParts();
    Recalc(nullptr);
}

std::unique_ptr<CScore> CScore::Clone(IScoreModelDocument* document, const CPart* part) const
{
    auto copy = std::make_unique<CScore>();
    copy->SetDocument(document);
    for (const auto& p : m_parts) {
        if (part && p.get() != part) continue;
        std::unique_ptr<CPart> partCopy = p->Clone(copy.get());
        if (!partCopy) continue;
        if (p.get() == m_drumTrackPart) copy->m_drumTrackPart = partCopy.get();
        copy->AddPart(std::move(partCopy));
    }
    copy->m_textStyles = m_textStyles;
    copy->m_templates = m_templates;
    copy->m_drumTrack = m_drumTrack;
    copy->m_beatUnit = m_beatUnit;
    copy->m_dots = m_dots;
    copy->m_bpm = m_bpm;
    copy->m_title = m_title;
    copy->m_composer = m_composer;
    copy->m_layoutFlag = m_layoutFlag;
    copy->Recalc(nullptr);
    return copy;
}

void CScore::Scale(COperationTransaction& transaction, int percent)
{
    CETextStyleMgr scaled = m_textStyles;
    for (int i = 5; i < scaled.GetSize(); ++i) {
        LONG& height = scaled.ElementAt(i).font.lfHeight;
        height = static_cast<LONG>(static_cast<int64_t>(percent) * height / 100);
    }
    transaction.Add(std::make_unique<COpScoreTextStylesChange>(this, scaled));
    for (const auto& p : m_parts) p->Scale(transaction, percent);
}

void CScore::MergeTextStylesInto(CScore& target, COperationTransaction& transaction, std::map<int, int>& map) const
{
    CETextStyleMgr merged = target.GetTextStyles();
    CETextStyleMgr::Merge(m_textStyles, merged, map);
    transaction.Add(std::make_unique<COpScoreTextStylesChange>(&target, merged));
}

void CScore::UpdateTrackNameElements()
{
    for (const auto& part : m_parts)
        if (const CSystemManager* grid = part->GetGrid())
            for (int i = 0; i < grid->GetStaffCount(); ++i)
                if (CStaff* staff = grid->GetStaff(i)) staff->UpdateTrackNameElement(nullptr);
}
