/*
 * Turns a MIDI song into the parts, bars, staves and measures of a score. Control runs from the
 * job through RunMidiToScore into a progress worker, whose callback calls TranscribeSong, then
 * TranscribePart per part and TranscribeTrack per staff track. Within a part the bars come first,
 * then the staves with their notes, then the tempo marks, because each step looks up what the one
 * before has made. A null from a lower step travels up and ends the run with false, and what was
 * written by then stays in the score. The bars-per-line choice and the pending job are
 * process-wide variables.
 */
#include "midi/convert/MidiToScore.h"

#include "score/model/BarTimesDeferral.h"

#include "midi/convert/VoiceAssignment.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/model/KeySpeller.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/model/VoiceInstrument.h"
#include "tools/progress/ProgressWorker.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <bitset>

namespace {

int g_measuresPerSystem = 3;
// Borrowed pointer: the job registers itself here and is owned by whoever made it.
CMidiToScoreJob* g_pendingJob = nullptr;

constexpr int kClefTreble = CLEF_TREBLE;
constexpr int kClefBass = CLEF_BASS;
constexpr int kClefPercussion = CLEF_PERCUSSION;

// Carries both objects through the worker's untyped data pointer. It lives on the stack of
// RunMidiToScore, so it is valid no longer than that call.
struct tagSongAndScore {
    CMidi* song;
    CScore* score;
};

int32_t TranscribeSongCallback(CProgressWorker* worker, void* data)
{
    auto* both = static_cast<tagSongAndScore*>(data);
    return TranscribeSong(*worker, *both->song, *both->score) ? 1 : 0;
}

// The instrument of the track: that of its first channel event.
CMidiInstrument* TrackInstrument(const CMidiTrack& track)
{
    // Measures are searched in order and a null measure is stepped over by the inner loop's
    // condition.
    for (int m = 0; m < track.GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track.GetMeasureByIndex(m);
        for (int i = 0; measure && i < measure->GetEventCount(); ++i)
            if (CMidiInstrument* instrument = measure->GetEvent(i)->GetInstrument()) return instrument;
    }
    // With null, TranscribeTrack leaves the staff's name and instrument alone and uses
    // transposition 0.
    return nullptr;
}

// The measure's start clef becomes the kind: its own clef at position 0 changes, else one is put there.
void ChangeStartClef(CMeasure& measure, COperationTransaction& transaction, int kind)
{
    CClefChunk* clef = measure.GetStartClef();
    // The start clef may be one the measure does not hold itself. Changing that one would alter
    // the place it belongs to, so the measure first gets a clef of its own.
    if (!clef || !measure.HoldsChunk(clef)) clef = InsertClefChunk(&transaction, &measure, 0, transaction.NewObjectId());
    if (clef) clef->ChangeClef(&transaction, kind);
}

// A track gives a staff when it holds a channel event (a note, a program change, a controller...).
// A track of only its name, texts, tempi or system-exclusive data has nothing for a staff to show
// or play: it would be an empty staff, and files with hundreds of such tracks would run out of
// staves.
bool GivesStaff(const CMidiTrack& track)
{
    for (int m = 0; m < track.GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track.GetMeasureByIndex(m);
        for (int i = 0; measure && i < measure->GetEventCount(); ++i)
            if (measure->GetEvent(i)->IsChannelEvent()) return true;
    }
    return false;
}

// The track at index t of the part that becomes a staff: not the first-slot (conductor) track,
// not a master track, and one with channel events.
CMidiTrack* StaffTrack(const CMidiPart& midiPart, int t)
{
    CMidiTrack* track = midiPart.GetTrack(t);
    return track && t != 0 && !track->IsMaster() && GivesStaff(*track) ? track : nullptr;
}

// Time-signature denominator of a MIDI measure.
int Denominator(const CMidiMeasure& measure)
{
    int numerator = 4, denominator = 4, clocks = 0, thirtySeconds = 0;
    measure.GetTimeSignature(numerator, denominator, clocks, thirtySeconds);
    return denominator;
}

// Pairs the measures of the song's first track with the part's bars by index and stops at the
// shorter of the two. It runs once per part, so the marks appear in every part that gets this far.
// It needs measures whose visibility is already settled, hence its place after the tracks.
void InsertTempoMarks(CMidi& song, CPart& part, COperationTransaction& transaction)
{
    CMidiTrack* conductor = song.GetFirstTrack();
    CSystemManager* grid = part.GetGrid();
    if (!conductor || !grid || grid->GetStaffCount() == 0) return;
    for (int i = 0; i < conductor->GetMeasureCount() && i < grid->GetSystemCount(); ++i) {
        const CMidiMeasure* midiMeasure = conductor->GetMeasureByIndex(i);
        // The mark goes to the uppermost visible measure of the bar; a bar with none gets no mark.
        CMeasure* measure = grid->GetSystem(i)->GetMeasure(0);
        while (measure && !measure->IsVisible()) measure = measure->GetLowerMeasure(false);
        if (!midiMeasure || !measure) continue;
        const int denominator = Denominator(*midiMeasure);
        // Steps in one beat, chosen so that a whole, half or quarter beat is cut into 512ths of a
        // whole note. Shorter beats also get 128 steps and so a finer raster.
        const long long k = denominator == 1 ? 512 : (denominator == 2 ? 256 : 128);
        const long long beat = midiMeasure->GetBeatTicks();
        const long long length = midiMeasure->GetLength();
        // Both values are divisors below.
        if (beat <= 0 || length <= 0) continue;
        for (int e = 0; e < midiMeasure->GetEventCount(); ++e) {
            auto* tempo = dynamic_cast<CMidiTempo*>(midiMeasure->GetEvent(e));
            if (!tempo || tempo->GetKind() != MIDI_META_TEMPO) continue;
            // The position is cut down to a whole step and then given as a share of the bar, where
            // 32768 is the full bar. With a beat of 480 ticks, a bar of 1920 and an event at tick
            // 960, steps is 128 * 960 / 480 = 256 and the position is 0.25 * 2 * 32768 = 16384,
            // the middle of the bar.
            const long long steps = k * tempo->GetPlayedPosition() / beat;
            const int position = static_cast<int>(static_cast<double>(beat) / static_cast<double>(length) *
                                                  (static_cast<double>(steps) / static_cast<double>(k)) * 32768.0);
            // The mark is shown: a tempo change the reader cannot see, select or edit would still
            // change what plays.
            if (CTempoMarkChunk* mark = InsertTempoMark(&transaction, measure, position, transaction.NewObjectId()))
                mark->SetTempoMark(4, 0, tempo->GetBpm(), true);
        }
    }
}

}  // namespace

// Values outside the range are pulled to its ends: -2 becomes 0 and 9 becomes 6.
void SetMeasuresPerSystem(int measures) { g_measuresPerSystem = measures < 0 ? 0 : (measures > 6 ? 6 : measures); }
int GetMeasuresPerSystem() { return g_measuresPerSystem; }

// A job made while another is registered takes its place. The tables are prepared here so that
// they exist before Run is called.
CMidiToScoreJob::CMidiToScoreJob(CMidi* song) : m_song(song)
{
    g_pendingJob = this;
    InitConversionTables();
}

CMidiToScoreJob::~CMidiToScoreJob()
{
    // The comparison keeps an older job from clearing the registration of a newer one.
    if (g_pendingJob == this) g_pendingJob = nullptr;
}

CMidiToScoreJob* CMidiToScoreJob::GetPending() { return g_pendingJob; }

// A job with a null song answers false and leaves the score untouched.
bool CMidiToScoreJob::Run(CScore& score) { return m_song && RunMidiToScore(*m_song, score); }

// Uses the same StaffTrack test as TranscribePart, so the number checked against the limit is the
// number of staves that will be asked for. The two must keep sharing that test.
int CountStaffTracks(const CMidiPart& midiPart)
{
    int count = 0;
    for (int t = 0; t < midiPart.GetTrackCount(false); ++t)
        if (StaffTrack(midiPart, t)) ++count;
    return count;
}

// Takes the maximum over the parts and not their sum, because each MIDI part becomes a score part
// with its own staves. A song without parts needs 0.
int StavesNeeded(const CMidi& song)
{
    int most = 0;
    for (CMidiPart* midiPart = song.GetPartCount() > 0 ? song.GetPart(0) : nullptr; midiPart; midiPart = song.GetNextPart(midiPart))
        most = std::max(most, CountStaffTracks(*midiPart));
    return most;
}

bool RunMidiToScore(CMidi& song, CScore& score)
{
    // A song that needs more staves in a part than a part can hold is refused before anything
    // is written.
    if (const int needed = StavesNeeded(song); needed > CSystemManager::kMaxStaves) {
        CString text;
        // The loaded text serves as the format string, so its placeholders must take two integers
        // in this order: the staves needed, then the limit.
        text.Format(LoadStringText(IDS_MIDI_TO_SCORE_TOO_MANY_STAVES).GetString(), needed, CSystemManager::kMaxStaves);
        AfxMessageBox(text.GetString(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Emptied after the limit check, so a refused song leaves title and composer as they were.
    score.SetTitle(CString());
    score.SetComposer(CString());
    tagSongAndScore both{&song, &score};
    CProgressWorker worker(&TranscribeSongCallback, &both);
    worker.SetStatusText(IDS_MIDI_TO_SCORE_CONVERTING);
    return worker.Run() != 0;
}

bool TranscribeSong(CProgressWorker& worker, CMidi& song, CScore& score)
{
    // Checked again because a caller with its own worker comes here without passing through
    // RunMidiToScore.
    if (StavesNeeded(song) > CSystemManager::kMaxStaves) return false;
    worker.BeginStage(song.GetPartCount());
    IScoreModelDocument* document = score.GetDocument();
    // A score without a document gets a transaction with a null undo document. The id counter is
    // the score's own.
    COperationTransaction transaction(document ? document->GetUndoDocument() : nullptr, nullptr, score.GetIdCounter());
    transaction.Begin(IDS_INSERT_PART);
    int index = 0;
    bool complete = true;
    for (CMidiPart* midiPart = song.GetPartCount() > 0 ? song.GetPart(0) : nullptr; midiPart;
         midiPart = song.GetNextPart(midiPart), ++index) {
        // Part i of the song becomes part i of the score.
        CPart* part = score.InsertPart(transaction, index);
        // Leaves the loop with break and not return, so that the transaction and the progress
        // stage are still closed below. Parts finished earlier remain in the score.
        if (!part || !TranscribePart(*midiPart, *part, transaction, worker)) {
            complete = false;
            break;
        }
        // Must follow TranscribePart, which creates the bars and repaginates them. With 0 the line
        // breaks made by that repagination stand.
        if (const int n = GetMeasuresPerSystem(); n != 0 && part->GetGrid())
            part->SetSystemsPerLine(transaction, 0, part->GetGrid()->GetSystemCount() - 1, n);
        worker.Step(1);
    }
    transaction.End();
    worker.EndStage();
    return complete;
}

// Has to run before the staves are counted or transcribed: StaffTrack passes over index 0, so
// notes still lying on the first-slot track would reach no staff.
void ArrangeTracksForNotation(CMidi& song, bool byChannel)
{
    if (!song.IsArranged()) song.DistributeMasterTracks(byChannel);
}

// Gives every bar its time signature, and lets the first system of a part also set the score's
// default tempo.
void SetSystemMeterAndTempo(CMidiSystem& midiSystem, CSystem& bar, COperationTransaction& transaction)
{
    bar.ChangeTimeSignature(&transaction, midiSystem.GetNumerator(), midiSystem.GetDenominator());
    // Tempo changes further on come from InsertTempoMarks and not from the default tempo.
    if (midiSystem.GetPrev()) return;
    CMidi* song = midiSystem.GetMidi();
    CScore* score = bar.GetPart() ? bar.GetPart()->GetScore() : nullptr;
    if (!song || !score) return;
    if (auto* tempo = dynamic_cast<CMidiTempo*>(song->FindTempoEventAt(midiSystem.GetStartTick() + 1)))
        // The tempo is counted in quarters, so the beat unit is a quarter in every metre.
        score->ChangeDefaultTempo(transaction, 4, 0, tempo->GetBpm());
}

// Returns null when the part has no grid, a staff cannot be made or a track answers null. After
// BeginStage each way out must also call EndStage, or the worker's stages no longer pair up.
CPart* TranscribePart(CMidiPart& midiPart, CPart& part, COperationTransaction& transaction, CProgressWorker& worker)
{
    CSystemManager* grid = part.GetGrid();
    if (!grid) return nullptr;
    worker.BeginStage(midiPart.GetTrackCount(false));
    CSystem* bar = nullptr;
    for (int i = 0; i < midiPart.GetSystemCount(); ++i) {
        CMidiSystem* midiSystem = midiPart.GetSystemByIndex(i);
        // The grid is expected to hold its first bar already; the others are appended one by one.
        bar = i == 0 ? grid->GetSystem(0) : grid->InsertSystem(transaction, grid->GetSystemCount(), true);
        // Stopping early leaves fewer bars than MIDI systems. TranscribeTrack copes by creating
        // measures for existing bars alone and skipping the rest.
        if (!bar || !midiSystem) break;
        bar->ChangeFavSysParam(&transaction, 1, i == 0 ? 6705 : 2133);
        bar->ChangeFavSysParam(&transaction, 3, -1524);
        bar->ChangeWidth(transaction, bar->GetWidth());
        bar->ChangeFavSysParam(&transaction, 0, 304);
        SetSystemMeterAndTempo(*midiSystem, *bar, transaction);
    }
    // After the loop the variable still points to the last bar made, so this changes the end
    // barline of that one and no other.
    if (midiPart.GetSystemCount() > 0 && bar && bar->GetEndBarline()) bar->GetEndBarline()->ChangeParam(&transaction, 0, 3);

    // Counted apart from t because skipped tracks take no staff. If tracks 0 and 1 are skipped,
    // track 2 fills the existing staff 0 and track 3 gets the first inserted staff.
    int written = 0;
    for (int t = 0; t < midiPart.GetTrackCount(false); ++t) {
        if (CMidiTrack* track = StaffTrack(midiPart, t)) {
            CStaff* staff = written == 0 ? grid->GetStaff(0)
                                         : grid->InsertStaffAt(transaction, CStaff::KIND_MAIN, grid->GetStaffCount());
            if (!staff || !TranscribeTrack(*track, *staff, transaction, worker)) {
                worker.EndStage();
                return nullptr;
            }
            ++written;
        }
        // Skipped tracks step too, since the stage was opened with the full track count.
        worker.Step(1);
    }

    if (CMidi* song = midiPart.GetSong()) InsertTempoMarks(*song, part, transaction);
    // One pass over the grid, made after the last clef, key signature and tempo mark has gone in.
    grid->RelinkKeysAndClefsAndRecalcTimes();
    // The pages follow the bars as now set up, so that a fixed count of bars per line measures
    // the lines the bars really make.
    part.Repaginate();
    worker.EndStage();
    return &part;
}

// Works in passes over the track: the instrument, then clefs and missing measures, then the drum
// map and voices, and finally the notes and the ties between measures. Later passes rely on
// earlier ones, so their order matters. A staff outside a part grid gives null, as a cancelled run
// does.
CStaff* TranscribeTrack(CMidiTrack& track, CStaff& staff, COperationTransaction& transaction, CProgressWorker& worker)
{
    CPart* part = staff.GetPart();
    CSystemManager* grid = part ? part->GetGrid() : nullptr;
    if (!grid) return nullptr;
    const int staffIndex = grid->IndexOfStaff(&staff);
    worker.BeginStage(track.GetMeasureCount());

    // Subtracted from the MIDI keys to get written keys. It stays 0 unless an instrument template
    // is found.
    int transposition = 0;
    bool percussion = false;
    if (CMidiInstrument* instrument = TrackInstrument(track)) {
        CScore* score = part->GetScore();
        const int found = score ? score->GetInstrumentTemplates().FindByProgramAndName(track.GetName(), instrument->GetProgram()) : -1;
        // Channels count from 0 here, so 9 is the General MIDI percussion channel. All four voices
        // are set because a note may fall in any of them.
        if (instrument->GetChannel() == 9) {
            percussion = true;
            for (int v = 0; v < 4; ++v)
                if (IVoiceInstrument* voice = staff.GetVoiceInstrument(v)) {
                    voice->SetChannel(9);
                    voice->SetLocked(true);
                }
        }
        if (found < 0) {
            staff.ChangeNameAndAbbreviation(&transaction, track.GetName(), track.GetName());
            for (int v = 0; v < 4; ++v) staff.ChangeVoiceInstrument(&transaction, v, instrument->GetProgram());
        } else {
            staff.ChangeInstrumentTemplate(&transaction, found);
            // An index of 0 or more implies a score, so the pointer needs no test here.
            instrument->SetTransposition(score->GetInstrumentTemplates().GetAt(found)->transposition);
            transposition = instrument->GetTransposition();
        }
    }

    // Clefs by the average written key of each measure.
    std::bitset<256> used;
    // The clef in force, carried from measure to measure.
    int clef = kClefTreble;
    for (int e = 0; e < track.GetMeasureCount(); ++e) {
        CMidiMeasure* midiMeasure = track.GetMeasureByIndex(e);
        CMeasure* measure = staff.GetMeasure(e);
        // The note pass further down creates nothing, so a measure missing after this point is
        // skipped there.
        if (!measure && e < grid->GetSystemCount()) measure = grid->CreateMeasure(e, staffIndex, transaction);
        if (!midiMeasure || !measure) continue;
        LONGLONG sum = 0;
        int count = 0;
        BYTE table[256] = {};
        midiMeasure->CollectNoteStatistics(sum, count, table);
        // Gathers the keys of the whole track, which the drum map needs in one go after this loop.
        for (int k = 0; k < 256; ++k)
            if (table[k]) used.set(static_cast<size_t>(k));
        // The transposition is taken off once per note. Keys 60, 64 and 67 with transposition -2
        // give (191 + 6) / 3 = 65. A measure without notes gives 0, which the tests below treat as
        // having no say in the clef.
        const long long average = count > 0 ? (sum - static_cast<long long>(count) * transposition) / count : 0;
        if (e == 0) {
            clef = percussion ? kClefPercussion : (average >= 60 || average == 0 ? kClefTreble : kClefBass);
            ChangeStartClef(*measure, transaction, clef);
        } else if (!percussion && average > 0) {
            // Two thresholds keep the clef from flipping around one key: treble holds down to 50,
            // and bass gives way from 70. Starting in treble, averages of 55, 48, 60 and 72 give
            // treble, bass, bass, treble.
            const int threshold = clef == kClefTreble ? 50 : 70;
            const int kind = average >= threshold ? kClefTreble : kClefBass;
            if (kind != clef) {
                if (CClefChunk* change = InsertClefChunk(&transaction, measure, 1, transaction.NewObjectId()))
                    change->ChangeClef(&transaction, kind);
                clef = kind;
            }
        }
    }
    staff.PropagateClefs();

    int lines = 5;
    if (percussion) {
        // Works on a copy and hands it back through the transaction. The line count that
        // AssignKeys returns is applied to each measure in the note pass.
        CDrumMap map = staff.GetDrumMap();
        lines = map.AssignKeys(used);
        staff.ChangeDrumMap(&transaction, map);
    }

    // Must come before the note pass, where TranscribeMeasure sorts the notes by their voice.
    AssignVoicesInTrack(&track);

    // Shared by the whole track: it links MIDI notes to the elements written and collects the ties
    // for the end. Key searches may be remembered because the measures are taken in order.
    tagTranscriptionState state;
    state.rememberKeySearches = true;
    const tagPassFlags passes;
    // Each note or rest recomputes the times of its own measure, not of all the bar's staves.
    const CBarTimesByMeasure timesByMeasure;
    for (int i = 0; i < track.GetMeasureCount(); ++i) {
        CMidiMeasure* midiMeasure = track.GetMeasureByIndex(i);
        if (CMeasure* measure = staff.GetMeasure(i); measure && midiMeasure) {
            if (percussion) measure->SetLineCount(lines);
            TranscribeMeasure(*midiMeasure, *measure, transaction, passes, transposition, state);
        }
        worker.Step(1);
        // Asked after every measure, so a cancelled run stops at a measure boundary.
        if (worker.IsCancelled()) {
            worker.EndStage();
            return nullptr;
        }
    }
    // Waits until the last measure is written, since the second note of a pair lies in a later
    // measure than the first.
    TieAcrossMeasures(transaction, std::vector<tagTiePair>(state.ties), part, state);
    // TranscribeMeasure shows just the measures with notes. One such measure makes the whole staff
    // visible, while a staff without notes stays hidden.
    if (staff.HasVisibleMeasure()) staff.ShowAllMeasures(transaction);
    worker.EndStage();
    return &staff;
}
