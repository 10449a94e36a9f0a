// Undoable changes of time and key signatures: hide or show, change the values, delete and insert.
// A time signature is found through the bar where it begins (part and bar ids): the atom acts on
// the signature that bar uses. A key signature is found by its id under its first measure.
#pragma once

#include "undo/core/ValueSwapOperation.h"

#include <memory>
#include <utility>

class CKeySignatureChunk;
class CMeasure;
class CSystem;
class CTimeSignatureChunk;

// The values a time signature change sets; a denominator of 0 is the common-time or cut-time
// symbol.
struct TimeSignatureValues {
    int numerator = 4;
    int denominator = 0;
    bool courtesy = true;
    bool operator==(const TimeSignatureValues&) const = default;
};

// The values a key signature change sets: accidental count, kind (32 flats, 128 sharps) and the
// option flag.
struct KeySignatureValues {
    int count = 0;
    int kind = 0;
    bool option = false;
    bool operator==(const KeySignatureValues&) const = default;
};

// Atoms on the time signature that the bar of their path uses: part and bar ids, depth 0. The
// target counts as found only when that bar uses a signature.
class CTimeSignatureAtom : public CScoreAtomOperation {
protected:
    // The part and the bar where the signature begins.
    void CaptureSignature(CTimeSignatureChunk* signature);
    bool HasTarget() const override;
    CSystem* Bar() const;
    CTimeSignatureChunk* Signature() const;
};

template <class Derived, class Value>
class CTimeSignatureValueOperation : public CValueSwapOperation<Derived, Value, CTimeSignatureAtom> {
protected:
    CTimeSignatureValueOperation(CTimeSignatureChunk* signature, Value oldValue, Value newValue)
        : CValueSwapOperation<Derived, Value, CTimeSignatureAtom>(std::move(oldValue), std::move(newValue))
    {
        this->CaptureSignature(signature);
    }
};

class COpHideTimeSignature : public CTimeSignatureValueOperation<COpHideTimeSignature, bool> {
public:
    COpHideTimeSignature(CTimeSignatureChunk* signature, bool hidden);

protected:
    void WriteValue(const bool& hidden) override;
};

// Numerator, stored denominator and display flag.
class COpTimeSignatureChg : public CTimeSignatureValueOperation<COpTimeSignatureChg, TimeSignatureValues> {
public:
    COpTimeSignatureChg(CTimeSignatureChunk* signature, int numerator, int denominator, bool courtesy);

protected:
    void WriteValue(const TimeSignatureValues& values) override;
};

// A new time signature with the held id that begins at the bar of the path; undone by
// COpTimeSignatureDel.
class COpTimeSignatureIns : public CTimeSignatureAtom {
public:
    COpTimeSignatureIns(CSystem* bar, DWORD id);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    // The bar is enough: the signature may be missing.
    bool HasTarget() const override { return Bar() != nullptr; }
    bool Apply() override;

private:
    friend class COpTimeSignatureDel;
    COpTimeSignatureIns() = default;
};

// Deletes the signature the bar of the path uses: its bars go back to the signature of the bar
// before it. Undone by COpTimeSignatureIns with the same ids.
class COpTimeSignatureDel : public CTimeSignatureAtom {
public:
    explicit COpTimeSignatureDel(CTimeSignatureChunk* signature);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    // The bar is enough: the signature may be missing.
    bool HasTarget() const override { return Bar() != nullptr; }
    bool Apply() override;

private:
    friend class COpTimeSignatureIns;
    COpTimeSignatureDel() = default;
};

// Atoms on a key signature found by its id under its first measure (depth 1).
class CKeySignatureAtom : public CScoreAtomOperation {
protected:
    void CaptureKey(CKeySignatureChunk* key);
    bool HasTarget() const override { return Key() != nullptr; }
    CKeySignatureChunk* Key() const;
};

template <class Derived, class Value>
class CKeySignatureValueOperation : public CValueSwapOperation<Derived, Value, CKeySignatureAtom> {
protected:
    CKeySignatureValueOperation(CKeySignatureChunk* key, Value oldValue, Value newValue)
        : CValueSwapOperation<Derived, Value, CKeySignatureAtom>(std::move(oldValue), std::move(newValue))
    {
        this->CaptureKey(key);
    }
};

class COpHideKeySignature : public CKeySignatureValueOperation<COpHideKeySignature, bool> {
public:
    COpHideKeySignature(CKeySignatureChunk* key, bool hidden);

protected:
    void WriteValue(const bool& hidden) override;
};

// Count, kind and option; the staff then relinks its key signatures.
class COpKeySignatureChg : public CKeySignatureValueOperation<COpKeySignatureChg, KeySignatureValues> {
public:
    COpKeySignatureChg(CKeySignatureChunk* key, int count, int kind, bool option);

protected:
    void WriteValue(const KeySignatureValues& values) override;
};

// Deletes the key signature; the measures it covered fall under the key in force before it.
// Undone by COpKeySignatureIns with the same ids.
class COpKeySignatureDel : public CKeySignatureAtom {
public:
    explicit COpKeySignatureDel(CKeySignatureChunk* key);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    friend class COpKeySignatureIns;
    COpKeySignatureDel() = default;
};

// A new key signature (no accidentals) with the held id that begins at the measure of the path;
// undone by COpKeySignatureDel.
class COpKeySignatureIns : public CScoreAtomOperation {
public:
    COpKeySignatureIns(CMeasure* measure, DWORD id);
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override;

private:
    friend class COpKeySignatureDel;
    COpKeySignatureIns() = default;
};

// The unrecorded paths of the operations above. Each answers true when it changed the score.
bool SetTimeSignature(CTimeSignatureChunk* signature, int numerator, int denominator, bool courtesy);
// A new signature (the common-time symbol) in force from the bar on, over the bars that used the
// signature in force there. False, nothing changed, when a signature already begins at the bar:
// that one is changed instead.
bool InsertTimeSignatureChunk(CSystem* bar, DWORD id);
// The signature's bars go back to the signature of the bar before its first one (none at the
// first bar); the signature is destroyed with its last bar.
bool DeleteTimeSignatureChunk(CTimeSignatureChunk* signature);
bool SetKeySignature(CKeySignatureChunk* key, int count, int kind, bool option);
// A new key signature without accidentals that begins at the measure. False, nothing changed,
// when one already begins there.
bool InsertKeySignatureChunk(CMeasure* measure, DWORD id);
bool DeleteKeySignatureChunk(CKeySignatureChunk* key);
