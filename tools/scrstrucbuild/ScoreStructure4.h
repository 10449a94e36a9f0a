// Building new score documents from an accepted score structure: the structure model becomes a
// list of documents, score parts, parts and voices, and each document of the list is created
// through the application's File New, whose new-document handling fills the empty score from the
// source staves, one joined segment after the other, keeping only the chosen voices. The source
// documents are only read: the material is copied through score clipboards of the build's own.
//
// Meaning of the record fields (app/shell/ScoreStructureData.h) as this build fills and reads them:
//   CScrStrucDoc: m_nIndex the level-0 index, m_pSourceDocument the document of its first source.
//   CScrStrucScorePart: per segment m_list1 the source document's number (a key of the document
//     map), m_list2 the index of the source part in that document's score (-1: placeholder).
//   CScrStrucPart: per segment m_list1 and m_list2 as above, m_list3 the index of the source main
//     staff among the main staves of that part (-1: the segment has no staff for this part).
//   CScrStrucVoice: m_nValue1 the source voice number (0-3).
#pragma once

#include "app/shell/ScoreStructureData.h"
#include "tools/scrstruc/ScrStrucModel.h"

#include <functional>
#include <map>
#include <vector>

class CDocument;
class CPart;
class CProgressWorker;
class CScore;

// The accepted model as the list of documents to create. The snapshot is the starting model the
// model's sources refer to; its level-0 ids are the document numbers of the records.
void ScrStrucToDocumentList(const CScrStrucSnapshot& snapshot, const CScrStrucModel& accepted,
                            CMyList<CScrStrucDoc>& list);

// The document map of a snapshot: document number (level-0 id) -> document.
std::map<int, CDocument*> ScrStrucDocumentMap(const CScrStrucSnapshot& snapshot);

class CScoreStructure4 {
public:
    // The score of a document (null: none); by default through the score view's document interface.
    using ScoreOf = std::function<CScore*(CDocument*)>;

    explicit CScoreStructure4(std::map<int, CDocument*> documents, ScoreOf scoreOf = {});
    virtual ~CScoreStructure4();
    CScoreStructure4(const CScoreStructure4&) = delete;
    CScoreStructure4& operator=(const CScoreStructure4&) = delete;

    // The instance while the command runs (null otherwise).
    static CScoreStructure4* GetCurrent();

    // For each record in order: takes its data and runs newDocument, which creates a document
    // whose creation calls Apply. Answers the number of documents built.
    int CreateDocuments(const CMyList<CScrStrucDoc>& list, const std::function<void()>& newDocument);
    // Fills the new document's empty score from the current record on a progress worker; 0 without
    // a document or a score, else the worker's result. The document takes the record's name.
    int Apply(CDocument* newDocument);
    int BuildScoreParts(CProgressWorker* worker);
    int BuildScorePart(CDocument* newDocument, const CScrStrucScorePart& scorePart, CProgressWorker* worker);
    // templateMap: source template index -> template index in the new score.
    int FillPart(CPart* newPart, CDocument* newDocument, const CScrStrucPart& part, CProgressWorker* worker,
                 const std::vector<int>& templateMap);

    // The current record.
    int m_nIndex = -1;
    CDocument* m_pSourceDocument = nullptr;
    CMyList<CScrStrucScorePart> m_scoreParts;
    CString m_strName;
    CDocument* m_pNewDocument = nullptr;
    int m_nBuilt = 0;

private:
    CDocument* Document(int number) const;
    CScore* Score(CDocument* document) const;
    // Merges the score's instrument templates into the new score's: source index -> new index.
    std::vector<int> MergeTemplates(CScore* from);

    std::map<int, CDocument*> m_documents;
    ScoreOf m_scoreOf;
    CScore* m_pNewScore = nullptr;
    // The new part whose first staff is still the blank one it was made with.
    CPart* m_blankStaff = nullptr;
};
