// Playback styles: note groups that change how a score-linked track is performed without touching
// the score (swing, randomized playing). A style is not tied to a score element; the song, each
// part and each track hold a styles group listing the styles in force, and every regeneration of a
// measure applies its track's styles to the freshly rebuilt notes before the measure's note groups.
// One style object serves every group that lists it and is deleted when the last one lets it go.
#pragma once

#include "midi/model/MidiNoteGroup.h"

#include <memory>
#include <vector>

class CMidiNote;

class CMidiStyle : public CMidiNoteGroup {
public:
    explicit CMidiStyle(int kind) : CMidiNoteGroup(kind, 0) {}
    // Deletes the pieces it adopted.
    ~CMidiStyle() override;

    int GetRefCount() const { return m_refCount; }
    void AddRef() { ++m_refCount; }
    // Drops one reference; the style deletes itself at 0 or below.
    void Release();

    // The style's change of the freshly rebuilt notes of a measure, and a finishing step after the
    // measure's note groups.
    virtual void ApplyStyle(CMidiMeasure& measure) = 0;
    virtual void FinishStyle(CMidiMeasure&) {}
    // Styles act through ApplyStyle only.
    void ApplyToMeasure(CMidiMeasure&) override {}
    // An adopted piece deleted elsewhere is forgotten.
    void OnEventDeleted(CMidiTrackEvent* event) override;

    int GetAdoptedCount() const { return static_cast<int>(m_adopted.size()); }
    // The measures a regeneration of this one must take along: those holding adopted pieces of
    // notes that start here, and those where the notes of pieces adopted here start.
    void CollectLinkedMeasures(const CMidiMeasure& measure, std::vector<CMidiMeasure*>& linked) const;

protected:
    // Every continuation piece of the note becomes the style's (group link set).
    void AdoptPieces(CMidiNote* note);
    // Adopted pieces by system index, then event order.
    void SortAdopted();
    void DeleteAdopted();

private:
    std::vector<CMidiNote*> m_adopted;
    bool m_busy = false;
    int m_refCount = 0;
};

// The style list of a song, part or track. Each listed style is counted once in its reference count.
class CMidiStylesGroup : public CMidiNoteGroup {
public:
    CMidiStylesGroup() : CMidiNoteGroup(KIND_STYLES, 0) {}
    ~CMidiStylesGroup() override { Clear(); }

    // Null is ignored; a randomizing style goes last, any other first (swing before randomizing).
    void AddStyle(CMidiStyle* style);
    // Takes a new style over (its first reference is this group's).
    CMidiStyle* AddStyle(std::unique_ptr<CMidiStyle> style);
    // The first style of the kind leaves the list and drops its reference.
    void RemoveStyle(int kind);
    CMidiStyle* FindStyle(int kind) const;
    int GetStyleCount() const { return static_cast<int>(m_styles.size()); }
    CMidiStyle* GetStyle(int index) const;
    void Clear();
    // The other group's styles, in its order.
    void CopyFrom(const CMidiStylesGroup& other);

    void ApplyStyles(CMidiMeasure& measure);
    void ApplyToMeasure(CMidiMeasure& measure) override;
    void FinishStyles(CMidiMeasure& measure);
    // The measure is regenerated: the measures its styles tied to it are queued with it.
    void RegenerateMeasure(CMidiMeasure& measure) override;

private:
    std::vector<CMidiStyle*> m_styles;
};
