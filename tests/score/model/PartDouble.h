// Stand-ins for the part in tests of the score root. CPartDouble: every part-wide edit, page and
// page-image call is written to a log ("Name arg arg ..."), edits answer `answer`, and the part's
// pages are whatever the test puts into `pages`.
#pragma once

#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/PartOperations.h"
#include "render/layout/ScorePage.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Overrides that take a transaction go through the first Log and add to both labels and calls; the
// others add to calls alone. The two lists therefore don't line up by index once both kinds of
// call are mixed.
class CPartDouble : public CPart {
public:
    explicit CPartDouble(DWORD id) : CPart(id) {}

    // The doubles keep their content themselves, not in a grid.
    void PrepareForLoad(CScore* score) override { SetScore(score); }
    // Leaves the owners untouched and reports success, so loading isn't stopped by links this
    // double never made.
    bool FinishLinks(CScoreObjectOwners&) override { return true; }

    std::vector<std::string> calls;
    // Set this before the call under test. It is returned by the edits that give a bool; for the
    // void ones it has no effect.
    bool answer = false;
    // Not owned: the test must keep these pages alive as long as the part may hand them out.
    std::vector<CScorePage*> pages;
    // Both flags are plain answers for the queries below. SetPageImage doesn't change them.
    bool hasImages = false;
    bool imagesLoaded = true;

    // The factor is written in the default stream format, so 0.5 logs "CompressVelocities 0.5" and
    // 1.0 logs "CompressVelocities 1".
    bool CompressVelocities(COperationTransaction& t, double f) override { return Log(t, "CompressVelocities", f); }
    bool ResetVelocities(COperationTransaction& t) override { return Log(t, "ResetVelocities"); }
    bool CleanUpTempoMarks(COperationTransaction& t) override { return Log(t, "CleanUpTempoMarks"); }
    bool CompressTempos(COperationTransaction& t, double f) override { return Log(t, "CompressTempos", f); }
    void ChangeHairpinVelocities(COperationTransaction& t, int k, int b, int e) override
    {
        Log(t, "ChangeHairpinVelocities", k, b, e);
    }
    void ChangeCrescendoVelocities(COperationTransaction& t, int k, int b, int e) override
    {
        Log(t, "ChangeCrescendoVelocities", k, b, e);
    }
    void ChangeSlurDurations(COperationTransaction& t, int a, int b) override { Log(t, "ChangeSlurDurations", a, b); }
    void ChangeTrillValues(COperationTransaction& t, int v) override { Log(t, "ChangeTrillValues", v); }
    void ChangeAccelerandoValues(COperationTransaction& t, int k, int b, int e) override
    {
        Log(t, "ChangeAccelerandoValues", k, b, e);
    }
    void ChangeDynamicSymbols(COperationTransaction& t, int a, int b) override { Log(t, "ChangeDynamicSymbols", a, b); }
    void ChangeTempoSymbols(COperationTransaction& t, int a, int b) override { Log(t, "ChangeTempoSymbols", a, b); }
    void DeleteSelection(COperationTransaction& t) override { Log(t, "DeleteSelection"); }
    // Only the presence of a worker is logged, as 1 or 0, because a pointer value would differ
    // from run to run.
    void NormaliseStaves(COperationTransaction& t, CProgressWorker* w) override { Log(t, "NormaliseStaves", w != nullptr); }
    void ChangeArpeggioPlayLengths(COperationTransaction& t, int v) override { Log(t, "ChangeArpeggioPlayLengths", v); }
    // Bools are logged as digits: 2, 5, true, false gives "ChangeStemParams 2 5 1 0".
    void ChangeStemParams(COperationTransaction& t, int p, int v, bool s, bool r) override
    {
        Log(t, "ChangeStemParams", p, v, s, r);
    }
    // The label is written without quotes, so an empty one leaves a space at the end of the line
    // that an expected string must include.
    void ChangeTupletData(COperationTransaction& t, int a, int b, const CString& label) override
    {
        Log(t, "ChangeTupletData", a, b, label.GetString());
    }
    bool AlignSymbols(COperationTransaction& t, int a, int b) override { return Log(t, "AlignSymbols", a, b); }
    bool ApplyAutoBeams(COperationTransaction& t) override { return Log(t, "ApplyAutoBeams"); }
    bool ApplyAutoSpacing(COperationTransaction& t) override { return Log(t, "ApplyAutoSpacing"); }
    void DetachTextStyle(COperationTransaction& t, int s) override { Log(t, "DetachTextStyle", s); }
    void ApplyTextStyleToAll(COperationTransaction& t, int s) override { Log(t, "ApplyTextStyleToAll", s); }
    // From here on there is no transaction to pass, so these calls leave no entry in labels.
    void UpdateVoicePlacements() override { Log("UpdateVoicePlacements"); }
    void NumberMeasures() override { Log("NumberMeasures"); }
    void SyncTimeSignatureLocks() override { Log("SyncTimeSignatureLocks"); }
    void UnhighlightAll() override { Log("UnhighlightAll"); }
    void MeasureTexts(CDC&) override { Log("MeasureTexts"); }

    int GetPageCount() const override { return static_cast<int>(pages.size()); }
    // Adds behind what the list already holds, so pages of several parts can be gathered in one
    // list, in part order if the parts are asked in order.
    void AppendPagesTo(std::vector<CScorePage*>& list) const override
    {
        list.insert(list.end(), pages.begin(), pages.end());
    }
    void DrawPages(CScoreDrawer&, IDrawController*, const CRect*) override { Log("DrawPages"); }
    // Logs the size of the cache it is given, which shows whether that cache was reset first:
    // after ResetPageImageCache the line reads "DrawPageImages 2".
    void DrawPageImages(CScoreDrawer&, const CRect*, CPageBitmapCache& cache) override
    {
        Log("DrawPageImages", cache.size());
    }
    // The size 2 is a mark for tests to recognise and doesn't depend on pages.
    void ResetPageImageCache(CPageBitmapCache& cache) override
    {
        cache.resize(2);
        Log("ResetPageImageCache");
    }
    // Adds one entry even when pages is empty or hasImages is false. Only the part index is set,
    // which is enough to see which part an entry came from.
    void ListPageImages(std::vector<CPageImageInfo>& list) const override
    {
        CPageImageInfo info;
        info.partIndex = GetIndex();
        list.push_back(info);
    }
    void SetPageImage(int page, const std::string& path, int pageInFile, const CString& extra) override
    {
        Log("SetPageImage", page, path, pageInFile, extra.GetString());
    }
    bool HasPageImages() const override { return hasImages; }
    bool AreAllPageImagesLoaded() const override { return imagesLoaded; }

    // The label of the action open at each call that took a transaction (0: none was open).
    std::vector<UINT> labels;

private:
    // Overload resolution picks this one when the first argument is a transaction. It notes the
    // label before handing the name and values to the second Log, which writes the line.
    template <typename... Args> bool Log(COperationTransaction& t, const char* name, const Args&... args)
    {
        labels.push_back(t.GetOpenAction() ? t.GetOpenAction()->GetLabelId() : 0);
        return Log(name, args...);
    }
    template <typename... Args> bool Log(const char* name, const Args&... args)
    {
        std::ostringstream line;
        // Each value gets a space before it, so a call without values logs just its name, with no
        // trailing space.
        line << name;
        ((line << ' ' << args), ...);
        calls.push_back(line.str());
        return answer;
    }
};

// An element of a named part: a 'text' record of one byte.
class CChildDouble : public CScoreObject {
public:
    // Used both to write child records and to recognise children in ResolveLink, so the two can't
    // drift apart.
    static constexpr DWORD kTag = MakeTag("text");
    CChildDouble(DWORD tag, DWORD id) : CScoreObject(tag, id) {}
    // Takes exactly the one byte that CNamedPartDouble::Save writes for a child.
    void Read(CQsnReadStream& s) override { value = s.ReadByte(); }
    BYTE value = 0;
};

// A part whose record holds a name and the ids of its children, which it owns; it counts the
// layout calls, keeps the ids it was initialised with, copies itself and records its own deletion.
class CNamedPartDouble : public CPartDouble {
public:
    explicit CNamedPartDouble(DWORD id) : CPartDouble(id) {}
    // Both makers take a tag and an id, so they fit the same kind of factory slot; this one
    // ignores the tag.
    static std::unique_ptr<CScoreObject> Make(DWORD, DWORD id) { return std::make_unique<CNamedPartDouble>(id); }
    static std::unique_ptr<CScoreObject> MakeChild(DWORD tag, DWORD id) { return std::make_unique<CChildDouble>(tag, id); }

    // The part owns the child. The returned pointer stays valid when more children are added,
    // since the vector moves only the owning pointers.
    CChildDouble* AddChild(DWORD id, BYTE value)
    {
        auto c = std::make_unique<CChildDouble>(CChildDouble::kTag, id);
        c->value = value;
        children.push_back(std::move(c));
        return children.back().get();
    }
    // Must read in the order Save writes: name, then ids. No children exist yet after this; the
    // ids go into one link list and the objects arrive later through ResolveLink.
    void Read(CQsnReadStream& s) override
    {
        name = s.ReadCString(QSN_CODE_1252);
        LinkedIds().resize(1);
        s.ReadIdList(LinkedIds()[0]);
    }
    // A child that another part took already stays there.
    void ResolveLink(CLinkCandidate& candidate) override
    {
        // A candidate with another tag is left untaken, so something else can still claim it.
        if (candidate->GetTag() != CChildDouble::kTag) return;
        if (auto child = candidate.TakeAs<CChildDouble>()) children.push_back(std::move(child));
    }
    // The part comes first, then its children in order. The list gets plain pointers, and
    // ownership stays here.
    void CollectObjects(CScoreObjectList& list) override
    {
        list.push_back(this);
        for (const auto& c : children) list.push_back(c.get());
    }
    // The part's record is closed before the child records begin, so children follow it as records
    // of their own and are tied to it only by the ids.
    void Save(CQsnWriteStream& w, bool) override
    {
        w.BeginRecord(TAG_PART, GetId());
        w.WriteCString(name, QSN_CODE_1252);
        std::vector<DWORD> ids;
        for (const auto& c : children) ids.push_back(c->GetId());
        w.WriteIdList(ids);
        w.EndRecord();
        for (const auto& c : children) {
            w.BeginRecord(CChildDouble::kTag, c->GetId());
            // One byte wide, to match ReadByte in CChildDouble::Read.
            w.Write(c->value, 1);
            w.EndRecord();
        }
    }
    // These three count calls and bypass the log, so calls stays unchanged by them.
    void Paginate(int) override { ++paginated; }
    void RecalcTimes() override { ++timed; }
    void RelinkKeysAndClefs() override { ++relinked; }
    void Init(CScore*, DWORD staffId, DWORD systemId, DWORD measureId, DWORD startBarlineId, DWORD endBarlineId) override
    {
        // The part's own id goes first, ahead of the ids passed in. Delete later hands this same
        // set to its operation.
        skeleton = {GetId(), staffId, systemId, measureId, startBarlineId, endBarlineId};
    }
    // Children are new objects with the same ids and values. The log, counters, pages and skeleton
    // start fresh in the copy, and the score argument isn't used.
    std::unique_ptr<CPart> Clone(CScore*) const override
    {
        auto copy = std::make_unique<CNamedPartDouble>(GetId());
        copy->name = name;
        for (const auto& c : children) copy->AddChild(c->GetId(), c->value);
        return copy;
    }
    void Delete(COperationTransaction& t) override
    {
        // The index is looked up through the score, so the part must have been given one before
        // Delete is called.
        t.Add(std::make_unique<COpPartDel>(GetScore()->IndexOfPart(this), skeleton));
        t.End();
    }
    // Keeps just the last percentage and logs nothing; 0 is also the value before a first call.
    void Scale(COperationTransaction&, int percent) override { scaled = percent; }

    CString name;
    std::vector<std::unique_ptr<CChildDouble>> children;
    CPartSkeletonIds skeleton;
    int scaled = 0;
    int paginated = 0;
    int timed = 0;
    int relinked = 0;
};
