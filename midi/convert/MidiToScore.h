// MIDI-to-score transcription: a quantised, arranged song becomes the parts of a new score. Each
// MIDI part gives a part, each MIDI system a bar with its time signature, each note track a staff
// with instrument, clefs and transposition, each MIDI measure a score measure (NotesToScore), and
// the song's tempo events tempo marks. The score is built without undo history.
#pragma once

#include "midi/convert/NotesToScore.h"

class CMidi;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CPart;
class CProgressWorker;
class CScore;
class CStaff;
class CSystem;
class IScoreModelDocument;

// The process-wide bars-per-line choice (0 = automatic, else 1..6), stored by the command before the
// new document is made, beside the voice limit of voice assignment.
void SetMeasuresPerSystem(int measures);
int GetMeasuresPerSystem();

// The pending conversion, one at a time. Creating it registers it and prepares the spelling
// tables; destroying it clears the registration.
class CMidiToScoreJob {
public:
    explicit CMidiToScoreJob(CMidi* song);
    ~CMidiToScoreJob();
    CMidiToScoreJob(const CMidiToScoreJob&) = delete;
    CMidiToScoreJob& operator=(const CMidiToScoreJob&) = delete;

    static CMidiToScoreJob* GetPending();
    CMidi* GetSong() const { return m_song; }
    // Transcribes the song into the score (of the new document); true when every part was written.
    bool Run(CScore& score);

private:
    CMidi* m_song;
};

// Empties title and composer and runs the transcription in a progress worker ("MIDI to Score
// converting."); true when every part was transcribed. A song whose part needs more staves than a
// score part holds is refused with a message, and nothing is written.
bool RunMidiToScore(CMidi& song, CScore& score);
// The same with a worker the caller made (the worker's callback is not used); false without a
// message and without writing for a song over the staff limit.
bool TranscribeSong(CProgressWorker& worker, CMidi& song, CScore& score);

// The tracks of the part that become staves: every track but the first-slot (conductor) track and
// master tracks that holds a channel event. A track of only meta or system-exclusive events (a
// name, texts, tempi) makes no staff.
int CountStaffTracks(const CMidiPart& midiPart);
// The most staves one part of the song needs.
int StavesNeeded(const CMidi& song);

// When the song is not arranged yet: every part's first-slot track hands its events to note tracks
// (one per channel in use with byChannel, else one new track), and the song counts as arranged.
void ArrangeTracksForNotation(CMidi& song, bool byChannel);

// The steps, exposed for tests. Each answers null when the worker was cancelled.
CPart* TranscribePart(CMidiPart& midiPart, CPart& part, COperationTransaction& transaction, CProgressWorker& worker);
void SetSystemMeterAndTempo(CMidiSystem& midiSystem, CSystem& bar, COperationTransaction& transaction);
CStaff* TranscribeTrack(CMidiTrack& track, CStaff& staff, COperationTransaction& transaction, CProgressWorker& worker);
