// The base of every MIDI model object (an object id and the selected, marked and committed flags),
// the base of the containers (song, part, track, measure) with their marked tick range and the
// recursive selection operations, the update hints that parts and tracks send when they come and
// go, and the document services the song tree reaches through an interface.
#pragma once

#include "platform/core/Saturate.h"
#include "platform/core/Types.h"
#include "score/model/SyncObject.h"

#include <climits>
#include <cstddef>

// A tick, length or count computed in 64 bits, saturated to the int range the model stores.
inline int ClampToInt(LONGLONG value) { return SaturateToInt(value); }

class CMidiPart;
class CMidiTrack;
class COperationTransaction;

// Memory from the events' pool (plain heap under sanitizers) for the song's other many small
// blocks: measures, systems and the measures' event lists, so that reading a file touches the
// pool's few large pages instead of a fresh heap page every few bars.
void* AllocateMidiBlock(std::size_t size);
void FreeMidiBlock(void* p, std::size_t size) noexcept;

template <class T>
struct CMidiPoolAllocator {
    using value_type = T;

    CMidiPoolAllocator() = default;
    template <class U>
    CMidiPoolAllocator(const CMidiPoolAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(AllocateMidiBlock(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreeMidiBlock(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const CMidiPoolAllocator<U>&) const noexcept
    {
        return true;
    }
};

class CMidiObject : public CMidiSyncObject {
public:
    explicit CMidiObject(LONG id = -1) : m_id(id) {}

    LONG GetId() const { return m_id; }
    void SetId(LONG id) { m_id = id; }

    virtual bool IsSelected() const { return m_selected; }
    virtual void Select() { m_selected = true; }
    virtual void Deselect() { m_selected = false; }
    virtual bool IsMarked() const { return m_marked; }
    virtual void Mark() { m_marked = true; }
    virtual void Unmark() { m_marked = false; }
    virtual bool IsCommitted() const { return m_committed; }
    virtual void SetCommitted(bool value) { m_committed = value; }
    // Copies the marked flag into the committed flag and answers it.
    virtual bool CommitMark();

private:
    LONG m_id;
    bool m_selected = false;
    bool m_marked = false;
    bool m_committed = false;
};

// A container: its marked range is in ticks from the start of its own time span, -1 = open.
class CMidiRangeSelectionObject : public CMidiObject {
public:
    explicit CMidiRangeSelectionObject(LONG id = -1) : CMidiObject(id) {}

    virtual void SelectAll(bool self);
    virtual void DeselectAll(bool self);
    virtual void MarkRange(int start, int end, int channelMask) = 0;
    virtual void MarkAll(bool self);
    virtual void UnmarkAll(bool self);
    virtual void SetCommittedAll(bool value, bool self);
    virtual void CommitAll(bool self);

    int GetRangeStart() const { return m_rangeStart; }
    int GetRangeEnd() const { return m_rangeEnd; }

protected:
    void SetRange(int start, int end)
    {
        m_rangeStart = start;
        m_rangeEnd = end;
    }
    // The child containers in order (song: parts, part: tracks, track: measures); null entries
    // are skipped. The measure overrides the recursive operations for its events.
    virtual int GetChildCount() const { return 0; }
    virtual CMidiRangeSelectionObject* GetChild(int) const { return nullptr; }
    // Passes a range down to every child container.
    void MarkChildren(int start, int end, int channelMask);

private:
    int m_rangeStart = -1;
    int m_rangeEnd = -1;
};

// Update hint codes broadcast to the MIDI views of the document.
enum EMidiHintCode : int {
    MIDI_HINT_TRACK_REMOVING = 4,
    MIDI_HINT_TRACK_REMOVED = 5,
    MIDI_HINT_TRACK_INSERTED = 6,
    MIDI_HINT_PART_REMOVING = 7,
    MIDI_HINT_PART_REMOVED = 8,
    MIDI_HINT_PART_INSERTED = 9,
    MIDI_HINT_SYNCHRONIZE = 11,
    MIDI_UPDATE_INSTRUMENTS_USED = 19,
};

class CMidiHint {
public:
    explicit CMidiHint(int code) : m_code(code) {}
    virtual ~CMidiHint() = default;
    int GetCode() const { return m_code; }

private:
    int m_code;
};

// Sent by a MIDI view that asks the other views to follow it: they scroll to the position.
class CSynchronizeHint : public CMidiHint {
public:
    CSynchronizeHint(CMidiObject* object, LONG position) : CMidiHint(MIDI_HINT_SYNCHRONIZE), m_object(object), m_position(position) {}
    CMidiObject* GetObject() const { return m_object; }
    LONG GetPosition() const { return m_position; }

private:
    CMidiObject* m_object;
    LONG m_position;
};

class CMidiTrackRemoveHint : public CMidiHint {
public:
    CMidiTrackRemoveHint(int code, CMidiTrack* track, LONG id) : CMidiHint(code), m_track(track), m_id(id) {}
    CMidiTrack* GetTrack() const { return m_track; }
    LONG GetTrackId() const { return m_id; }

private:
    CMidiTrack* m_track;
    LONG m_id;
};

class CMidiTrackInsertHint : public CMidiHint {
public:
    explicit CMidiTrackInsertHint(CMidiTrack* track) : CMidiHint(MIDI_HINT_TRACK_INSERTED), m_track(track) {}
    CMidiTrack* GetTrack() const { return m_track; }

private:
    CMidiTrack* m_track;
};

class CMidiPartRemoveHint : public CMidiHint {
public:
    CMidiPartRemoveHint(int code, CMidiPart* part, LONG id) : CMidiHint(code), m_part(part), m_id(id) {}
    CMidiPart* GetPart() const { return m_part; }
    LONG GetPartId() const { return m_id; }

private:
    CMidiPart* m_part;
    LONG m_id;
};

class CMidiPartInsertHint : public CMidiHint {
public:
    explicit CMidiPartInsertHint(CMidiPart* part) : CMidiHint(MIDI_HINT_PART_INSERTED), m_part(part) {}
    CMidiPart* GetPart() const { return m_part; }

private:
    CMidiPart* m_part;
};

// What the song needs of its document; the application's document implements it.
class IMidiDocument {
public:
    virtual ~IMidiDocument() = default;
    // Broadcasts an update code (with its hint, or none) to the document's MIDI views and console.
    virtual void UpdateMidiViews(int code, const CMidiHint* hint) = 0;
    virtual COperationTransaction* GetTransaction() = 0;
    // The document's object-id counter.
    virtual DWORD* GetIdCounter() = 0;
    // Broadcasts an update code (with its hint, or none) to every view of the document, the score
    // views among them.
    virtual void UpdateAllViewsWithHint(int /*code*/, const CMidiHint* /*hint*/) {}
    // Refreshes the playback console and the mini console with a code.
    virtual void RefreshConsoles(int /*code*/) {}
    // The song's recorder ended a take: the document post-processes the recorded tracks.
    virtual void OnRecordingEnded() {}
    // A per-track MIDI view of the document is armed as the recording target.
    virtual bool HasRecordingView() const { return false; }
};
