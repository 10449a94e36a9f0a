/*
 * Fills a path level by level from the live objects, each capture first calling the one for the
 * level above. The getters cast the object found at a level and give null when it is of another
 * type.
 */
#include "undo/ops/ElementPathOperation.h"

#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"

void CElementPathOperation::CaptureEvent(CVerticalEventChunk* event, CScorePath* path)
{
    CaptureMeasure(event ? event->GetMeasure() : nullptr, path);
    // A second path gets only its levels; the depth belongs to the operation's own path and must
    // not change here.
    if (path) SetPathLevel(*path, SCORE_PATH_ELEMENT, event);
    else {
        SetPathLevel(SCORE_PATH_ELEMENT, event);
        SetDepth(1);
    }
}

void CElementPathOperation::CaptureEntry(CDurationChunk* entry, CScorePath* path)
{
    CaptureEvent(entry ? entry->GetVerticalEvent() : nullptr, path);
    if (path) SetPathLevel(*path, SCORE_PATH_CHILD, entry);
    else {
        SetPathLevel(SCORE_PATH_CHILD, entry);
        SetDepth(2);
    }
}

void CElementPathOperation::CaptureNote(CNoteBaseChunk* note)
{
    // A null note is passed up as null, so the levels above are set to null too.
    CaptureEntry(note ? note->GetOwnerEntry() : nullptr);
    SetPathLevel(SCORE_PATH_GRANDCHILD, note);
    // This has to follow CaptureEntry, which sets the depth to 2.
    SetDepth(3);
}

CVerticalEventChunk* CElementPathOperation::GetEvent() const
{
    return dynamic_cast<CVerticalEventChunk*>(GetPathObject(SCORE_PATH_ELEMENT));
}

CDurationChunk* CElementPathOperation::GetEntry() const { return dynamic_cast<CDurationChunk*>(GetPathObject(SCORE_PATH_CHILD)); }

CStemChunk* CElementPathOperation::GetStem() const { return dynamic_cast<CStemChunk*>(GetPathObject(SCORE_PATH_CHILD)); }

CNoteChunk* CElementPathOperation::GetNote() const { return dynamic_cast<CNoteChunk*>(GetPathObject(SCORE_PATH_GRANDCHILD)); }

CNoteBaseChunk* CElementPathOperation::GetNoteBase() const
{
    return dynamic_cast<CNoteBaseChunk*>(GetPathObject(SCORE_PATH_GRANDCHILD));
}
