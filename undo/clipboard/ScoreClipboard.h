// The score clipboard: a detached working copy of one staff of a part, made through the score
// file format (written into memory and read back into a scratch score of its own, so the copy is
// whole and independent of its source), and pasted into a staff of any open score as recorded
// operations. The application owns one; tools that restructure a score make their own.
#pragma once

#include "platform/core/Types.h"
#include "undo/core/PasteAssociationsMap.h"

#include <memory>
#include <set>
#include <vector>

class COperationTransaction;
class CPart;
class CQsnReadStream;
class CScore;
class CScoreModelDocumentData;
class CStaff;
struct CPasteContext;

class CScoreClipboard {
public:
    CScoreClipboard();
    virtual ~CScoreClipboard();
    CScoreClipboard(const CScoreClipboard&) = delete;
    CScoreClipboard& operator=(const CScoreClipboard&) = delete;

    // Copies the part: afterwards the copy holds only the staff that had the index in the part (no
    // staff for an index outside it), without the empty bars at both ends when trim is set, every
    // object numbered on from the scratch counter. Nothing for a null part; a copy that cannot be
    // read back leaves the previous copy. True when the copy was replaced.
    bool CopyPart(const CPart* part, bool trim, int staffIndex);
    // The same from the records of a saved part (what CPart::Save writes); the instrument templates
    // and text styles come from the source score (none: the scratch score keeps its own).
    bool CopyPartRecords(CQsnReadStream& reader, const CScore* source, bool trim, int staffIndex);
    // Keeps only the copy's bars first..last (bar indexes of the copy, clamped to it): the bars
    // before hand their opening signatures and clef changes on to the first kept bar, the bars
    // after go, and what only the dropped bars held goes with them. False without a copy or when
    // the range holds none of its bars.
    bool KeepBars(int first, int last);
    // After KeepBars on a one-staff copy: keeps of the music only what is selected in the source
    // measures, given bar by bar (the measures the copy's bars were made from). Voices and other
    // elements not selected there go; clefs and spanning elements stay. False without a copy or
    // when a copied bar does not match its source measure.
    bool KeepSelectedOf(const std::vector<const CMeasure*>& sources);
    // Every multi-bar rest of the copy (counts up to CPart::kMaxExpandedRests) becomes single bars.
    void ExpandMultiRests();
    // Pastes the copy's first staff with a visible measure into the target staff from the bar on,
    // every change through the transaction, whose action the caller has opened. The copy's text
    // styles are merged into the target score and only those that pasted texts use are kept.
    // Without a copy, or without a staff to paste, only the styles are merged and compacted.
    void Paste(CStaff* target, COperationTransaction& transaction, CPasteContext& context, int barIndex);
    // Frees the copy and the scratch score and document.
    void Release();

    CPart* GetCopiedPart() const { return m_part; }
    CScore* GetScratchScore() const { return m_score.get(); }
    // The scratch document's id counter (0 before the first copy).
    DWORD GetIdCounter() const;

private:
    void CreateScratch();
    // Drops the empty bars at both ends of the copy; clef changes in dropped leading bars pass on.
    void TrimEmptySystems();
    // Removes every staff but the one that had the index.
    void KeepStaff(int staffIndex);
    // Removes what the filters left without a reason to exist.
    void Prune();
    // New ids from the scratch counter for every object of the copy.
    void Renumber();
    // The target score's styles below beforeCount, then the appended ones that pasted objects use,
    // numbered on; the target part's texts follow, and the new list is recorded.
    static void CompactTextStyles(CStaff& target, COperationTransaction& transaction, const std::set<int>& used,
                                  int beforeCount, int afterCount);

    CPasteAssociationsMap m_associations;
    std::unique_ptr<CScoreModelDocumentData> m_document;   // before the score, which points to it
    std::unique_ptr<CScore> m_score;                       // owns the copied part
    CPart* m_part = nullptr;
};

// The application's clipboard, installed by the application while it lives (null: none), for the
// views' copy, cut and paste.
void SetApplicationScoreClipboard(CScoreClipboard* clipboard);
CScoreClipboard* GetApplicationScoreClipboard();
