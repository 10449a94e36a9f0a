// The document's seams as this program has them: the parts that exist (the MIDI transcription, the
// palette manager and the page editing) answer for real; everything else keeps the "absent"
// answers of the base.
#pragma once

#include "app/program/DocumentSeams.h"

#include <memory>

class CMidiToScoreJob;

class CProgramDocumentSeams : public IDocumentSeams {
public:
    CProgramDocumentSeams();
    ~CProgramDocumentSeams() override;

    bool BuildScoreFromConversion(CKantorel4Doc& doc, CScore& score) override;
    // The score structure command's build into the new document (mode 0x2000).
    bool BuildScoreFromStructure(CKantorel4Doc& doc, CScore& score) override;
    // File New asks for the new score's settings in the new-score dialog.
    bool HasNewScoreDialog() const override { return true; }
    bool RunNewScoreDialogWithLayout(CPageFormatList& formats, CNewScoreSettings& settings, CPageFormat& format,
                                     CSystemTypeLayout& layout) override;
    bool HasMidiToScore() const override { return true; }
    void ArrangeTracksForNotation(CMidi& song, bool byChannel) override;
    void BeginMidiToScore(CMidi& song, const CMidiToScoreOptions& options) override;
    void EndMidiToScore() override;
    // A take: quantised under the transaction, and re-notated into its staff.
    void QuantizeTrack(COperationTransaction& transaction, CMidiTrack& track, int rounding, int tolerance, int startGrid,
                       int durationGrid) override;
    void RenotateTrack(CKantorel4Doc& doc, CMidiTrack& track) override;
    // The application's palette manager takes the tool mode.
    void SetToolMode(DWORD group, DWORD mode) override;
    // The score view runs the page setup over its print preview, accepting "Center on Page".
    bool EditPagesInPreview(CView& view) override;
    // The instrument templates dialog over the main window on a copy of the score's list.
    bool HasInstrumentTemplatesDialog() const override { return true; }
    bool EditVoices(CInstrumentTemplateList& table) override;
    // The tempo dialog over the main window; true on OK with the chosen unit, dots and tempo.
    bool HasTempoDialog() const override { return true; }
    bool ChooseTempo(int& beatUnit, int& dots, int& bpm) override;
    // The play range dialog and the MIDI-to-score options dialog over the main window.
    bool HasPlayRangeDialog() const override { return true; }
    bool ChoosePlayRange(CMidi& song, int& first, int& last, bool& loop) override;
    bool HasMidiToScoreDialog() const override { return true; }
    bool RunMidiToScoreDialog(CKantorel4Doc& doc, CMidiToScoreOptions& options) override;
    // The metronome dialog, modal without a parent; its OK stores the settings itself.
    bool HasMetronomeDialog() const override { return true; }
    void RunMetronomeDialog() override;
    // The record track dialog over the main window: the chosen track, the right-hand track when
    // the two hands are on (else none) and the split key; true for OK.
    bool HasNewTrackDialog() const override { return true; }
    bool ChooseRecordTracks(CKantorel4Doc& doc, bool offerSplit, CMidiTrack*& first, CMidiTrack*& second, int& splitKey) override;

private:
    std::unique_ptr<CMidiToScoreJob> m_job;
};
