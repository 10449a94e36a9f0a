// What the document reaches of the dialogs, engines and views that are not part of this program
// yet: the new-score dialog, the score-structure build, the MIDI transcription, the drum pattern
// fill, the take's quantiser and re-notation, the palette manager and the score view's
// page editing. The default object answers "absent": the document then takes the defaults (File
// New makes a score from the first system template without a dialog) and skips the step; the
// commands behind an absent seam are disabled. Tests install scripted stand-ins.
#pragma once

#include "midi/convert/MidiToScoreOptions.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

#include <vector>

class CDrumData;
class CInstrumentTemplateList;
class CMidi;
class CMidiTrack;
class CKantorel4Doc;
class CMidiMeasure;
class CNewScoreSettings;
class COperationTransaction;
class CPageFormat;
class CPageFormatList;
class CScore;
class CSystemTypeLayout;
class CView;

class IDocumentSeams {
public:
    virtual ~IDocumentSeams() = default;

    // The new-score dialog: false when it does not exist yet.
    virtual bool HasNewScoreDialog() const { return false; }
    // Runs it on the three values; false for Cancel.
    virtual bool RunNewScoreDialog(CPageFormatList&, CNewScoreSettings&, CPageFormat&) { return false; }
    // Runs it on the three values and hands back the staff layout too (the custom type's layout is
    // the one typed in); by default RunNewScoreDialog with the layout of the chosen type's template.
    virtual bool RunNewScoreDialogWithLayout(CPageFormatList& formats, CNewScoreSettings& settings, CPageFormat& format,
                                             CSystemTypeLayout& layout);
    // The score-structure editor's build step into the new, empty score (mode 0x2000).
    virtual bool BuildScoreFromStructure(CKantorel4Doc&, CScore&) { return false; }
    // The MIDI-to-score builder from the prepared conversion (mode 0x2).
    virtual bool BuildScoreFromConversion(CKantorel4Doc&, CScore&) { return false; }
    // Fills a measure of a drum-pattern document from the drum data.
    virtual void FillDrumMeasure(CMidiMeasure&, const CDrumData&) {}

    // Conversion of a song into a new score. The dialog fills the options (true for OK); the
    // transcription is there when HasMidiToScore answers true: ArrangeTracksForNotation prepares the
    // song's tracks, BeginMidiToScore makes the pending job (voice limit and measures per system
    // stored), BuildScoreFromConversion runs it for the new document (RunMidiToScore on the song and
    // the new score) and EndMidiToScore discards the job.
    virtual bool HasMidiToScoreDialog() const { return false; }
    virtual bool RunMidiToScoreDialog(CKantorel4Doc&, CMidiToScoreOptions&) { return false; }
    virtual bool HasMidiToScore() const { return false; }
    virtual void ArrangeTracksForNotation(CMidi&, bool /*byChannel*/) {}
    virtual void BeginMidiToScore(CMidi&, const CMidiToScoreOptions&) {}
    virtual void EndMidiToScore() {}

    // The instrument templates dialog on a copy of the score's voice table; true for OK.
    virtual bool HasInstrumentTemplatesDialog() const { return false; }
    virtual bool EditVoices(CInstrumentTemplateList&) { return false; }
    // The play range dialog: measures first..last (from 1) and the loop option; true for OK.
    virtual bool HasPlayRangeDialog() const { return false; }
    virtual bool ChoosePlayRange(CMidi&, int& /*first*/, int& /*last*/, bool& /*loop*/) { return false; }

    // The jukebox plays its list (the transport and the recorder leave the player to it meanwhile).
    virtual bool IsJukeboxPlaying() const;
    // The MIDI views' shuttle mode (the main window's command 32924 turns it off).
    virtual bool IsViewShuttleOn() const { return false; }
    // The VST player is the active output.
    virtual bool IsVstPlayerActive() const { return false; }
    // The metronome dialog (modal, no parent).
    virtual bool HasMetronomeDialog() const { return false; }
    virtual void RunMetronomeDialog() {}
    // The quantiser on one track (rounding 0 shorten, 1 lengthen, 2 justify), and the
    // re-notation of a track's measures into the score it is linked to.
    virtual void QuantizeTrack(COperationTransaction&, CMidiTrack&, int /*rounding*/, int /*tolerance*/, int /*startGrid*/,
                               int /*durationGrid*/) {}
    virtual void RenotateTrack(CKantorel4Doc&, CMidiTrack&) {}
    // The new-track dialog: the chosen track, the second track when split is chosen (offered only
    // with the flag), and the split key; true for OK.
    virtual bool HasNewTrackDialog() const { return false; }
    virtual bool ChooseRecordTracks(CKantorel4Doc&, bool /*offerSplit*/, CMidiTrack*& /*first*/,
                                    CMidiTrack*& /*second*/, int& /*splitKey*/) { return false; }
    // The tempo dialog on the score's default tempo; true for OK.
    virtual bool HasTempoDialog() const { return false; }
    virtual bool ChooseTempo(int& /*beatUnit*/, int& /*dots*/, int& /*bpm*/) { return false; }
    // The song's playback styles (kind 20 swing, 21 randomizer with two amounts): the song's
    // own style list and its styles by default.
    virtual bool HasPlaybackStyles() const { return true; }
    virtual bool HasStyle(CMidi& song, int kind) const;
    virtual void AddStyle(CMidi& song, int kind, int amount1, int amount2);
    virtual void RemoveStyle(CMidi& song, int kind);
    virtual void SetRandomizerAmounts(CMidi& song, int startTime, int velocity);

    // The palette manager: the tool mode in a group, and the saved bar positions.
    virtual void SetToolMode(DWORD /*group*/, DWORD /*mode*/) {}
    virtual void RestorePaletteBars() {}

    // Score views: a view of scanned pages, and the page layout editing in the print preview
    // (modeless); the second answers false when the view cannot run it.
    virtual bool IsScannedPageView(CView&) const { return false; }
    virtual bool EditPagesInPreview(CView&) { return false; }
};
