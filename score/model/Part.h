// The part as the score root sees it: an object of the score's part vector that knows its index
// and score, saves its records and recomputes its layout and times. The part's own record, its grid
// of bars and staves and its pagination are built on this base.
#pragma once

#include "image/pages/PageImage.h"
#include "platform/core/Geometry.h"
#include "platform/gdi/GdiObjects.h"
#include "score/model/ScoreObject.h"

#include <memory>
#include <string>
#include <vector>

class CScore;
class CScorePageBase;
class CScoreDrawer;
class CScoreEditController;
class CQsnWriteStream;
class COperationTransaction;
class CProgressWorker;
class CDC;

// Bitmaps of a part's scanned page images at the drawing zoom, one slot per page-image slot.
using CPageBitmapCache = std::vector<std::unique_ptr<CBitmap>>;

class CPart : public CScoreObject {
public:
    explicit CPart(DWORD id) : CScoreObject(TAG_PART, id) {}

    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    CScore* GetScore() const { return m_score; }
    void SetScore(CScore* score) { m_score = score; }

    // Called on every loaded part before it takes its slot in the score.
    virtual void PrepareForLoad(CScore* score) { m_score = score; }
    // Writes the part's record and then the records of everything it holds.
    virtual void Save(CQsnWriteStream& writer, bool markedOnly) = 0;
    // Lays the part out onto its pages in the score's page mode.
    virtual void Paginate(int pageMode) = 0;
    virtual void RecalcTimes() = 0;
    virtual void RelinkKeysAndClefs() = 0;

    // A new part's first content: one staff and one bar holding one measure between a start and an
    // end barline, with these ids.
    virtual void Init(CScore* score, DWORD staffId, DWORD systemId, DWORD measureId, DWORD startBarlineId,
                      DWORD endBarlineId) = 0;
    // A copy of the part and everything it holds, for another score.
    virtual std::unique_ptr<CPart> Clone(CScore* newScore) const = 0;
    // Empties the part through the transaction, records its removal and ends the action.
    virtual void Delete(COperationTransaction& transaction) = 0;
    // Scales the part's sizes by percent, recording through the transaction.
    virtual void Scale(COperationTransaction& transaction, int percent) = 0;

    // Part-wide edits that the score hands to every part, recorded through the transaction. The
    // answers say whether anything changed.
    virtual bool CompressVelocities(COperationTransaction& transaction, double factor) = 0;
    virtual bool ResetVelocities(COperationTransaction& transaction) = 0;
    virtual bool CleanUpTempoMarks(COperationTransaction& transaction) = 0;
    virtual bool CompressTempos(COperationTransaction& transaction, double factor) = 0;
    virtual void ChangeHairpinVelocities(COperationTransaction& transaction, int kind, int begin, int end) = 0;
    virtual void ChangeCrescendoVelocities(COperationTransaction& transaction, int kind, int begin, int end) = 0;
    virtual void ChangeSlurDurations(COperationTransaction& transaction, int value1, int value2) = 0;
    virtual void ChangeTrillValues(COperationTransaction& transaction, int value) = 0;
    virtual void ChangeAccelerandoValues(COperationTransaction& transaction, int kind, int begin, int end) = 0;
    virtual void ChangeDynamicSymbols(COperationTransaction& transaction, int value1, int value2) = 0;
    virtual void ChangeTempoSymbols(COperationTransaction& transaction, int value1, int value2) = 0;
    virtual void DeleteSelection(COperationTransaction& transaction) = 0;
    // Removes the clefs that change nothing, one staff after the other.
    virtual void NormaliseStaves(COperationTransaction& transaction, CProgressWorker* worker) = 0;

    // Edits that walk the part's bar grid: every vertical event, stem, rest, tuplet or text of it.
    virtual void ChangeArpeggioPlayLengths(COperationTransaction& transaction, int value) = 0;
    virtual void ChangeStemParams(COperationTransaction& transaction, int param, int value, bool stems,
                                  bool rests) = 0;
    virtual void ChangeTupletData(COperationTransaction& transaction, int value1, int value2,
                                  const CString& label) = 0;
    virtual bool AlignSymbols(COperationTransaction& transaction, int value1, int value2) = 0;
    virtual bool ApplyAutoBeams(COperationTransaction& transaction) = 0;
    virtual bool ApplyAutoSpacing(COperationTransaction& transaction) = 0;
    virtual void DetachTextStyle(COperationTransaction& transaction, int style) = 0;
    virtual void ApplyTextStyleToAll(COperationTransaction& transaction, int style) = 0;
    virtual void UpdateVoicePlacements() = 0;
    virtual void NumberMeasures() = 0;
    virtual void SyncTimeSignatureLocks() = 0;
    virtual void UnhighlightAll() = 0;
    // Measures the texts of every bar with the device context of a view.
    virtual void MeasureTexts(CDC& dc) = 0;

    // Pages (owned by the part) and their drawing.
    virtual int GetPageCount() const = 0;
    virtual void AppendPagesTo(std::vector<CScorePageBase*>& pages) const = 0;
    virtual void AddDrawFrames(CScoreDrawer& drawer) = 0;
    virtual void DrawPages(CScoreDrawer& drawer, CScoreEditController* controller, const CRect* clip) = 0;

    // Scanned page images linked to the part's pages.
    virtual void DrawPageImages(CScoreDrawer& drawer, const CRect* clip, CPageBitmapCache& cache) = 0;
    virtual void ResetPageImageCache(CPageBitmapCache& cache) = 0;
    virtual void ListPageImages(std::vector<CPageImageInfo>& list) const = 0;
    // pageInFile counts from 1.
    virtual void SetPageImage(int page, const std::string& path, int pageInFile, const CString& extra) = 0;
    virtual bool HasPageImages() const = 0;
    virtual bool AreAllPageImagesLoaded() const = 0;

private:
    int m_index = -1;
    CScore* m_score = nullptr;
};
