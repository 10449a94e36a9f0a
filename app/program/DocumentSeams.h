// What the document reaches of the dialogs, engines and views that are not part of this program
// yet: the new-score dialog, the score-structure build, the MIDI transcription, the drum pattern
// fill, the playback console and the palette manager. The default object answers "absent": the
// document then takes the defaults (File New makes a score from the first system template without
// a dialog) and skips the step. Tests install scripted stand-ins.
#pragma once

#include "platform/core/Types.h"

class CDrumData;
class CInstrumentTemplateList;
class CMidi;
class CMidiTrack;
class CKantorel4Doc;
class CMidiMeasure;
class CNewScoreSettings;
class CPageFormat;
class CPageFormatList;
class CScore;
class CView;

class IDocumentSeams {
public:
    virtual ~IDocumentSeams() = default;

    // The new-score dialog: false when it does not exist yet.
    virtual bool HasNewScoreDialog() const { return false; }
    // Runs it on the three values; false for Cancel.
    virtual bool RunNewScoreDialog(CPageFormatList&, CNewScoreSettings&, CPageFormat&) { return false; }
    // The score-structure editor's build step into the new, empty score (mode 0x2000).
    virtual bool BuildScoreFromStructure(CKantorel4Doc&, CScore&) { return false; }
    // The MIDI-to-score builder from the prepared conversion (mode 0x2).
    virtual bool BuildScoreFromConversion(CKantorel4Doc&, CScore&) { return false; }
    // Fills a measure of a drum-pattern document from the drum data.
    virtual void FillDrumMeasure(CMidiMeasure&, const CDrumData&) {}

    // The playback console: shows it for the document's song; its view when it shows this
    // document's song (else null); refreshes it and the mini console with a code; destroys it
    // when it shows this document's song.
    virtual void ShowPlaybackConsole(CKantorel4Doc&) {}
    virtual CView* GetConsoleView(CKantorel4Doc&) { return nullptr; }
    virtual void UpdateConsoles(CKantorel4Doc&, int /*code*/) {}
    virtual void DestroyConsoleOf(CKantorel4Doc&) {}

    // The instrument templates dialog on a copy of the score's voice table; true for OK.
    virtual bool HasInstrumentTemplatesDialog() const { return false; }
    virtual bool EditVoices(CInstrumentTemplateList&) { return false; }
    // The play range dialog: measures first..last (from 1) and the loop option; true for OK.
    virtual bool HasPlayRangeDialog() const { return false; }
    virtual bool ChoosePlayRange(CMidi&, int& /*first*/, int& /*last*/, bool& /*loop*/) { return false; }
    // The MIDI view chooser preset to a kind: the chosen kind and track; true for OK.
    virtual bool HasMidiViewChooser() const { return false; }
    virtual bool ChooseMidiView(CKantorel4Doc&, int& /*kind*/, CMidiTrack*& /*track*/) { return false; }

    // The palette manager: the tool mode in a group, and the saved bar positions.
    virtual void SetToolMode(DWORD /*group*/, DWORD /*mode*/) {}
    virtual void RestorePaletteBars() {}
};
