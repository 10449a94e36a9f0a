/*
 * Carries out the copy, cut, delete, paste, scale and snap commands on the marked events of a MIDI
 * part or of one track. Each public command first checks that its part belongs to a song, then
 * hands the work to the clipboard, the instrument list or the quantizer. Changing commands run
 * between Begin and End of one transaction taken from a Recorder, and where the part or track is
 * linked to a score, the notation is brought up to date before End so that one undo covers both.
 * The views are refreshed last, after End or Cancel. The dialogs come from an interface pointer
 * that must be set beforehand, or the commands that need a dialog change nothing.
 */
#include "midi/views/MidiEditCommands.h"

#include "midi/convert/MidiQuantizer.h"
#include "midi/convert/MidiRenotation.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiEventClipboard.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/views/MidiViewDocument.h"
#include "score/model/Part.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>
#include <memory>

namespace {

// Not owned: nothing here deletes it, so whoever sets it must keep the object alive or set null
// again.
IMidiEditDialogs* g_dialogs = nullptr;

CMidi* SongOf(const CMidiPart* part) { return part ? part->GetSong() : nullptr; }

// Null passes through this and SongOf, so a single test of the song also covers a null track, a
// null part and a track outside a part.
CMidiPart* PartOf(const CMidiTrack* track) { return track ? track->GetPart() : nullptr; }

// Compares pointers, not contents; -1 means the track is not in this part.
int TrackIndexIn(const CMidiPart& part, const CMidiTrack* track)
{
    for (int t = 0; t < part.GetTrackCount(); ++t)
        if (part.GetTrack(t) == track)
            return t;
    return -1;
}

// The song's recorder for the views' own actions; a song without a document gets one that
// changes directly.
struct Recorder {
    // Must live as long as the command uses the transaction: when the song supplies none, the
    // pointer refers to the object held in own and dies with it.
    explicit Recorder(CMidi& song)
    {
        transaction = song.GetTransaction();
        if (!transaction) {
            own = std::make_unique<COperationTransaction>(nullptr, nullptr, song.GetIdCounter());
            transaction = own.get();
        }
    }
    COperationTransaction* transaction = nullptr;
    std::unique_ptr<COperationTransaction> own;
};

void Repaginate(CMidiPart& part)
{
    if (CPart* score = part.GetScorePart()) {
        score->Repaginate();
        score->Repaginate();
    }
}

void RefreshViews(IMidiViewDocument* doc)
{
    if (doc)
        doc->DeliverHintToAllViews(nullptr, 0, nullptr);
}

// Re-notates what the clipboard's last step touched into a score-linked part.
void RenotateTouched(bool scoreLinked, CMidiPart& part, COperationTransaction& transaction)
{
    // The list belongs to the shared clipboard and describes its last step, so this has to run
    // after that step and before another one.
    const auto& touched = GetMidiEventClipboard().GetTouchedMeasures();
    if (!scoreLinked || touched.empty())
        return;
    UpdateScoreFromMidiMeasures(touched, transaction);
    Repaginate(part);
}

// One clipboard step inside one action: the step's own action nests in it, so the
// re-notation lands in the same undo entry.
template <typename Step>
bool RunClipboardAction(IMidiViewDocument* doc, CMidiPart& part, bool scoreLinked, UINT label, Step step)
{
    // The song is dereferenced without a test, so callers must have checked SongOf(part) first.
    CMidi* song = SongOf(&part);
    Recorder recorder(*song);
    COperationTransaction& transaction = *recorder.transaction;
    transaction.Begin(label);
    // The step runs while the outer action is open. If it reports false, that action is cancelled
    // and the score is left alone, but the views are still refreshed.
    const bool ok = step();
    if (!ok) {
        transaction.Cancel();
        RefreshViews(doc);
        return false;
    }
    RenotateTouched(scoreLinked, part, transaction);
    transaction.End();
    RefreshViews(doc);
    return true;
}

bool PartScoreLinked(const CMidiPart& part) { return part.GetScorePart() != nullptr; }

// Track commands test the track's own staff, not the part's score: a track without a staff is not
// re-notated even if its part has a score part.
bool TrackScoreLinked(const CMidiTrack& track) { return track.GetScoreStaff() != nullptr; }

// Counts notes only, while HasMarkedEvents accepts an event of any kind; a track with just a
// marked controller gives false here and true there.
bool HasMarkedNotes(const CMidiTrack& track)
{
    for (int m = 0; m < track.GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track.GetMeasureByIndex(m);
        for (int i = 0; i < measure->GetEventCount(); ++i)
            if (measure->GetEvent(i)->IsMarked() && dynamic_cast<const CMidiNote*>(measure->GetEvent(i)))
                return true;
    }
    return false;
}

// A null track means the whole part. A dismissed dialog and unchanged values both return true
// without opening an action, so false is left for a scaling that failed or a song without an
// instrument list.
bool ScaleMarked(IMidiViewDocument* doc, CMidiPart& part, CMidiTrack* track, CWnd* owner)
{
    int velocity = 100;
    int duration = 100;
    if (!g_dialogs || !g_dialogs->RunVelocityDuration(velocity, duration, owner))
        return true;
    if (velocity == 100 && duration == 100)
        return true;
    CMidi* song = SongOf(&part);
    CMidiInstrumentList* instruments = song->GetInstrumentList();
    Recorder recorder(*song);
    COperationTransaction& transaction = *recorder.transaction;
    transaction.Begin(MIDI_LABEL_VELOCITY_DURATION);
    // The dialog's percentages become factors: 150 gives 1.5. The divisor must stay a
    // floating-point number, as 150 / 100 in integers would give 1.
    const bool ok = instruments && instruments->ScaleMarkedVelocitiesAndDurations(transaction, &part, track, velocity / 100.0, duration / 100.0);
    if (ok) {
        if (track && TrackScoreLinked(*track)) {
            UpdateScoreFromMidiTrack(*track, transaction);
            Repaginate(part);
        } else if (!track && PartScoreLinked(part)) {
            UpdateScoreFromMidiPart(part, transaction);
            Repaginate(part);
        }
        transaction.End();
    } else {
        transaction.Cancel();
    }
    RefreshViews(doc);
    return ok;
}

// As in ScaleMarked, a null track means the whole part. The caller checks that there are marked
// notes, since an action is opened here in any case.
void SnapMarked(IMidiViewDocument* doc, CMidiPart& part, CMidiTrack* track)
{
    CMidi* song = SongOf(&part);
    // Keeps the grid at 1 or more, whatever the song holds.
    const int grid = std::max(1, song->GetSnapGrid());
    Recorder recorder(*song);
    COperationTransaction& transaction = *recorder.transaction;
    transaction.Begin(MIDI_LABEL_SNAP_NOTES);
    CMidiQuantizer quantizer;
    quantizer.m_rounding = CMidiQuantizer::RoundUp;
    // A third of the grid in whole numbers: a grid of 120 gives 40. A grid of 2 would give 0,
    // which is raised to 1.
    quantizer.m_tolerance = std::max(1, grid / 3);
    quantizer.m_interpretTuplets = false;
    quantizer.m_onlyMarked = true;
    // The quantizer gets the open transaction, so its changes and the re-notation below belong to
    // the same action.
    quantizer.m_transaction = &transaction;
    if (track) {
        quantizer.QuantizeTrack(track, grid, grid);
        if (TrackScoreLinked(*track)) {
            UpdateScoreFromMidiTrack(*track, transaction);
            Repaginate(part);
        }
    } else {
        quantizer.QuantizePart(&part, grid, grid);
        if (PartScoreLinked(part)) {
            UpdateScoreFromMidiPart(part, transaction);
            Repaginate(part);
        }
    }
    transaction.End();
    RefreshViews(doc);
}

}  // namespace

void SetMidiEditDialogs(IMidiEditDialogs* dialogs) { g_dialogs = dialogs; }

IMidiEditDialogs* GetMidiEditDialogs() { return g_dialogs; }

// NEW_TRACK has no mode of its own and falls to PASTE_ADD; the callers pass the wish for a new
// track to Paste as a separate argument.
int MidiPasteModeForChoice(int choice)
{
    switch (choice) {
    case IMidiEditDialogs::REPLACE:
        return CMidiEventClipboard::PASTE_REPLACE;
    case IMidiEditDialogs::MOVE_TO_MAKE_ROOM:
        return CMidiEventClipboard::PASTE_MAKE_ROOM;
    default:
        return CMidiEventClipboard::PASTE_ADD;
    }
}

// Part family ------------------------------------------------------------------------------------

bool CopyMarkedPart(CMidiPart* part)
{
    if (!SongOf(part))
        return false;
    part->CommitAll(true);
    return GetMidiEventClipboard().CopyPart(part);
}

bool CutMarkedPart(IMidiViewDocument* doc, CMidiPart* part)
{
    if (!SongOf(part))
        return false;
    return RunClipboardAction(doc, *part, PartScoreLinked(*part), CMidiEventClipboard::kLabelCut, [part] {
        part->CommitAll(true);
        return GetMidiEventClipboard().CutPart(part);
    });
}

bool DeleteMarkedPart(IMidiViewDocument* doc, CMidiPart* part)
{
    if (!SongOf(part))
        return false;
    // Deleting shares the cut label, so both appear under the same name in the undo list; the
    // difference lies in the clipboard call.
    return RunClipboardAction(doc, *part, PartScoreLinked(*part), CMidiEventClipboard::kLabelCut, [part] {
        part->CommitAll(true);
        return GetMidiEventClipboard().DeletePart(part);
    });
}

bool PasteIntoPart(IMidiViewDocument* doc, CMidiPart* part, int start)
{
    if (!SongOf(part))
        return false;
    return RunClipboardAction(doc, *part, PartScoreLinked(*part), CMidiEventClipboard::kLabelPaste, [part, start] {
        CMidiEventClipboard& clipboard = GetMidiEventClipboard();
        // Pastes once, beginning at the track index the clipboard remembers from its source; a
        // negative start becomes 0.
        return clipboard.Paste(part, 1, std::max(0, start), clipboard.GetSourceTrackIndex(), CMidiEventClipboard::PASTE_ADD, false, false);
    });
}

bool PasteSpecialIntoPart(IMidiViewDocument* doc, CMidiPart* part, int start, int presetRow, CWnd* owner)
{
    if (!SongOf(part))
        return false;
    IMidiEditDialogs::PasteSettings settings;
    settings.start = std::max(0, start);
    const int count = part->GetTrackCount();
    // Brings the preset into the part's range: with 4 tracks, row 6 becomes 3 and row -1 becomes
    // 0. A part without tracks gets -1, which the paste below raises to 0.
    settings.track = count > 0 ? std::clamp(presetRow, 0, count - 1) : -1;
    settings.allToOneTrack = false;
    settings.trackChoice = true;
    // Leaving the dialog counts as handled, so it returns true and no undo entry is made.
    if (!g_dialogs || !g_dialogs->RunPasteSpecial(*part, settings, owner))
        return true;
    return RunClipboardAction(doc, *part, PartScoreLinked(*part), CMidiEventClipboard::kLabelPaste, [part, settings] {
        return GetMidiEventClipboard().Paste(part, settings.repetitions, std::max(0, settings.start), std::max(0, settings.track),
                                             MidiPasteModeForChoice(settings.choice), settings.allToOneTrack,
                                             settings.choice == IMidiEditDialogs::NEW_TRACK);
    });
}

bool ChangeVelocityDurationPart(IMidiViewDocument* doc, CMidiPart* part, CWnd* owner)
{
    if (!SongOf(part))
        return false;
    // The result of the scaling is dropped; false from this function means only that there was no
    // song to work on.
    ScaleMarked(doc, *part, nullptr, owner);
    return true;
}

void SnapPart(IMidiViewDocument* doc, CMidiPart* part)
{
    if (!SongOf(part) || !HasMarkedEvents(part))
        return;
    // One track with a marked note is enough: the whole part is snapped in one action, and the
    // return keeps later tracks from starting it again.
    for (int t = 0; t < part->GetTrackCount(); ++t)
        if (HasMarkedNotes(*part->GetTrack(t))) {
            SnapMarked(doc, *part, nullptr);
            return;
        }
}

// Track family -----------------------------------------------------------------------------------

bool CopyMarkedTrack(CMidiTrack* track)
{
    if (!SongOf(PartOf(track)))
        return false;
    track->CommitAll(true);
    return GetMidiEventClipboard().CopyTrack(track);
}

bool CutMarkedTrack(IMidiViewDocument* doc, CMidiTrack* track)
{
    CMidiPart* part = PartOf(track);
    if (!SongOf(part))
        return false;
    return RunClipboardAction(doc, *part, TrackScoreLinked(*track), CMidiEventClipboard::kLabelCut, [track] {
        track->CommitAll(true);
        return GetMidiEventClipboard().CutTrack(track);
    });
}

bool DeleteMarkedTrack(IMidiViewDocument* doc, CMidiTrack* track)
{
    CMidiPart* part = PartOf(track);
    if (!SongOf(part))
        return false;
    return RunClipboardAction(doc, *part, TrackScoreLinked(*track), CMidiEventClipboard::kLabelCut, [track] {
        track->CommitAll(true);
        return GetMidiEventClipboard().DeleteTrack(track);
    });
}

bool PasteIntoTrack(IMidiViewDocument* doc, CMidiTrack* track, int start)
{
    CMidiPart* part = PartOf(track);
    if (!SongOf(part))
        return false;
    // Found before the action opens and captured by value, so the step pastes into this track's
    // position.
    const int index = TrackIndexIn(*part, track);
    return RunClipboardAction(doc, *part, TrackScoreLinked(*track), CMidiEventClipboard::kLabelPaste, [part, index, start] {
        return GetMidiEventClipboard().Paste(part, 1, std::max(0, start), index, CMidiEventClipboard::PASTE_ADD, true, false);
    });
}

bool PasteSpecialIntoTrack(IMidiViewDocument* doc, CMidiTrack* track, int start, CWnd* owner)
{
    CMidiPart* part = PartOf(track);
    if (!SongOf(part))
        return false;
    const int index = TrackIndexIn(*part, track);
    IMidiEditDialogs::PasteSettings settings;
    settings.start = std::max(0, start);
    settings.track = index;
    // These two settings set the track dialog apart from the part's: everything goes to one track,
    // and the choice of track is switched off.
    settings.allToOneTrack = true;
    settings.trackChoice = false;
    if (!g_dialogs || !g_dialogs->RunPasteSpecial(*part, settings, owner))
        return true;
    // The roll always pastes into its own track, whatever the dialog's list shows.
    return RunClipboardAction(doc, *part, TrackScoreLinked(*track), CMidiEventClipboard::kLabelPaste, [part, settings, index] {
        return GetMidiEventClipboard().Paste(part, settings.repetitions, std::max(0, settings.start), index,
                                             MidiPasteModeForChoice(settings.choice), true,
                                             settings.choice == IMidiEditDialogs::NEW_TRACK);
    });
}

bool ChangeVelocityDurationTrack(IMidiViewDocument* doc, CMidiTrack* track, CWnd* owner)
{
    CMidiPart* part = PartOf(track);
    if (!SongOf(part))
        return false;
    ScaleMarked(doc, *part, track, owner);
    return true;
}

void SnapTrack(IMidiViewDocument* doc, CMidiTrack* track)
{
    CMidiPart* part = PartOf(track);
    // Marked events other than notes are not enough to start a snap, so no empty action is
    // recorded for them.
    if (!SongOf(part) || !HasMarkedNotes(*track))
        return;
    SnapMarked(doc, *part, track);
}

// Stops at the first marked event of any kind; a null track counts as having none.
bool HasMarkedEvents(const CMidiTrack* track)
{
    if (!track)
        return false;
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track->GetMeasureByIndex(m);
        for (int i = 0; i < measure->GetEventCount(); ++i)
            if (measure->GetEvent(i)->IsMarked())
                return true;
    }
    return false;
}

bool HasMarkedEvents(const CMidiPart* part)
{
    if (!part)
        return false;
    for (int t = 0; t < part->GetTrackCount(); ++t)
        if (HasMarkedEvents(part->GetTrack(t)))
            return true;
    return false;
}
