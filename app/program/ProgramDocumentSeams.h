// The document's seams as this program has them: the parts that exist (the MIDI transcription, the
// song's player and the playback window) answer for real; everything else keeps the "absent"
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
    // Code 13 refreshes the main frame's mini console from the active document's song (the
    // playback console comes later).
    void UpdateConsoles(CKantorel4Doc& doc, int code) override;
    bool HasMidiToScore() const override { return true; }
    void ArrangeTracksForNotation(CMidi& song, bool byChannel) override;
    void BeginMidiToScore(CMidi& song, const CMidiToScoreOptions& options) override;
    void EndMidiToScore() override;
    // The song's player through the playback window. Recording comes with the recorder: until
    // then nothing records.
    bool HasPlayer() const override { return true; }
    bool IsPlayerBusy() const override;
    bool IsPlaying(CMidi& song) const override;
    bool IsRecording(CMidi& song) const override;
    bool StartPlayback(CMidi& song) override;
    void PausePlayback(CMidi& song) override;
    bool IsPaused(CMidi& song) const override;
    void SeekPlayer(CMidi& song, int tick) override;
    bool IsPlayerInShuttle(CMidi& song) const override;
    int GetPlayerPosition(CMidi& song) const override;
    void EndPlayerShuttle(CMidi& song) override;
    void StopPlayback(CMidi& song) override;
    // The application's palette manager takes the tool mode.
    void SetToolMode(DWORD group, DWORD mode) override;
    // The score view runs the page setup over its print preview, accepting "Center on Page".
    bool EditPagesInPreview(CView& view) override;

private:
    std::unique_ptr<CMidiToScoreJob> m_job;
};
