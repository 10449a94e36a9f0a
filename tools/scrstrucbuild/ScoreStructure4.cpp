/*
 * Turns an accepted score structure into new score documents in two stages. The first walks the
 * accepted tree level by level and writes records that name, segment by segment, the source
 * document, part and main staff. The second hands each record to the caller's document creation,
 * which must come back through Apply; a progress worker then inserts the score parts and fills one
 * main staff for each part by copying through clipboards. The current record is passed in members
 * of the builder, so it holds only for the document being created. The segment lists of a part run
 * in parallel: position i means the same joined segment in each.
 */
#include "tools/scrstrucbuild/ScoreStructure4.h"

#include "platform/ui/DocView.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tools/progress/ProgressWorker.h"
#include "undo/clipboard/ScoreClipboard.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteContext.h"
#include "view/ScoreViewDocument.h"

#include <algorithm>
#include <array>
#include <utility>

// ---- the document list ----

namespace {

// The item with the id in a level of the model, or null.
const CScrStrucItem* FindItem(const CScrStrucModel& model, int level, int id)
{
    // Negative ids are placeholders and give null without a search, which lets a parent id be
    // passed on unchecked.
    const int index = id >= 0 ? model.FindById(level, id) : -1;
    return index >= 0 ? &model.Level(level)[static_cast<size_t>(index)] : nullptr;
}

// Finds the first source that is not a placeholder: {-1, 7, 9} gives 7, while an empty list or one
// of placeholders alone gives -1. Padding may stand in front of an item's material, so looking at
// the front source alone would not do.
int FirstRealSource(const CScrStrucItem& item)
{
    for (int16_t s : item.m_sources)
        if (s >= 0)
            return s;
    return -1;
}

}  // namespace

std::map<int, CDocument*> ScrStrucDocumentMap(const CScrStrucSnapshot& snapshot)
{
    std::map<int, CDocument*> map;
    // Keyed by id rather than index, since the records name a document by the parent id of a
    // starting score part.
    for (const CScrStrucItem& doc : snapshot.Model().Level(0))
        map[doc.m_id] = snapshot.DocumentOf(doc.m_id);
    return map;
}

// Names, order and nesting come from the accepted model, while sources are looked up in the
// starting model: an item made by editing has a new id that the snapshot does not know. Records
// are appended; the list is not emptied first.
void ScrStrucToDocumentList(const CScrStrucSnapshot& snapshot, const CScrStrucModel& accepted,
                            CMyList<CScrStrucDoc>& list)
{
    const CScrStrucModel& start = snapshot.Model();
    // Where a source score part of the starting model lies: document number and part index.
    const auto scorePartSource = [&](int id, int& document, int& partIndex) {
        // The parent of a starting score part is its document's id, which serves as the document
        // number. An unknown id yields -1 for both values.
        const CScrStrucItem* item = FindItem(start, 1, id);
        document = item ? item->m_parent : -1;
        partIndex = item ? snapshot.PartIndexOf(id) : -1;
    };
    for (int d = 0; d < accepted.Count(0); ++d) {
        const CScrStrucItem& docItem = accepted.Level(0)[static_cast<size_t>(d)];
        CScrStrucDoc& doc = list.AddTail(CScrStrucDoc());
        doc.m_nIndex = d;
        doc.m_strName = docItem.JoinedNames();
        if (!docItem.m_sources.empty() && docItem.m_sources.front() >= 0)
            doc.m_pSourceDocument = snapshot.DocumentOf(docItem.m_sources.front());
        // Children come in row order, so the new document follows the layout and not the order of
        // the level's vector; m_nIndex still records the vector index.
        for (int sp : accepted.Children(0, d)) {
            const CScrStrucItem& spItem = accepted.Level(1)[static_cast<size_t>(sp)];
            CScrStrucScorePart& scorePart = doc.m_scoreParts.AddTail(CScrStrucScorePart());
            scorePart.m_nIndex = sp;
            scorePart.m_strName = spItem.JoinedNames();
            for (int16_t s : spItem.m_sources) {
                int document = -1, partIndex = -1;
                if (s >= 0)
                    scorePartSource(s, document, partIndex);
                // Placeholders push -1 as well, so entry i of both lists stays the entry of
                // segment i.
                scorePart.m_list1.push_back(document);
                scorePart.m_list2.push_back(partIndex);
            }
            for (int p : accepted.Children(1, sp)) {
                const CScrStrucItem& partItem = accepted.Level(2)[static_cast<size_t>(p)];
                CScrStrucPart& part = scorePart.m_parts.AddTail(CScrStrucPart());
                part.m_nIndex = p;
                part.m_strName = partItem.JoinedNames();
                for (size_t i = 0; i < partItem.m_sources.size(); ++i) {
                    const int s = partItem.m_sources[i];
                    int document = -1, partIndex = -1, staff = -1;
                    // With score part sources {3, 5} and part sources {-1, 9}, segment 0 takes
                    // document and part index from score part 3 with staff -1, and segment 1 takes
                    // them from the parent of part 9, with that part's own staff index.
                    if (const CScrStrucItem* source = s >= 0 ? FindItem(start, 2, s) : nullptr) {
                        scorePartSource(source->m_parent, document, partIndex);
                        staff = snapshot.StaffIndexOf(s);
                    } else if (i < scorePart.m_list1.size()) {
                        // A placeholder: the segment's score part tells how many bars it spans.
                        document = scorePart.m_list1[i];
                        partIndex = scorePart.m_list2[i];
                    }
                    part.m_list1.push_back(document);
                    part.m_list2.push_back(partIndex);
                    part.m_list3.push_back(staff);
                }
                for (int v : accepted.Children(2, p)) {
                    // One voice number stands for all segments of the part, because the build
                    // applies a single voice mask to each of them; the first real source is
                    // therefore enough.
                    const int source = FirstRealSource(accepted.Level(3)[static_cast<size_t>(v)]);
                    const int voice = source >= 0 ? snapshot.VoiceOf(source) : -1;
                    if (voice < 0)
                        continue;
                    CScrStrucVoice& record = part.m_voices.AddTail(CScrStrucVoice());
                    record.m_nValue1 = voice;
                }
            }
        }
    }
}

// ---- the build ----

namespace {

CScoreStructure4* g_current = nullptr;

// The main staff of a part with the index among its main staves, or null.
CStaff* MainStaff(const CPart* part, int mainIndex)
{
    const CSystemManager* grid = part ? part->GetGrid() : nullptr;
    if (!grid || mainIndex < 0)
        return nullptr;
    for (int s = 0; s < grid->GetStaffCount(); ++s) {
        CStaff* staff = grid->GetStaff(s);
        // The counter drops only at main staves, as the kind test stops the others first: with
        // kinds other, main, main, index 1 gives the third staff.
        if (staff && staff->GetKind() == CStaff::KIND_MAIN && mainIndex-- == 0)
            return staff;
    }
    return nullptr;
}

int BarCount(const CPart* part) { return part && part->GetGrid() ? part->GetGrid()->GetSystemCount() : 0; }

// A transaction of the score's own document that records no history: the new document is built
// as its starting state, not as steps the user could undo.
struct DirectTransaction {
    explicit DirectTransaction(CScore& score)
        : t(score.GetDocument() ? score.GetDocument()->GetUndoDocument() : nullptr, nullptr,
            score.GetDocument() ? score.GetDocument()->GetIdCounter() : &spare)
    {
    }
    // Declared ahead of t so that it is initialised before t is built with its address; it counts
    // ids for a score that has no document.
    DWORD spare = 0;
    COperationTransaction t;
};

// Takes the voices not kept out of the clipboard's copy (its only staff).
void KeepVoices(CScoreClipboard& clipboard, unsigned keep)
{
    CPart* copy = clipboard.GetCopiedPart();
    CScore* scratch = clipboard.GetScratchScore();
    if (!copy || !scratch || keep == 0xF)
        return;
    // 1 keeps a voice and 0 removes it. Keeping voices 0 and 2 (mask 5) makes the first four
    // entries 1, 0, 1, 0; the entries beyond them stay 1.
    std::array<int, 400> masks{};
    masks.fill(1);
    for (int v = 0; v < CStaff::kVoices; ++v)
        masks[static_cast<size_t>(v)] = (keep >> v) & 1;
    // The transaction belongs to the clipboard's scratch score, so neither the source nor the new
    // score is edited here.
    DirectTransaction direct(*scratch);
    direct.t.Begin(0);
    copy->DeleteVoices(direct.t, masks);
    direct.t.End();
}

// Bars up to count at the end of the grid.
void GrowBars(CSystemManager& grid, COperationTransaction& t, int count)
{
    // Stops when an insertion is refused, as the count would then never be reached. A grid that is
    // already long enough is left alone; nothing is cut.
    while (grid.GetSystemCount() < count)
        if (!grid.InsertSystem(t, grid.GetSystemCount(), true))
            break;
}

int32_t BuildCallback(CProgressWorker* worker, void* data)
{
    return static_cast<CScoreStructure4*>(data)->BuildScoreParts(worker);
}

}  // namespace

CScoreStructure4::CScoreStructure4(std::map<int, CDocument*> documents, ScoreOf scoreOf)
    : m_documents(std::move(documents)), m_scoreOf(std::move(scoreOf))
{
    // The instance made last becomes the current one, even while another is alive.
    g_current = this;
}

CScoreStructure4::~CScoreStructure4()
{
    // An older instance that goes away must not clear a newer one that has taken its place.
    if (g_current == this)
        g_current = nullptr;
}

CScoreStructure4* CScoreStructure4::GetCurrent() { return g_current; }

// Gives an empty map without a source score or outside a build, since m_pNewScore is set only
// while Apply runs its worker.
std::vector<int> CScoreStructure4::MergeTemplates(CScore* from)
{
    std::vector<int> map;
    if (!from || !m_pNewScore)
        return map;
    const CInstrumentTemplateList& templates = from->GetInstrumentTemplates();
    // Starts at -1 for each source template, so an entry the merge leaves untouched reads as
    // having no counterpart.
    map.assign(static_cast<size_t>(std::max(templates.GetCount(), 0)), -1);
    if (!map.empty())
        m_pNewScore->GetInstrumentTemplates().Merge(templates, map.data());
    return map;
}

CDocument* CScoreStructure4::Document(int number) const
{
    const auto it = m_documents.find(number);
    return it == m_documents.end() ? nullptr : it->second;
}

CScore* CScoreStructure4::Score(CDocument* document) const
{
    if (!document)
        return nullptr;
    // A supplied function decides alone; the document interface is not tried after it, even when
    // it answers null.
    if (m_scoreOf)
        return m_scoreOf(document);
    auto* view = dynamic_cast<IScoreViewDocument*>(document);
    return view && view->HasScore() ? view->GetScorePtr() : nullptr;
}

int CScoreStructure4::CreateDocuments(const CMyList<CScrStrucDoc>& list, const std::function<void()>& newDocument)
{
    // The callback takes no arguments, so each record is laid out in members first and Apply reads
    // it from there.
    m_nBuilt = 0;
    for (const CScrStrucDoc& doc : list) {
        m_nIndex = doc.m_nIndex;
        m_pSourceDocument = static_cast<CDocument*>(const_cast<void*>(doc.m_pSourceDocument));
        m_scoreParts = doc.m_scoreParts;
        m_strName = doc.m_strName;
        m_pNewDocument = nullptr;
        if (newDocument)
            newDocument();
    }
    // Counted by Apply, so a creation that does not reach it or fails there is not included.
    return m_nBuilt;
}

int CScoreStructure4::Apply(CDocument* newDocument)
{
    CScore* score = Score(newDocument);
    if (!newDocument || !score)
        return 0;
    m_pNewDocument = newDocument;
    // Must be set before the worker starts, because the build steps dereference it; it is cleared
    // again right after the run.
    m_pNewScore = score;
    CProgressWorker worker(&BuildCallback, this);
    const int result = worker.Run();
    m_pNewScore = nullptr;
    // Only a built document takes the record's name, and an empty name leaves the title it was
    // created with.
    if (result) {
        ++m_nBuilt;
        if (!m_strName.IsEmpty())
            newDocument->SetTitle(m_strName);
    }
    return result;
}

int CScoreStructure4::BuildScoreParts(CProgressWorker* worker)
{
    // At least one step, so an empty list does not open a stage of length zero.
    worker->BeginStage(std::max<int>(1, static_cast<int>(m_scoreParts.GetCount())));
    for (const CScrStrucScorePart& scorePart : m_scoreParts) {
        BuildScorePart(m_pNewDocument, scorePart, worker);
        worker->Step(1);
    }
    worker->EndStage();
    return 1;
}

int CScoreStructure4::BuildScorePart(CDocument*, const CScrStrucScorePart& scorePart, CProgressWorker* worker)
{
    CScore& score = *m_pNewScore;
    DirectTransaction direct(score);
    COperationTransaction& t = direct.t;
    // Equal to the present count, so the part goes to the end and the same index finds it again
    // after the insertion.
    const int index = score.GetPartCount();
    const DWORD partId = t.NewObjectId();
    const DWORD staffId = t.NewObjectId();
    const DWORD barId = t.NewObjectId();
    const DWORD measureId = t.NewObjectId();
    const DWORD startId = t.NewObjectId();
    const DWORD endId = t.NewObjectId();
    if (!score.InsertPartAt(index, partId, staffId, barId, measureId, startId, endId))
        return 1;
    CPart* part = score.GetPart(index);
    // Offers the staff the part was created with to the first FillPart; later calls insert their
    // own.
    m_blankStaff = part;

    worker->BeginStage(std::max<int>(1, static_cast<int>(scorePart.m_parts.GetCount())));
    for (const CScrStrucPart& source : scorePart.m_parts) {
        // The templates of the score the part's material comes from join the new score's list.
        // (The score of the first segment with a staff for the part, whose staff gives the new
        // staff its template; else of the first segment with a document.)
        size_t first = 0;
        // Staff indices {-1, 2} stop the search at segment 1.
        while (first < source.m_list3.size() && source.m_list3[first] < 0)
            ++first;
        if (first >= source.m_list1.size())
            first = 0;
        std::vector<int> templateMap;
        if (first < source.m_list1.size())
            templateMap = MergeTemplates(Score(Document(source.m_list1[first])));
        FillPart(part, m_pNewDocument, source, worker, templateMap);
        worker->Step(1);
    }
    // Also covers a score part without any parts, where the blank staff was never taken up.
    m_blankStaff = nullptr;
    part->SetName(scorePart.m_strName);
    // Links of the new part and its staves: keys and clefs follow the pasted material.
    t.Begin(0);
    if (CSystemManager* grid = part->GetGrid())
        grid->RelinkKeysAndClefs();
    t.End();
    worker->EndStage();
    return 1;
}

// Fills one main staff in two passes. The first finds the source staff of each segment and the
// greatest ossia counts, so the staff can be prepared once; the second lays the segments end to
// end, pasting where there is a source staff and hiding bars where there is none.
int CScoreStructure4::FillPart(CPart* newPart, CDocument*, const CScrStrucPart& part, CProgressWorker* worker,
                               const std::vector<int>& templateMap)
{
    CSystemManager* grid = newPart ? newPart->GetGrid() : nullptr;
    if (!grid)
        return 1;
    CScore& score = *m_pNewScore;
    DirectTransaction direct(score);
    COperationTransaction& t = direct.t;
    t.Begin(0);

    const size_t segments = part.m_list1.size();
    struct Segment {
        CPart* sourcePart = nullptr;
        CStaff* sourceStaff = nullptr;
        bool hasDocument = false;
    };
    std::vector<Segment> seg(segments);
    int above = 0, below = 0;
    for (size_t i = 0; i < segments; ++i) {
        CScore* from = Score(Document(part.m_list1[i]));
        seg[i].hasDocument = from != nullptr;
        seg[i].sourcePart = from && i < part.m_list2.size() ? from->GetPart(part.m_list2[i]) : nullptr;
        seg[i].sourceStaff = i < part.m_list3.size() ? MainStaff(seg[i].sourcePart, part.m_list3[i]) : nullptr;
        if (seg[i].sourceStaff) {
            // The largest counts win, so the staff has room for the ossias of each segment: 1
            // above in one segment and 2 in another make 2.
            above = std::max(above, seg[i].sourceStaff->CountOssiaAbove());
            below = std::max(below, seg[i].sourceStaff->CountOssiaBelow());
        }
    }

    // The main staff: the part's first staff while it is still the blank one of a new part.
    CStaff* main = nullptr;
    // Taking over the blank staff avoids an empty first staff in the new part. The pointer is
    // cleared at once, so the next part gets a staff of its own.
    if (m_blankStaff == newPart && grid->GetStaffCount() == 1) {
        main = grid->GetStaff(0);
        m_blankStaff = nullptr;
    } else {
        main = grid->InsertStaffAt(t, CStaff::KIND_MAIN, grid->GetStaffCount());
    }
    if (!main) {
        t.End();
        return 1;
    }
    // An earlier part may already have grown the grid, so a newly added staff needs measures in
    // the bars that exist.
    grid->CreateMissingMeasures(main->GetIndex(), t);
    // Measures start out visible; the bars without material are hidden again further down.
    for (int j = 0; j < main->GetMeasureCount(); ++j)
        if (CMeasure* m = main->GetMeasure(j); m && !m->IsVisible())
            m->ChangeVisibility(t, true);
    for (int i = 0; i < above; ++i)
        main->GetOrCreateOssiaAbove(t, i, main);
    for (int i = 0; i < below; ++i)
        main->GetOrCreateOssiaBelow(t, i, main);

    unsigned keep = 0;
    // Voices 0 and 2 give 1 | 4 = 5; numbers outside the staff's voices are ignored.
    for (const CScrStrucVoice& voice : part.m_voices)
        if (voice.m_nValue1 >= 0 && voice.m_nValue1 < CStaff::kVoices)
            keep |= 1u << voice.m_nValue1;
    if (keep == 0)
        keep = 0xF;   // a part without voice items keeps its whole staff

    // The first bar of the current segment. Segments of 4 and 6 bars start at 0 and 4 and leave n
    // at 10.
    int n = 0;
    bool pasted = false;
    // Wider than pasted: hidden bars set it as well.
    bool hasMaterial = false;
    for (size_t i = 0; i < segments; ++i) {
        const int first = n;
        if (seg[i].sourceStaff) {
            worker->BeginStage(5);
            CPart* sourcePart = seg[i].sourcePart;
            CStaff* sourceStaff = seg[i].sourceStaff;
            worker->Step(1);
            CPasteContext context;
            context.SetFlag(CPasteContext::FLAG_CLEFS, true);
            // True until a segment has been pasted, which need not be the first one in the list.
            context.SetFlag(CPasteContext::FLAG_5, !pasted);
            // The segment's own templates: a later segment may come from another score.
            const std::vector<int> segmentMap = pasted ? MergeTemplates(sourcePart->GetScore()) : templateMap;
            for (size_t s = 0; s < segmentMap.size(); ++s)
                context.SetTemplateTarget(static_cast<int>(s), segmentMap[s]);
            // The staff is copied from the source part's saved records and the voices not kept go
            // from the copy, so the source document is only read.
            CScoreClipboard clipboard;
            clipboard.CopyPart(sourcePart, false, sourceStaff->GetIndex());
            // Has to come between copy and paste, because the paste carries over what the copy
            // still holds.
            KeepVoices(clipboard, keep);
            worker->Step(2);
            // The paste starts at bar n, so that bar has to exist; a grid that is long enough
            // gains nothing here.
            GrowBars(*grid, t, n + 1);
            clipboard.Paste(main, t, context, n);
            for (int r = 0; r < sourceStaff->CountOssiaAbove(); ++r) {
                CStaff* from = sourceStaff->GetOssiaAbove(r);
                // Aligned to the end of the range: with above = 3 and a source that has 1, r = 0
                // lands at 0 + 3 - 1 = 2. Ossias below keep their own index.
                CStaff* to = main->GetOssiaAbove(r + above - sourceStaff->CountOssiaAbove());
                CScoreClipboard ossia;
                if (from && to && ossia.CopyPart(sourcePart, false, from->GetIndex())) {
                    CPasteContext oc = context;
                    ossia.Paste(to, t, oc, n);
                }
            }
            for (int r = 0; r < sourceStaff->CountOssiaBelow(); ++r) {
                CStaff* from = sourceStaff->GetOssiaBelow(r);
                CStaff* to = main->GetOssiaBelow(r);
                CScoreClipboard ossia;
                if (from && to && ossia.CopyPart(sourcePart, false, from->GetIndex())) {
                    CPasteContext oc = context;
                    ossia.Paste(to, t, oc, n);
                }
            }
            // The first pasted segment decides the staff's instrument template; one without a
            // counterpart in the map leaves the staff as it is.
            if (!pasted) {
                const int source = sourceStaff->GetInstrumentTemplate();
                if (source >= 0 && static_cast<size_t>(source) < templateMap.size() && templateMap[static_cast<size_t>(source)] >= 0)
                    main->ChangeInstrumentTemplate(&t, templateMap[static_cast<size_t>(source)]);
            }
            pasted = true;
            hasMaterial = true;
            // Advances by the source part's bar count, so the next segment starts at the same bar
            // in each staff of the joined score part.
            n += BarCount(sourcePart);
            worker->Step(1);
            worker->EndStage();
            continue;
        }
        // A source part without a staff here still takes up its bars: if segment 0 lasts 4 bars,
        // the next paste starts at bar 4 and bars 0 to 3 are hidden. When no document tells the
        // length and the staff is still empty, a single bar stands in.
        if (seg[i].sourcePart)
            n += BarCount(seg[i].sourcePart);
        else if (!seg[i].hasDocument && !hasMaterial && n == 0)
            n = 1;
        if (n > first) {
            // Bars without material of this part: there, and hidden on its staff.
            GrowBars(*grid, t, n);
            // Only measures of this main staff are hidden; the bars belong to the whole grid, and
            // other staves may have material there.
            for (int j = first; j < n; ++j)
                if (CMeasure* m = main->GetMeasure(j); m && m->IsVisible())
                    m->ChangeVisibility(t, false);
            hasMaterial = true;
        }
    }
    t.End();
    return 1;
}
