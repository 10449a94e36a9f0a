/*
 * Changes, inserts and deletes time and key signatures, first as plain routines that act at once
 * and then as undoable atoms that call them. A time signature is reached through the bar it begins
 * in, while a key signature is found by id under its first measure. Values are swapped as a whole,
 * and insertion and deletion are inverses that share one path with the signature's id at the
 * element level. Key changes end by relinking the staff's key signatures.
 */
#include "undo/ops/SignatureOperations.h"

#include "score/elements/KeySignatureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include <vector>

// ---------------------------------------------------------------------------------------------
// Unrecorded paths

bool SetTimeSignature(CTimeSignatureChunk* signature, int numerator, int denominator, bool courtesy)
{
    if (!signature) return false;
    signature->SetFraction(numerator, denominator, courtesy);
    return true;
}

bool InsertTimeSignatureChunk(CSystem* bar, DWORD id)
{
    CSystemManager* grid = bar ? bar->GetGrid() : nullptr;
    // A signature that begins here would lose all its bars to the new one.
    if (!grid || bar->HasOwnTimeSignature()) return false;
    return grid->InsertTimeSignature(bar, id) != nullptr;
}

// Hands the signature's bars to the signature before it. If bars 1 to 4 hold one signature and
// bars 5 to 8 the one being deleted, the first bar is 5, the replacement comes from bar 4, and
// bars 5 to 8 are moved to it.
bool DeleteTimeSignatureChunk(CTimeSignatureChunk* signature)
{
    CSystem* first = signature ? signature->GetFirstSystem() : nullptr;
    if (!first) return false;
    const CSystem* previous = first->GetPrevSystem();
    CTimeSignatureChunk* replacement = previous ? previous->GetTimeSignature() : nullptr;
    // A signature cannot replace itself, or the bars would be added back to the one being emptied.
    if (replacement == signature) replacement = nullptr;
    // The bars are gathered first: the signature destroys itself when its last bar leaves.
    std::vector<CSystem*> bars;
    for (CSystem* bar = first; bar && bar->GetTimeSignature() == signature; bar = bar->GetNextSystem()) {
        // Stops once more bars are gathered than the signature counts, so links that run in a
        // circle cannot keep the walk going.
        if (bars.size() > static_cast<size_t>(signature->GetSystemCount())) break;   // a damaged chain
        bars.push_back(bar);
    }
    for (CSystem* bar : bars) {
        // Only the last bar passes true. After that bar has left, the signature pointer is dead,
        // so the code below works from the gathered bars alone.
        signature->RemoveSystem(bar, bar == bars.back());
        if (replacement) replacement->AddSystem(bar, true);
    }
    // Without a signature before them the bars play 4/4 again; joining one tells their MIDI
    // systems already.
    if (!replacement)
        for (CSystem* bar : bars)
            if (CMidiSyncObject* midi = bar->GetMidiObject()) midi->OnScoreTimeSignatureChanged();
    return true;
}

// The key is changed even when it has no measure or staff; only the relinking is then left out,
// and the answer is still true.
bool SetKeySignature(CKeySignatureChunk* key, int count, int kind, bool option)
{
    if (!key) return false;
    key->SetKey(count, kind, option);
    const CMeasure* first = key->GetFirstMeasure();
    if (CStaff* staff = first ? first->GetStaff() : nullptr) staff->RelinkKeySignatures();
    return true;
}

bool InsertKeySignatureChunk(CMeasure* measure, DWORD id)
{
    CStaff* staff = measure ? measure->GetStaff() : nullptr;
    // A key that begins here would keep the rest of its measures and lose this one for good.
    if (!staff || measure->OwnsKeySignature()) return false;
    // The staff takes ownership of the new key before any measure joins it; a null answer ends the
    // insertion with the measure untouched.
    CKeySignatureChunk* key = staff->AdoptKeySignature(std::make_unique<CKeySignatureChunk>(id));
    if (!key) return false;
    // The former key is read before the measure joins the new one, so that it can be destroyed if
    // this was its last measure. Relinking comes last and therefore meets no empty key.
    CKeySignatureChunk* before = measure->GetKeySignature();
    key->AddMeasure(measure);
    if (before && before->GetMeasureCount() == 0) staff->DestroyKeySignature(before);
    staff->RelinkKeySignatures();
    return true;
}

bool DeleteKeySignatureChunk(CKeySignatureChunk* key)
{
    const CMeasure* first = key ? key->GetFirstMeasure() : nullptr;
    // The staff is looked up through the key before the key is destroyed, since it is needed again
    // for the relinking. A key without a measure or staff is refused.
    CStaff* staff = first ? first->GetStaff() : nullptr;
    if (!staff) return false;
    staff->DestroyKeySignature(key);
    staff->RelinkKeySignatures();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Time signatures

void CTimeSignatureAtom::CaptureSignature(CTimeSignatureChunk* signature)
{
    CaptureSystem(signature ? signature->GetFirstSystem() : nullptr, true);
}

// The WriteValue methods use Signature() without a null check, so they may run only when this
// answers true.
bool CTimeSignatureAtom::HasTarget() const { return Signature() != nullptr; }

CSystem* CTimeSignatureAtom::Bar() const { return dynamic_cast<CSystem*>(GetPathObject(SCORE_PATH_SYSTEM)); }

// Looked up anew on each call, so the result is the signature the bar holds at that moment, not a
// pointer kept from the capture.
CTimeSignatureChunk* CTimeSignatureAtom::Signature() const
{
    const CSystem* bar = Bar();
    return bar ? bar->GetTimeSignature() : nullptr;
}

COpHideTimeSignature::COpHideTimeSignature(CTimeSignatureChunk* signature, bool hidden)
    : CTimeSignatureValueOperation(signature, signature && signature->IsHidden(), hidden)
{
}

void COpHideTimeSignature::WriteValue(const bool& hidden) { Signature()->SetHidden(hidden); }

namespace {

TimeSignatureValues ValuesOf(const CTimeSignatureChunk* signature)
{
    // The stored denominator: 0 keeps the common-time and cut-time symbols.
    if (!signature) return {};
    return {signature->GetNumerator(), signature->GetDenominator(), signature->IsCourtesy()};
}

KeySignatureValues ValuesOf(const CKeySignatureChunk* key)
{
    if (!key) return {};
    return {key->GetCount(), key->GetKind(), key->IsCourtesy()};
}

} // namespace

// The three values form one swap, so going from 3/4 to 6/8 and back restores numerator,
// denominator and courtesy flag together.
COpTimeSignatureChg::COpTimeSignatureChg(CTimeSignatureChunk* signature, int numerator, int denominator, bool courtesy)
    : CTimeSignatureValueOperation(signature, ValuesOf(signature), {numerator, denominator, courtesy})
{
}

void COpTimeSignatureChg::WriteValue(const TimeSignatureValues& values)
{
    SetTimeSignature(Signature(), values.numerator, values.denominator, values.courtesy);
}

COpTimeSignatureIns::COpTimeSignatureIns(CSystem* bar, DWORD id)
{
    CaptureSystem(bar, true);
    // No signature exists yet, so the element level carries the id for the new one and no object.
    SetPathEntry(SCORE_PATH_ELEMENT, id, nullptr);
}

std::unique_ptr<COperation> COpTimeSignatureIns::CreateInverse() const
{
    std::unique_ptr<COpTimeSignatureDel> inverse(new COpTimeSignatureDel());
    inverse->InitInverseOf(*this);
    return inverse;
}

bool COpTimeSignatureIns::Apply() { return InsertTimeSignatureChunk(Bar(), GetPathId(SCORE_PATH_ELEMENT)); }

COpTimeSignatureDel::COpTimeSignatureDel(CTimeSignatureChunk* signature)
{
    CaptureSignature(signature);
    // The element level holds the id only: the signature is found through its bar.
    SetPathEntry(SCORE_PATH_ELEMENT, signature ? signature->GetId() : 0, nullptr);
}

std::unique_ptr<COperation> COpTimeSignatureDel::CreateInverse() const
{
    // The path needs no adjustment: the bar says where to insert, and the id at the element level
    // lets the signature return under its old id.
    std::unique_ptr<COpTimeSignatureIns> inverse(new COpTimeSignatureIns());
    inverse->InitInverseOf(*this);
    return inverse;
}

bool COpTimeSignatureDel::Apply()
{
    // A bar without a signature has nothing to give back.
    CTimeSignatureChunk* signature = Signature();
    // Counts as success when there is nothing to delete.
    return !signature || DeleteTimeSignatureChunk(signature);
}

// ---------------------------------------------------------------------------------------------
// Key signatures

void CKeySignatureAtom::CaptureKey(CKeySignatureChunk* key)
{
    // Depth 1 makes the path resolve down to the key itself, under its first measure.
    SetDepth(1);
    CaptureMeasure(key ? key->GetFirstMeasure() : nullptr);
    SetPathLevel(SCORE_PATH_ELEMENT, key);
}

CKeySignatureChunk* CKeySignatureAtom::Key() const
{
    return dynamic_cast<CKeySignatureChunk*>(GetPathObject(SCORE_PATH_ELEMENT));
}

COpHideKeySignature::COpHideKeySignature(CKeySignatureChunk* key, bool hidden)
    : CKeySignatureValueOperation(key, key && key->IsHidden(), hidden)
{
}

void COpHideKeySignature::WriteValue(const bool& hidden) { Key()->SetHidden(hidden); }

COpKeySignatureChg::COpKeySignatureChg(CKeySignatureChunk* key, int count, int kind, bool option)
    : CKeySignatureValueOperation(key, ValuesOf(key), {count, kind, option})
{
}

void COpKeySignatureChg::WriteValue(const KeySignatureValues& values) { SetKeySignature(Key(), values.count, values.kind, values.option); }

COpKeySignatureDel::COpKeySignatureDel(CKeySignatureChunk* key) { CaptureKey(key); }

std::unique_ptr<COperation> COpKeySignatureDel::CreateInverse() const
{
    std::unique_ptr<COpKeySignatureIns> inverse(new COpKeySignatureIns());
    inverse->InitInverseOf(*this);
    // After the deletion there is no key to find, so the inverse resolves only as far as the
    // measure; the id stays at the element level for the new key.
    inverse->SetDepth(0);
    return inverse;
}

bool COpKeySignatureDel::Apply()
{
    CKeySignatureChunk* key = Key();
    // Found by id in the measure, it must also begin there.
    const auto* measure = dynamic_cast<const CMeasure*>(GetPathObject(SCORE_PATH_MEASURE));
    // A key that now begins in an earlier measure is left alone, because the inverse would insert
    // it at this measure and not at its real start.
    if (!key || !key->IsFirstMeasure(measure)) return false;
    return DeleteKeySignatureChunk(key);
}

COpKeySignatureIns::COpKeySignatureIns(CMeasure* measure, DWORD id)
{
    CaptureMeasure(measure);
    SetPathEntry(SCORE_PATH_ELEMENT, id, nullptr);
}

std::unique_ptr<COperation> COpKeySignatureIns::CreateInverse() const
{
    std::unique_ptr<COpKeySignatureDel> inverse(new COpKeySignatureDel());
    inverse->InitInverseOf(*this);
    // The inverse needs the key as an object, so its path must resolve one level deeper than the
    // insertion's.
    inverse->SetDepth(1);
    return inverse;
}

bool COpKeySignatureIns::Apply()
{
    auto* measure = dynamic_cast<CMeasure*>(GetPathObject(SCORE_PATH_MEASURE));
    const DWORD id = GetPathId(SCORE_PATH_ELEMENT);
    // Id 0 names no element, and an id already present in the measure is refused because the
    // deletion finds the key by id and could meet the wrong element.
    if (!measure || id == 0 || measure->FindChunkById(id)) return false;
    return InsertKeySignatureChunk(measure, id);
}
