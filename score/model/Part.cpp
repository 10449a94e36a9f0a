#include "score/model/Part.h"

#include "score/elements/BarlineChunk.h"
#include "score/model/Measure.h"
#include "score/model/PartOperations.h"
#include "score/model/PlayOrder.h"
#include "score/model/QsnFactory.h"
#include "score/model/Score.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "render/layout/SystemSizeSnapshot.h"
#include "score/stream/QsnStream.h"
#include "tools/progress/ProgressWorker.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <unordered_set>

namespace {
// Rows of the linked-id table while a part loads.
constexpr size_t kStaffIds = 0;
constexpr size_t kBarIds = 1;

int FirstIndexOf(std::span<const DWORD> ids, DWORD id)
{
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}
} // namespace

CPart::CPart(DWORD id) : CScoreObject(TAG_PART, id) {}

IPropertiesOwner* CPart::GetDocProperties() const { return m_score ? m_score->GetDocProperties() : nullptr; }

CPart::~CPart()
{
    m_pages.clear();
    m_grid.reset();
}

std::unique_ptr<CScoreObject> CPart::Create(DWORD, DWORD id) { return std::make_unique<CPart>(id); }

// ---------------------------------------------------------------------------------------------
// Building and loading

void CPart::Init(CScore* score, DWORD staffId, DWORD systemId, DWORD measureId, DWORD startBarlineId,
                 DWORD endBarlineId)
{
    m_score = score;
    m_grid = std::make_unique<CSystemManager>(score ? score->GetIdCounter() : nullptr);
    m_grid->Init(this, staffId, systemId, measureId, startBarlineId, endBarlineId);
}

void CPart::InitEmpty(CScore* score)
{
    m_score = score;
    m_grid = std::make_unique<CSystemManager>(score ? score->GetIdCounter() : nullptr);
    m_grid->Prepare(this, 0, 0);
}

void CPart::PrepareForLoad(CScore* score)
{
    m_score = score;
    if (m_grid) return;
    if (LinkedIds().size() < 2) LinkedIds().resize(2);
    m_grid = std::make_unique<CSystemManager>(score ? score->GetIdCounter() : nullptr);
    const auto& staffIds = LinkedIds()[kStaffIds];
    m_grid->Prepare(this, static_cast<int>(staffIds.size()), static_cast<int>(LinkedIds()[kBarIds].size()));
    for (size_t i = 0; i < staffIds.size(); ++i) m_grid->SetStaffId(static_cast<int>(i), staffIds[i]);
}

bool CPart::FinishLinks(CScoreObjectOwners& discarded)
{
    // Times and pitches follow once every object has run its after-load step.
    return m_grid && m_grid->FinishLoad(discarded);
}

void CPart::AddStaffId(DWORD id)
{
    if (LinkedIds().size() < 2) LinkedIds().resize(2);
    LinkedIds()[kStaffIds].push_back(id);
}

void CPart::AddSystemId(DWORD id)
{
    if (LinkedIds().size() < 2) LinkedIds().resize(2);
    LinkedIds()[kBarIds].push_back(id);
}

void CPart::Read(CQsnReadStream& stream)
{
    LinkedIds().assign(2, {});
    m_name = stream.ReadCString(QSN_CODE_1252);
    m_showTitle = stream.ReadByte() != 0;
    m_showComposer = stream.ReadByte() != 0;
    if (stream.GetVersion() >= kVersionHeaderOffsets) {
        m_titleOffset = static_cast<int>(stream.ReadDword());
        m_composerOffset = static_cast<int>(stream.ReadDword());
    }
    m_pageFormats.ReadFrom(stream);
    stream.ReadIdList(LinkedIds()[kStaffIds]);
    stream.ReadIdList(LinkedIds()[kBarIds]);
    m_pageImages.Read(stream);
}

void CPart::ResolveLink(CLinkCandidate& candidate)
{
    if (!m_grid || LinkedIds().size() < 2) return;
    const DWORD tag = candidate->GetTag();
    if (tag == TAG_STAF) {
        const int i = FirstIndexOf(LinkedIds()[kStaffIds], candidate->GetId());
        if (i >= 0 && !m_grid->GetStaff(i)) {
            if (auto staff = candidate.TakeAs<CStaff>()) m_grid->PlaceStaff(i, std::move(staff));
        }
    } else if (tag == TAG_SYST) {
        const int i = FirstIndexOf(LinkedIds()[kBarIds], candidate->GetId());
        if (i >= 0 && !m_grid->GetSystem(i)) {
            if (auto bar = candidate.TakeAs<CSystem>()) m_grid->PlaceSystem(i, std::move(bar));
        }
    }
}

void CPart::AfterLoad()
{
    if (m_grid) m_grid->NumberMeasures();
}

void CPart::CollectObjects(CScoreObjectList& list)
{
    if (m_grid) m_grid->CollectObjects(list);
    list.push_back(this);
}

void CPart::Save(CQsnWriteStream& writer, bool markedOnly)
{
    writer.BeginRecord(TAG_PART, GetId());
    writer.WriteCString(m_name, QSN_CODE_1252);
    writer.Write(m_showTitle ? 1 : 0, 1);
    writer.Write(m_showComposer ? 1 : 0, 1);
    writer.Write(static_cast<DWORD>(m_titleOffset), 4);
    writer.Write(static_cast<DWORD>(m_composerOffset), 4);
    m_pageFormats.WriteTo(writer);
    if (m_grid) {
        m_grid->WriteStaffIds(writer);
        m_grid->WriteSystemIds(writer);
    } else {
        writer.WriteIdList({});
        writer.WriteIdList({});
    }
    m_pageImages.Write(writer);
    writer.EndRecord();
    if (m_grid) {
        m_grid->SaveStaves(writer, markedOnly);
        m_grid->SaveSystems(writer, markedOnly);
    }
}

std::unique_ptr<CPart> CPart::Clone(CScore* newScore) const
{
    // Through the file format: save, parse, link, then fresh ids from the target's counter.
    CQsnWriteStream writer;
    const_cast<CPart*>(this)->Save(writer, false);
    if (writer.HasFailed()) return nullptr;
    CQsnReadStream reader(writer, nullptr);
    std::unique_ptr<CPart> owned = ReadSavedPart(reader, newScore, GetId());
    if (!owned) return nullptr;
    CScoreObjectList objects;
    owned->CollectObjects(objects);
    QsnIdAssigner assigner;
    assigner.SetCounter(newScore ? newScore->GetIdCounter() : nullptr);
    assigner.AssignIds(objects);
    return owned;
}

std::unique_ptr<CPart> CPart::ReadSavedPart(CQsnReadStream& reader, CScore* score, DWORD id)
{
    CScoreObjectOwners loaded;   // frees every object that the part does not take
    if (!QsnChunkFactory(reader, loaded) || reader.IsOverrun()) return nullptr;
    CScoreObjectList parsed;     // every object, also once an owner has taken it
    for (const auto& o : loaded) parsed.push_back(o.get());
    size_t slot = loaded.size();
    for (size_t i = 0; i < loaded.size() && slot == loaded.size(); ++i) {
        if (loaded[i]->GetTag() == TAG_PART && dynamic_cast<CPart*>(loaded[i].get()) && (id == 0 || loaded[i]->GetId() == id))
            slot = i;
    }
    if (slot == loaded.size()) return nullptr;
    std::unique_ptr<CPart> owned = OwnerAs<CPart>(std::move(loaded[slot]));
    CPart* copy = owned.get();
    copy->PrepareForLoad(score);   // the grid numbers new objects with the score's counter
    CScoreIdMap map;
    BuildIdMap(loaded, map);
    map.insert_or_assign(copy->GetId(), CLinkCandidate(static_cast<CScoreObject*>(copy)));
    for (CScoreObject* o : parsed)
        if (o) o->LinkChildren(map);
    CScoreObjectOwners discarded;
    if (!copy->FinishLinks(discarded)) return nullptr;
    // Everything the part reaches must have been taken by its owner; a record that stayed in the
    // list while the part points to it would be freed twice.
    CScoreObjectList objects;
    copy->CollectObjects(objects);
    const std::unordered_set<const CScoreObject*> reached(objects.begin(), objects.end());
    for (const auto& o : loaded) {
        if (o && reached.count(o.get())) {
            owned.reset();   // the part goes while what it points to still lives
            return nullptr;
        }
    }
    loaded.clear();
    copy->m_grid->NumberMeasures();
    copy->m_score = score;
    for (CScoreObject* o : objects) o->AfterLoad();
    PlaceLoadedVoices(objects);
    copy->RelinkKeysAndClefs();
    copy->RecalcTimes();
    copy->m_score = nullptr;
    return owned;
}

// ---------------------------------------------------------------------------------------------
// Settings

int CPart::GetParam(int n) const
{
    switch (n) {
    case 0: return m_showTitle ? 1 : 0;
    case 1: return m_showComposer ? 1 : 0;
    case 2: return m_titleOffset;
    case 3: return m_composerOffset;
    default: return 0;
    }
}

void CPart::SetParam(int n, int value)
{
    switch (n) {
    case 0: m_showTitle = value != 0; break;
    case 1: m_showComposer = value != 0; break;
    case 2: m_titleOffset = value; break;
    case 3: m_composerOffset = value; break;
    default: break;
    }
}

void CPart::BumpChangeCounter()
{
    if (m_score) m_score->RaiseChangeCounter();
}

CBarlineChunk* CPart::FindBarlineById(DWORD id) const
{
    if (!m_grid) return nullptr;
    for (int i = 0; i < m_grid->GetSystemCount(); ++i) {
        const CSystem* bar = m_grid->GetSystem(i);
        if (!bar) continue;
        if (bar->GetStartBarline() && bar->GetStartBarline()->GetId() == id) return bar->GetStartBarline();
        if (bar->GetEndBarline() && bar->GetEndBarline()->GetId() == id) return bar->GetEndBarline();
    }
    return nullptr;
}

CSystem* CPart::FindSystemById(DWORD id) const { return m_grid ? m_grid->FindSystemById(id) : nullptr; }

void CPart::SetMarked(BOOL flag)
{
    CScoreObject::SetMarked(flag);
    if (m_grid) m_grid->SetMarked(flag);
}

void CPart::MarkSelected()
{
    m_marked = 0;
    if (m_grid && m_grid->MarkSelected()) m_marked = 1;
}

// ---------------------------------------------------------------------------------------------
// Layout and grid passes

void CPart::Paginate(int pageMode)
{
    if (!m_grid) return;
    m_grid->Paginate(m_pages, m_pageFormats, pageMode == kPageModeOneLine, m_showTitle, m_showComposer, !m_linesOnly,
                     {m_widthsChangedFrom, m_paginateThrough});
    m_layoutPending = m_linesOnly;
    BumpChangeCounter();
    // The score's flat page list must not keep the pages that went.
    if (m_score) m_score->RebuildPageList();
}

const CPageLine* CPart::FindPageLineOfSystem(const CSystem* bar) const
{
    if (!bar) return nullptr;
    for (const auto& page : m_pages)
        for (int i = 0; i < page->GetLineCount(); ++i) {
            const CPageLine* line = page->GetLine(i);
            for (const tagPlacedSystem& placed : line->GetPlacedSystems())
                if (placed.system == bar) return line;
        }
    return nullptr;
}

int CPart::GetPageLineWidth(const CPageLine& line) const
{
    return line.GetPage() ? line.GetPage()->GetPrintableWidth() : 0;
}

void CPart::ChangePageFormats(COperationTransaction& transaction, const CPageFormatList& formats, bool keepProportions,
                              CProgressWorker* progress)
{
    CSystemSizeSnapshot snapshot(progress, this);
    if (progress) progress->BeginStage(3);
    if (keepProportions) snapshot.Capture(true);
    if (progress) progress->Step();
    // Without a history the formats are set directly: a new score from a template applies its
    // formats through a transaction that keeps none.
    if (transaction.HasHistory()) transaction.Add(std::make_unique<COpPartPageTemplates>(this, formats));
    else m_pageFormats = formats;
    if (progress) progress->Step();
    if (keepProportions) snapshot.Apply(transaction);
    if (progress) {
        progress->Step();
        progress->EndStage();
    }
}

void CPart::RecalcTimes()
{
    if (m_grid) m_grid->RecalcTimes();
}

void CPart::RelinkKeysAndClefs()
{
    if (m_grid) m_grid->RelinkKeysAndClefs();
}
void CPart::UpdateVoicePlacements()
{
    if (m_grid) m_grid->UpdateVoicePlacement();
}
void CPart::SyncTimeSignatureLocks()
{
    if (m_grid) m_grid->SyncTimeSignatureLocks();
}

void CPart::NumberMeasures()
{
    if (m_grid) m_grid->NumberMeasures();
}

void CPart::UnhighlightAll()
{
    if (m_grid) m_grid->UnhighlightAll();
}

void CPart::Delete(COperationTransaction& transaction)
{
    // The grid goes down to one empty staff by one empty bar: the skeleton the undo rebuilds.
    if (m_grid) m_grid->ClearAll(transaction);
    CPartSkeletonIds ids;
    ids.part = GetId();
    if (m_grid) {
        ids.staff = m_grid->GetStaffId(0);
        if (const CSystem* bar = m_grid->GetFirstSystem()) {
            ids.system = bar->GetId();
            ids.measure = bar->GetMeasureId(0);
            if (bar->GetStartBarline()) ids.startBarline = bar->GetStartBarline()->GetId();
            if (bar->GetEndBarline()) ids.endBarline = bar->GetEndBarline()->GetId();
        }
    }
    if (transaction.HasHistory()) {
        // Undo re-creates the skeleton; page formats, name and header values then come back
        // with these atoms' inverses.
        // The first bar goes back to what a re-created skeleton has, so that its parameters and
        // width come back too.
        if (CSystem* bar = m_grid ? m_grid->GetFirstSystem() : nullptr) {
            for (int n = 0; n <= 4; ++n) bar->ChangeFavSysParam(&transaction, n, 0);
            bar->ChangeFavSysParam(&transaction, 5, 1);
            bar->ChangeWidth(transaction, CSystem::kDefaultWidth);
        }
        transaction.Add(std::make_unique<COpPartPageTemplates>(this, m_pageFormats));
        transaction.Add(std::make_unique<COpPartName>(this, CString()));
        for (int key : {1, 0, 3, 2}) transaction.Add(std::make_unique<COpPartParam>(this, key, 0));
    }
    transaction.Add(std::make_unique<COpPartDel>(m_score ? m_score->IndexOfPart(this) : m_index, ids));
    transaction.End();
}

// The velocity and tempo graph edits are in PartGraphs.cpp.
// Part-wide element values: every measure of every staff applies them.
namespace {

template <typename Visit> void ForEachPartMeasure(const CSystemManager* grid, Visit visit)
{
    for (int s = 0; grid && s < grid->GetStaffCount(); ++s) {
        const CStaff* staff = grid->GetStaff(s);
        for (int j = 0; staff && j < staff->GetMeasureCount(); ++j)
            if (CMeasure* measure = staff->GetMeasure(j)) visit(*measure);
    }
}

}  // namespace

void CPart::ChangeDynamicSymbols(COperationTransaction& transaction, int velocity, int kind)
{
    ForEachPartMeasure(m_grid.get(), [&](CMeasure& m) { m.SetDynamicsVolume(&transaction, velocity, kind); });
}

void CPart::ChangeTempoSymbols(COperationTransaction& transaction, int bpm, int kind)
{
    ForEachPartMeasure(m_grid.get(), [&](CMeasure& m) { m.SetTempoSymbolsTempo(&transaction, bpm, kind); });
}

void CPart::ChangeArpeggioPlayLengths(COperationTransaction& transaction, int length)
{
    ForEachPartMeasure(m_grid.get(), [&](CMeasure& m) { m.SetArpeggioPlayLength(&transaction, length); });
}

void CPart::ChangeStemParams(COperationTransaction& transaction, int param, int value, bool stems, bool rests)
{
    ForEachPartMeasure(m_grid.get(), [&](CMeasure& m) { m.SetVoiceParam(&transaction, param, value, stems, rests); });
}
bool CPart::AlignSymbols(COperationTransaction& transaction, int tag, int selectedOnly)
{
    return m_grid && m_grid->AlignSymbols(transaction, static_cast<DWORD>(tag), selectedOnly != 0);
}

bool CPart::ApplyAutoSpacing(COperationTransaction& transaction)
{
    return m_grid && m_grid->FitWholeSelectedBars(transaction);
}

// ---------------------------------------------------------------------------------------------
// Pages and page images

void CPart::SetPages(std::vector<std::unique_ptr<CScorePage>> pages) { m_pages = std::move(pages); }

int CPart::GetPageCount() const { return static_cast<int>(m_pages.size()); }

void CPart::AppendPagesTo(std::vector<CScorePage*>& pages) const
{
    for (const auto& p : m_pages) pages.push_back(p.get());
}

CScorePage* CPart::GetPage(int index) const
{
    return index >= 0 && index < static_cast<int>(m_pages.size()) ? m_pages[static_cast<size_t>(index)].get() : nullptr;
}
void CPart::ResetPageImageCache(CPageBitmapCache& cache) { m_pageImages.PrepareDisplayCache(cache); }

void CPart::ListPageImages(std::vector<CPageImageInfo>& list) const
{
    m_pageImages.CollectInfo(list, m_index);
    for (int page = m_pageImages.GetCount(); page < GetPageCount(); ++page)
        AddPageImageInfo(list, std::string(), 0, 0, m_index, page);
}

void CPart::SetPageImage(int page, const std::string& path, int pageInFile, const CString&)
{
    m_pageImages.SetAt(page, path, pageInFile - 1, std::string());
}

bool CPart::HasPageImages() const
{
    for (int i = 0; i < m_pageImages.GetCount(); ++i)
        if (m_pageImages.GetAt(i)) return true;
    return false;
}

bool CPart::AreAllPageImagesLoaded() const { return m_pageImages.AllLoaded(); }

void CPart::FormatBars(COperationTransaction& transaction)
{
    if (m_grid) m_grid->FormatBars(transaction);
}

void CPart::BuildPlayOrder(CPlayOrder& order)
{
    CPlayOrderBuilder builder(this);
    builder.Build(order);
}
