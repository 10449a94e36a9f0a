/*
 * Keeps notes in step with their end events. An end event sits in a measure's list and points back
 * at its owner, which holds a plain pointer to it. After a change to played time, UpdateEndEvent
 * decides whether an end should exist and PlaceEndEvent then moves it. A note may be split into
 * pieces, tied to others and listed in groups; pieces share one end on the last of them, while
 * ties do not affect ends. Both sides of a link have to change together. The remaining code turns
 * notes into MIDI bytes and keys into pitch names.
 */
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiByteBuffer.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "score/elements/Chunk.h"

#include <algorithm>

// A song holds notes and their note-offs by the hundred thousand; these sizes keep a large song
// within a few pool chunks.
static_assert(sizeof(CMidiNote) <= 96, "a note's rarely set members belong in its link block");
static_assert(sizeof(CMidiDurationEndEvent) <= 64, "a note-off holds its owner only");

namespace {
// A count of living guards and not a flag, so that guards can nest: with two alive it is 2, and
// destroying the inner one leaves 1, which still holds end events back.
int g_quietEnds = 0;
}  // namespace

// While a guard lives, UpdateEndEvent returns at once for plain duration events and for notes. The
// destructor catches nothing up, so whoever held the guard has to update the ends of the events
// changed meanwhile.
CMidiEndEventGuard::CMidiEndEventGuard() { ++g_quietEnds; }
CMidiEndEventGuard::~CMidiEndEventGuard() { --g_quietEnds; }
bool CMidiEndEventGuard::IsActive() { return g_quietEnds > 0; }

// Duration events ---------------------------------------------------------------------------------

CMidiDurationEvent::~CMidiDurationEvent()
{
    // The end event lives in the measure's list; it forgets its owner.
    if (m_end) m_end->m_owner = nullptr;
}

// Moves an existing end to start plus length: a start of 240 with a length of 480 puts it at 720.
// It neither makes nor deletes an end; that is settled earlier in UpdateEndEvent.
void CMidiDurationEvent::PlaceEndEvent()
{
    if (!m_end) return;
    m_end->CMidiTrackEvent::SetPlayedPosition(GetPlayedPosition() + m_playedLength);
    m_end->CMidiTrackEvent::SetNotatedPosition(GetNotatedPosition() + m_notatedLength);
    // The end is put into the list again only when it shares this event's measure; otherwise its
    // positions change but its place in the list does not.
    if (GetMeasure() && m_end->GetMeasure() == GetMeasure()) GetMeasure()->InsertEvent(m_end, this);
}

void CMidiDurationEvent::SetPlayedLength(int length)
{
    if (length == m_playedLength) return;
    m_playedLength = length;
    // Existence comes before place: a length going from 480 to -1 drops the end here, so
    // PlaceEndEvent finds nothing to move, and going back to 480 creates one that it can place.
    UpdateEndEvent();
    PlaceEndEvent();
}

void CMidiDurationEvent::SetNotatedLength(int length)
{
    m_notatedLength = length;
    // Just the notated position follows. The end keeps its place in the measure's list, since
    // PlaceEndEvent is called for played changes and not here.
    if (m_end) m_end->CMidiTrackEvent::SetNotatedPosition(GetNotatedPosition() + length);
}

void CMidiDurationEvent::SetLengths(int played, int notated)
{
    SetPlayedLength(played);
    SetNotatedLength(notated);
}

bool CMidiDurationEvent::SetPlayedPosition(int position)
{
    if (position == GetPlayedPosition()) return false;
    // The class name is needed: the bare name would call this override again and recurse.
    CMidiTrackEvent::SetPlayedPosition(position);
    UpdateEndEvent();
    PlaceEndEvent();
    return true;
}

bool CMidiDurationEvent::SetNotatedPosition(int position)
{
    if (position == GetNotatedPosition()) return false;
    CMidiTrackEvent::SetNotatedPosition(position);
    if (m_end) m_end->CMidiTrackEvent::SetNotatedPosition(position + m_notatedLength);
    return true;
}

// Sets both values before the end is looked at, so it is placed once and never at a mix of new
// start and old length. There is no early return for equal values, so this also refreshes an end
// that has gone out of place.
void CMidiDurationEvent::SetPlayedPositionAndLength(int position, int length)
{
    CMidiTrackEvent::SetPlayedPosition(position);
    m_playedLength = length;
    UpdateEndEvent();
    PlaceEndEvent();
}

// Attaches an end made by CreateEndEvent or freed by TakeEndEvent, replacing a different one held
// so far. Passing null just removes the present end.
void CMidiDurationEvent::SetEndEvent(std::unique_ptr<CMidiDurationEndEvent> end)
{
    if (m_end && m_end != end.get()) DeleteEndEvent();
    if (!end) return;
    // Returning here destroys the passed end along with its unique_ptr.
    if (!GetMeasure()) return;  // a detached event has no end event
    CMidiDurationEndEvent* raw = end.get();
    raw->m_owner = this;
    m_end = raw;
    raw->CMidiTrackEvent::SetPlayedPosition(GetPlayedPosition() + m_playedLength);
    raw->CMidiTrackEvent::SetNotatedPosition(GetNotatedPosition() + m_notatedLength);
    if (!raw->GetMeasure()) {
        // Added right behind this event, where PlaceEndEvent would move it.
        GetMeasure()->AddEventBehind(std::move(end), this);
        // The measure's list owns the end from here on; m_end stays a plain pointer to it.
        return;
    }
    (void)end.release();  // already in a list
    // The list already owns this end, so the unique_ptr had to let go of it first or it would be
    // deleted twice.
    PlaceEndEvent();
}

// Makes an end that knows its owner, but m_end is not set until SetEndEvent accepts it. Without a
// song the id is 0; without a measure there is no end at all.
std::unique_ptr<CMidiDurationEndEvent> CMidiDurationEvent::CreateEndEvent() const
{
    CMidi* song = GetMidi();
    if (!GetMeasure()) return nullptr;
    return std::make_unique<CMidiDurationEndEvent>(song ? song->NewObjectId() : 0, const_cast<CMidiDurationEvent*>(this), m_endStatus);
}

// Unhooks the end and hands its ownership to the caller, who may drop it, as DeleteEndEvent does,
// or pass it to another event.
std::unique_ptr<CMidiDurationEndEvent> CMidiDurationEvent::TakeEndEvent()
{
    CMidiDurationEndEvent* end = m_end;
    if (!end) return nullptr;
    // Both pointers are cleared before detaching, so neither side can reach the other while the
    // list is being changed.
    m_end = nullptr;
    end->m_owner = nullptr;
    std::unique_ptr<CMidiTrackEvent> taken = end->DetachFromMeasure();
    if (!taken) return nullptr;  // not in a list: whoever holds it keeps it
    return std::unique_ptr<CMidiDurationEndEvent>(static_cast<CMidiDurationEndEvent*>(taken.release()));
}

void CMidiDurationEvent::DeleteEndEvent() { TakeEndEvent(); }

// The rule for plain duration events: in a measure, a length of 0 or more has an end and a
// negative one has none. Notes follow their own version, which looks at the whole chain of pieces.
void CMidiDurationEvent::UpdateEndEvent()
{
    if (CMidiEndEventGuard::IsActive()) return;
    if (!GetMeasure()) {
        DeleteEndEvent();
        return;
    }
    if (m_playedLength < 0) DeleteEndEvent();
    else if (!m_end) SetEndEvent(CreateEndEvent());
}

// End events ---------------------------------------------------------------------------------------

CMidiDurationEndEvent::CMidiDurationEndEvent(LONG id, CMidiDurationEvent* owner, int status) : CMidiTrackEvent(id, status), m_owner(owner)
{
    if (owner) {
        CMidiTrackEvent::SetPlayedPosition(owner->GetPlayedPosition() + owner->GetPlayedLength());
        CMidiTrackEvent::SetNotatedPosition(owner->GetNotatedPosition() + owner->GetNotatedLength());
    }
}

CMidiDurationEndEvent::~CMidiDurationEndEvent()
{
    // The owner may hold a different end, or none if this one was never attached, so its pointer
    // is cleared only when it really points here.
    if (m_owner && m_owner->m_end == this) m_owner->m_end = nullptr;
}

// The owner builds the message. Negating the index tells it that the end is meant: 1 becomes -1,
// which selects the note-off status and the off velocity.
DWORD CMidiDurationEndEvent::GetShortMessage(int index) const { return m_owner ? m_owner->GetShortMessage(-index) : 0; }

int CMidiDurationEndEvent::GetMessageCount() const { return m_owner ? m_owner->GetMessageCount() : 0; }

// Without an owner nothing is written, yet the result is true, so an ownerless end does not stop
// the writing as a full buffer would.
bool CMidiDurationEndEvent::WriteBytes(CMidiByteBuffer& buffer, int mode) const { return m_owner ? m_owner->WriteEndBytes(buffer, mode) : true; }

// Notes --------------------------------------------------------------------------------------------

CMidiNote::CMidiNote(LONG id, int status) : CMidiDurationEvent(id, status, MIDI_NOTE_OFF) {}

// The other three velocities start from m_velocity, so it has to be declared ahead of them:
// members are initialised in the order of declaration, not in the order written here.
CMidiNote::CMidiNote(LONG id, int key, int velocity, int tick, int length)
    : CMidiDurationEvent(id, MIDI_NOTE_ON, MIDI_NOTE_OFF), m_key(Clamp7(key)), m_velocity(Clamp7(velocity)), m_notatedVelocity(m_velocity),
      m_offVelocity(m_velocity), m_notatedOffVelocity(m_velocity)
{
    CMidiTrackEvent::SetPlayedPosition(tick);
    CMidiTrackEvent::SetNotatedPosition(tick);
    SetLengthsQuietly(length, length);
}

// Takes over key, velocities, voice, positions and played length under a new id. Groups, ties,
// pieces and the instrument are not copied.
CMidiNote::CMidiNote(LONG id, const CMidiNote& source)
    : CMidiDurationEvent(id, source.GetStatus(), source.GetEndStatus()), m_key(source.m_key), m_velocity(source.m_velocity),
      m_notatedVelocity(source.m_notatedVelocity), m_offVelocity(source.m_offVelocity), m_notatedOffVelocity(source.m_notatedOffVelocity),
      m_voice(source.m_voice)
{
    CMidiTrackEvent::SetPlayedPosition(source.GetPlayedPosition());
    CMidiTrackEvent::SetNotatedPosition(source.GetNotatedPosition());
    SetLengthsQuietly(source.GetPlayedLength(), 0);
}

CMidiNote::~CMidiNote()
{
    if (m_links) {
        // The groups forget the note.
        while (!m_links->groups.empty()) LeaveGroup(m_links->groups.back());
        // Cut out of the piece chain: the new last piece of a cut chain gets the end event, unless
        // its track is going away with it (an end event made only to be deleted).
        CMidiNote* prev = m_links->prevPiece;
        CMidiNote* next = m_links->nextPiece;
        // The neighbours were read beforehand because this clears them. Once the chain is cut,
        // prev is the last piece of its own chain, and UpdateEndEvent can give it an end.
        UnlinkPieces();
        const auto staying = [](const CMidiNote* piece) { return !piece->GetTrack() || !piece->GetTrack()->IsGoingAway(); };
        if (prev && staying(prev)) prev->UpdateEndEvent();
        if (next && staying(next)) next->UpdateEndEvent();
        if (m_links->prevTied) m_links->prevTied->m_links->nextTied = nullptr;
        if (m_links->nextTied) m_links->nextTied->m_links->prevTied = nullptr;
        delete m_links;
        m_links = nullptr;
    }
    // The base destructor uncounts the instrument use; the note use is this class's.
    if (GetInstrument()) GetInstrument()->RemoveNoteUse();
    // The base destructor would merely make the end forget its owner, leaving it behind in the
    // measure's list, so it is removed here.
    DeleteEndEvent();
}

void CMidiNote::UnlinkPieces()
{
    if (!m_links) return;
    // A linked note has its block: each side of a link is set together.
    if (m_links->prevPiece) m_links->prevPiece->m_links->nextPiece = nullptr;
    if (m_links->nextPiece) m_links->nextPiece->m_links->prevPiece = nullptr;
    m_links->prevPiece = m_links->nextPiece = nullptr;
}

// The clone keeps the id of the original, unlike the copying constructor, which is given a new
// one.
std::unique_ptr<CMidiNote> CMidiNote::Clone() const
{
    auto copy = std::make_unique<CMidiNote>(GetId(), GetStatus());
    copy->CopyNoteData(*this);
    return copy;
}

// Overwrites this note with the values of another. Its ties are cut on both sides, while its
// continuation links and groups stay as they are.
void CMidiNote::CopyNoteData(const CMidiNote& source)
{
    m_key = Clamp7(source.m_key);
    m_velocity = Clamp7(source.m_velocity);
    m_notatedVelocity = Clamp7(source.m_notatedVelocity);
    m_offVelocity = Clamp7(source.m_offVelocity);
    m_notatedOffVelocity = Clamp7(source.m_notatedOffVelocity);
    CMidiTrackEvent::SetPlayedPosition(source.GetPlayedPosition());
    CMidiTrackEvent::SetNotatedPosition(source.GetNotatedPosition());
    SetLengthsQuietly(source.GetPlayedLength(), GetNotatedLength());
    m_voice = source.m_voice;
    SetPreviousTied(nullptr);
    SetTiedNote(nullptr);
    SetPieceInstrument(source.GetInstrument());
}

namespace {
// Visits the note itself, then the pieces before it going backwards, then those after it. Tied
// notes are not visited. The callback must leave the piece links alone, since the walk reads them
// after each call.
template <class F>
void ForEachPiece(CMidiNote* note, bool allPieces, F f)
{
    f(note);
    if (!allPieces) return;
    for (CMidiNote* p = note->GetPreviousPiece(); p; p = p->GetPreviousPiece()) f(p);
    for (CMidiNote* p = note->GetContinuation(); p; p = p->GetContinuation()) f(p);
}
}  // namespace

void CMidiNote::SetVelocity(int velocity, bool allPieces)
{
    ForEachPiece(this, allPieces, [&](CMidiNote* n) { n->m_velocity = Clamp7(velocity); });
}
void CMidiNote::SetNotatedVelocity(int velocity, bool allPieces)
{
    ForEachPiece(this, allPieces, [&](CMidiNote* n) { n->m_notatedVelocity = Clamp7(velocity); });
}
void CMidiNote::SetOffVelocity(int velocity, bool allPieces)
{
    ForEachPiece(this, allPieces, [&](CMidiNote* n) { n->m_offVelocity = Clamp7(velocity); });
}
void CMidiNote::SetNotatedOffVelocity(int velocity, bool allPieces)
{
    ForEachPiece(this, allPieces, [&](CMidiNote* n) { n->m_notatedOffVelocity = Clamp7(velocity); });
}
void CMidiNote::SetVelocities(int played, int notated, bool allPieces)
{
    SetVelocity(played, allPieces);
    SetNotatedVelocity(notated, allPieces);
}
void CMidiNote::SetOffVelocities(int played, int notated, bool allPieces)
{
    SetOffVelocity(played, allPieces);
    SetNotatedOffVelocity(notated, allPieces);
}

// A linked score element decides the voice; m_voice counts only when there is none.
int CMidiNote::GetVoice() const
{
    if (const auto* chunk = dynamic_cast<const CChunk*>(GetNoteChunk())) return chunk->GetVoice();
    return m_voice;
}

void CMidiNote::LinkToScoreNote(CScoreSyncObject* chunk)
{
    SetScoreObject(chunk);
    // The voice is also stored in the note, so it is still there once the score element is
    // unlinked. A null chunk leaves the stored voice alone.
    if (const auto* element = dynamic_cast<const CChunk*>(chunk)) SetVoice(element->GetVoice());
}

// Links two pieces without touching end events. Former partners on both sides are released first:
// if A leads to B and X leads to C, linking A to C clears B's previous piece and X's next one.
void CMidiNote::LinkContinuationQuietly(CMidiNote* piece)
{
    CMidiNote* next = GetContinuation();
    if (next == piece) return;
    if (next) next->SetLink(&CLinks::prevPiece, nullptr);
    if (CMidiNote* before = piece ? piece->GetPreviousPiece() : nullptr) before->SetLink(&CLinks::nextPiece, nullptr);
    SetLink(&CLinks::nextPiece, piece);
    if (piece) piece->SetLink(&CLinks::prevPiece, this);
}

void CMidiNote::SetContinuation(CMidiNote* piece)
{
    CMidiNote* former = GetContinuation();
    LinkContinuationQuietly(piece);
    // The former continuation now heads its own chain and is updated first. Then this note either
    // gets an end, if it became the last piece, or gives its end up to the new last piece.
    if (former && former != piece) former->UpdateEndEvent();
    UpdateEndEvent();
    if (piece) piece->UpdateEndEvent();
}

// Runs through SetContinuation of the earlier piece, so links and end events are handled in one
// place whichever side the call comes from.
void CMidiNote::SetPreviousPiece(CMidiNote* piece)
{
    if (piece) piece->SetContinuation(this);
    else if (CMidiNote* prev = GetPreviousPiece()) prev->SetContinuation(nullptr);
}

// Same two-sided relinking as for pieces, but no end is updated: tied notes are separate notes,
// and each chain of pieces keeps its own end.
void CMidiNote::SetTiedNote(CMidiNote* note)
{
    CMidiNote* next = GetTiedNote();
    if (next == note) return;
    if (next) next->SetLink(&CLinks::prevTied, nullptr);
    if (CMidiNote* before = note ? note->GetPreviousTied() : nullptr) before->SetLink(&CLinks::nextTied, nullptr);
    SetLink(&CLinks::nextTied, note);
    if (note) note->SetLink(&CLinks::prevTied, this);
}

void CMidiNote::SetPreviousTied(CMidiNote* note)
{
    if (note) note->SetTiedNote(this);
    else if (CMidiNote* prev = GetPreviousTied()) prev->SetTiedNote(nullptr);
}

CMidiNote* CMidiNote::GetFirstPiece() const
{
    const CMidiNote* n = this;
    while (CMidiNote* prev = n->GetPreviousPiece()) n = prev;
    return const_cast<CMidiNote*>(n);
}

// Goes back through pieces and, where a chain of pieces begins, on through the tie to the note
// before. The links must not form a ring, or the walk would not stop.
CMidiNote* CMidiNote::GetChainHead() const
{
    const CMidiNote* n = this;
    while (CMidiNote* prev = n->GetPreviousPiece() ? n->GetPreviousPiece() : n->GetPreviousTied()) n = prev;
    return const_cast<CMidiNote*>(n);
}

bool CMidiNote::IsShownInTimeMode(int mode) const
{
    const bool notated = mode == 1;
    if (notated && GetNoteGroup())
        return false;
    // A hidden score note is not written, so it has no notated place.
    if (const auto* chunk = dynamic_cast<const CChunk*>(GetNoteChunk()); notated && chunk && chunk->IsHidden())
        return false;
    const int length = notated ? GetNotatedLength() : GetPlayedLength();
    const int position = notated ? GetNotatedPosition() : GetPlayedPosition();
    const CMidiMeasure* measure = GetMeasure();
    // An event of length 0 or less is hidden when it starts at or behind the end of its measure:
    // in a measure of 1920 ticks, position 1920 is hidden and 1919 is shown.
    return length > 0 || !measure || position < measure->GetLength();
}

// For a grouped note, the first note of the group stands for the others, and from there the search
// goes back to the head of its chain.
CMidiTrackEvent* CMidiNote::GetOriginalEvent()
{
    CMidiNoteGroup* group = GetNoteGroup();
    if (group && group->GetNoteCount() > 0 && group->GetNote(0) != this)
        return group->GetNote(0)->GetChainHead();
    return GetChainHead();
}

CMidiNote* CMidiNote::GetLastPiece() const
{
    const CMidiNote* n = this;
    while (CMidiNote* next = n->GetContinuation()) n = next;
    return const_cast<CMidiNote*>(n);
}

CMidiDurationEndEvent* CMidiNote::GetLastEndEvent() const { return GetLastPiece()->GetEndEvent(); }

// Adds up the pieces from the first one on, so the result is the same whichever piece is asked:
// pieces of 480 and 240 give 720. Tied notes are not included.
int CMidiNote::GetFullLength(int notated) const
{
    int sum = 0;
    for (const CMidiNote* n = GetFirstPiece(); n; n = n->GetContinuation()) sum += notated == 1 ? n->GetNotatedLength() : n->GetPlayedLength();
    return sum;
}

// The instrument spreads over pieces and ties in both directions. The song applies the changes
// once at the end, not after every piece.
void CMidiNote::SetNoteInstrument(CMidiInstrument* instrument)
{
    SetPieceInstrument(instrument);
    const auto before = [](const CMidiNote* n) { return n->GetPreviousPiece() ? n->GetPreviousPiece() : n->GetPreviousTied(); };
    const auto after = [](const CMidiNote* n) { return n->GetContinuation() ? n->GetContinuation() : n->GetTiedNote(); };
    for (CMidiNote* n = before(this); n; n = before(n)) n->SetPieceInstrument(instrument);
    for (CMidiNote* n = after(this); n; n = after(n)) n->SetPieceInstrument(instrument);
    if (CMidi* song = GetMidi()) song->ApplyInstrumentChanges();
}

// Can be called on any piece of a chain and works towards one end on the last piece. An end found
// on an earlier piece is moved on or deleted; a missing one is created on the last.
void CMidiNote::UpdateEndEvent()
{
    if (CMidiEndEventGuard::IsActive()) return;
    if (!GetMeasure()) {
        DeleteEndEvent();
        return;
    }
    CMidiNote* last = GetLastPiece();
    bool needed = true;
    // A note made from the score whose pieces add up to 0 or less gets no end; without a score
    // note, a length of 0 still has one.
    if (GetNoteChunk() && GetFullLength(0) <= 0) needed = false;
    if (last->GetPlayedLength() < 0) needed = false;  // a negative length has no end
    const bool isLast = needed && last == this;
    if (GetEndEvent() && !isLast) {
        if (last->GetEndEvent() || !needed || !last->GetMeasure()) {
            DeleteEndEvent();
        } else {
            // Taking the end first also removes it from this piece's measure. SetEndEvent then
            // finds it in no list and adds it to the measure of the last piece.
            std::unique_ptr<CMidiDurationEndEvent> end = TakeEndEvent();
            last->SetEndEvent(std::move(end));
        }
        return;
    }
    if (needed && !last->GetEndEvent() && last->GetMeasure()) last->SetEndEvent(last->CreateEndEvent());
}

DWORD CMidiNote::GetStatusWord(int index) const
{
    const DWORD word = CMidiEvent::GetStatusWord();
    if (index > 0) return word;
    // Clearing bit 0x10 and setting 0x80 turns note-on into note-off and keeps the channel: 0x93
    // becomes 0x83.
    return (word & ~0x10u) | 0x80u;
}

DWORD CMidiNote::GetShortMessage(int index) const
{
    const int velocity = index >= 0 ? m_velocity : m_offVelocity;
    // Packs status, key and velocity from the lowest byte up: status 0x90, key 60 and velocity 100
    // give 0x643C90. The key goes out untransposed here, unlike in WriteBytes.
    return GetStatusWord(index) | (static_cast<DWORD>(m_key & 0x7F) << 8) | (static_cast<DWORD>(velocity & 0x7F) << 16);
}

namespace {
// The instrument's transposition is added on writing only; m_key itself stays as it is.
BYTE TransposedKey(const CMidiNote& note)
{
    const int transposition = note.GetInstrument() ? note.GetInstrument()->GetTransposition() : 0;
    return static_cast<BYTE>(CMidiNote::Clamp7(note.GetKey() + transposition));
}
}  // namespace

bool CMidiNote::WriteBytes(CMidiByteBuffer& buffer, int mode) const
{
    const BYTE bytes[3] = {static_cast<BYTE>(GetStatusWord(1) & 0xFF), TransposedKey(*this),
                           static_cast<BYTE>(mode == 1 ? m_notatedVelocity : m_velocity)};
    for (BYTE b : bytes)
        if (!buffer.PutByte(b)) return false;
    return true;
}

bool CMidiNote::WriteEndBytes(CMidiByteBuffer& buffer, int mode) const
{
    const BYTE bytes[3] = {static_cast<BYTE>(GetStatusWord(0) & 0xFF), TransposedKey(*this),
                           static_cast<BYTE>(mode == 1 ? m_notatedOffVelocity : m_offVelocity)};
    for (BYTE b : bytes)
        if (!buffer.PutByte(b)) return false;
    return true;
}

bool CMidiNote::ReadBytes(CMidiByteBuffer& buffer)
{
    // Both data bytes must be there before either is read, so a short buffer is left untouched.
    if (buffer.GetRemaining() < 2) return false;
    BYTE key = 0;
    BYTE velocity = 0;
    buffer.ReadByte(key);
    buffer.ReadByte(velocity);
    m_key = std::min<int>(key, 127);
    const int v = std::min<int>(velocity, 127);
    // In MIDI a note-on with velocity 0 means note-off, so the status changes, and 64 stands in as
    // the usual velocity when none is given.
    if (v == 0) {
        SetStatus(MIDI_NOTE_OFF);
        m_velocity = m_notatedVelocity = 64;
    } else {
        m_velocity = m_notatedVelocity = v;
    }
    return true;
}

CString CMidiNote::GetDescription() const { return FormatPitchName(m_key); }

// Pitch names --------------------------------------------------------------------------------------

int ClampMidiValue(int value) { return std::clamp(value, 0, 127); }

// Splits a key into octave, white-key step and sharp. Key 61 gives octave 5, step 0 and a sharp,
// which FormatPitchName writes as C#-5.
void SplitMidiKey(int key, int& octave, int& step, bool& sharp)
{
    key = ClampMidiValue(key);
    octave = key / 12;
    int p = key % 12;
    // There is no black key between E and F. Skipping one number there makes even numbers white
    // and odd ones black: F goes from 5 to 6, step 3, and F sharp from 6 to 7, step 3 with a
    // sharp.
    if (p > 4) ++p;
    sharp = (p % 2) != 0;
    step = p / 2;
}

CString FormatPitchClassName(int key)
{
    int octave = 0, step = 0;
    bool sharp = false;
    SplitMidiKey(key, octave, step, sharp);
    CString text;
    text.Format("%c%s", "CDEFGAB"[step], sharp ? "#" : "");
    return text;
}

CString FormatPitchName(int key)
{
    int octave = 0, step = 0;
    bool sharp = false;
    SplitMidiKey(key, octave, step, sharp);
    CString text;
    text.Format("%c%s-%d", "CDEFGAB"[step], sharp ? "#" : "", octave);
    return text;
}

// Note groups -------------------------------------------------------------------------------------

const CCompactList<CMidiNoteGroup*>& CMidiNote::GetGroups() const
{
    // The result is a reference, so notes without a link block share one lasting empty list.
    static const CCompactList<CMidiNoteGroup*> none;
    return m_links ? m_links->groups : none;
}

bool CMidiNote::ListsGroup(const CMidiNoteGroup* group) const
{
    const CCompactList<CMidiNoteGroup*>& groups = GetGroups();
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

void CMidiNote::JoinGroup(CMidiNoteGroup* group)
{
    if (!group || ListsGroup(group)) return;
    // The note lists the group before the group adds the note, so a call back into JoinGroup would
    // find it listed and stop.
    Links().groups.push_back(group);
    group->AddNote(this);
}

void CMidiNote::LeaveGroup(CMidiNoteGroup* group)
{
    if (!m_links) return;
    CCompactList<CMidiNoteGroup*>& groups = m_links->groups;
    const auto it = std::find(groups.begin(), groups.end(), group);
    if (it == groups.end()) return;
    // Erased before the group is told, for the same reason. It also lets the destructor's loop
    // over the groups come to an end.
    groups.erase(it);
    group->RemoveNote(this);
}

bool CMidiNote::IsGroupEffective(const CMidiNoteGroup* group) const { return IsNoteGroupEffective(GetGroups(), group); }
