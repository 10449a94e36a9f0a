// Scripted stand-ins for the dialogs and engines the document reaches through its seams, and the
// fixture of the document tests: an application started with them, new documents by flags.
#pragma once

#include "AppTestSupport.h"

#include "app/program/DocumentSeams.h"
#include "app/program/Kantorel4Doc.h"
#include "app/program/Views.h"
#include "app/settings/NewScoreSettings.h"
#include "app/settings/PropertyIds.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "score/model/Score.h"
#include "platform/ui/Frame.h"
#include "playback/MidiPlayer.h"
#include "playback/MidiPortManager.h"
#include "playback/MidiRecorder.h"
#include "res/strings/StringIds.h"
#include "score/model/Part.h"
#include "score/model/SystemManager.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <stdexcept>
#include <vector>

namespace doctest_support {

using apptest::AppFixture;
using apptest::ShownTexts;

inline std::vector<std::string>* g_calls = nullptr;
inline void Call(const std::string& s)
{
    if (g_calls) g_calls->push_back(s);
}

class CScriptedDocumentSeams : public IDocumentSeams {
public:
    bool dialog = false;
    bool dialogOk = true;
    bool buildOk = true;
    bool HasNewScoreDialog() const override { return dialog; }
    bool throwing = false;  // the dialog throws, as a failing step would
    bool RunNewScoreDialog(CPageFormatList&, CNewScoreSettings& settings, CPageFormat&) override
    {
        Call("dialog");
        if (throwing)
            throw std::runtime_error("dialog");
        settings.m_systemType = 1;
        return dialogOk;
    }
    bool structureViewDC = false;  // the new document's view could draw while its score was built
    bool BuildScoreFromStructure(CKantorel4Doc& doc, CScore&) override
    {
        structureViewDC = doc.GetFirstViewDC() != nullptr;
        Call("structure");
        return buildOk;
    }
    bool BuildScoreFromConversion(CKantorel4Doc&, CScore&) override
    {
        Call("conversion");
        return buildOk;
    }
    void FillDrumMeasure(CMidiMeasure&, const CDrumData&) override { Call("fill"); }
    bool voices = false, playRange = false;
    int rangeFirst = 1, rangeLast = 1;
    bool HasInstrumentTemplatesDialog() const override { return voices; }
    bool EditVoices(CInstrumentTemplateList& table) override
    {
        Call("voices");
        table.SetDrumSet(table.GetDrumSet() + 3);
        return true;
    }
    bool HasPlayRangeDialog() const override { return playRange; }
    bool ChoosePlayRange(CMidi&, int& first, int& last, bool&) override
    {
        Call("range " + std::to_string(first) + ".." + std::to_string(last));
        first = rangeFirst;
        last = rangeLast;
        return true;
    }
    void SetToolMode(DWORD group, DWORD mode) override { Call("tool " + std::to_string(group) + " " + std::to_string(mode)); }

    // The take's quantiser, the new-track dialog, the tempo dialog and the song's styles.
    bool newTrackDialog = false, newTrackOk = true, styles = false, tempo = false;
    CMidiTrack* chosenFirst = nullptr;
    CMidiTrack* chosenSecond = nullptr;
    std::set<int> styleKinds;
    void QuantizeTrack(COperationTransaction&, CMidiTrack&, int rounding, int tolerance, int start, int duration) override
    {
        Call("quantize r" + std::to_string(rounding) + " t" + std::to_string(tolerance) + " g" + std::to_string(start) +
             "/" + std::to_string(duration));
    }
    void RenotateTrack(CKantorel4Doc&, CMidiTrack&) override { Call("renotate"); }
    bool HasNewTrackDialog() const override { return newTrackDialog; }
    bool ChooseRecordTracks(CKantorel4Doc&, bool offerSplit, CMidiTrack*& first, CMidiTrack*& second, int& key) override
    {
        Call(offerSplit ? "tracks dialog with split" : "tracks dialog");
        first = chosenFirst;
        second = offerSplit ? chosenSecond : nullptr;
        key = 60;
        return newTrackOk;
    }
    bool HasTempoDialog() const override { return tempo; }
    bool ChooseTempo(int&, int&, int& bpm) override
    {
        bpm = 90;
        return true;
    }
    bool HasPlaybackStyles() const override { return styles; }
    bool HasStyle(CMidi&, int kind) const override { return styleKinds.count(kind) > 0; }
    void AddStyle(CMidi&, int kind, int a, int b) override
    {
        Call("add style " + std::to_string(kind) + " " + std::to_string(a) + " " + std::to_string(b));
        styleKinds.insert(kind);
    }
    void RemoveStyle(CMidi&, int kind) override
    {
        Call("remove style " + std::to_string(kind));
        styleKinds.erase(kind);
    }
    void SetRandomizerAmounts(CMidi&, int a, int b) override { Call("amounts " + std::to_string(a) + " " + std::to_string(b)); }

    // The conversion, the shuttle, the metronome, drum track and page editing.
    bool hasConversion = false, conversionOk = true;
    CMidiToScoreOptions conversion;
    bool viewShuttle = false, vst = false;
    bool metronome = false, pageEditing = false;
    std::set<const CView*> scanned;
    bool HasMidiToScoreDialog() const override { return hasConversion; }
    bool HasMidiToScore() const override { return hasConversion; }
    bool RunMidiToScoreDialog(CKantorel4Doc&, CMidiToScoreOptions& options) override
    {
        Call("conversion dialog grid " + std::to_string(options.startGrid));
        options = conversion;
        return conversionOk;
    }
    void ArrangeTracksForNotation(CMidi&, bool byChannel) override { Call(byChannel ? "arrange by channel" : "arrange"); }
    void BeginMidiToScore(CMidi&, const CMidiToScoreOptions& options) override
    {
        Call("begin job " + std::to_string(options.maxVoices) + " " + std::to_string(options.measuresPerSystem));
    }
    void EndMidiToScore() override { Call("end job"); }
    bool IsViewShuttleOn() const override { return viewShuttle; }
    bool IsVstPlayerActive() const override { return vst; }
    bool HasMetronomeDialog() const override { return metronome; }
    void RunMetronomeDialog() override { Call("metronome dialog"); }
    bool IsScannedPageView(CView& view) const override { return scanned.count(&view) > 0; }
    bool EditPagesInPreview(CView&) override
    {
        Call("edit pages");
        return pageEditing;
    }
};

class CScriptedProgramSeams : public IProgramSeams {
public:
    bool IsPresent(ProgramSeam seam) const override { return seam == ProgramSeam::Recovery; }
    void RunRecoveryOffer() override { Call("recovery offer"); }
};

// A standard MIDI file: format 0, one track with a note and the end of the track.
inline std::vector<unsigned char> SmallMidiFile()
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 12,
            0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
}

class AppDocument : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_calls = &calls;
        auto app = std::make_unique<CKantorel4App>();
        auto seams = std::make_unique<CScriptedDocumentSeams>();
        m_seams = seams.get();
        app->SetDocSeams(std::move(seams));
        app->SetSeams(std::make_unique<CScriptedProgramSeams>());
        ASSERT_TRUE(Start(std::move(app)));
        // The documents start without an engine: nothing plays until a test loads one.
        UnloadEngineLibrary();
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        m_engine.reset();
        g_calls = nullptr;
    }
    // Loads the stand-in engine: the transport then plays the songs through their players.
    void UseEngine() { m_engine = std::make_unique<apptest::CStandInEngine>(&calls); }
    // A MIDI input is selected: the document can record.
    static void AllowRecording() { GetMidiPortManager().SetInputMask(0x2); }
    // The recorder of the document's song (null before the first take).
    static CMidiRecorder* RecorderOf(CKantorel4Doc& doc) { return CMidiPlayer::Of(*doc.GetMidi())->GetRecorder(); }
    static CMidiPlayer* PlayerOf(CKantorel4Doc& doc) { return CMidiPlayer::Of(*doc.GetMidi()); }
    // Notes of key 60 every step ticks from 0 below end on the last track of the song's first part,
    // so that the song has something to play.
    static void PlaceNotes(CMidi& song, int step, int end)
    {
        CMidiPart* part = song.GetPart(0);
        ASSERT_TRUE(part && part->GetTrackCount() > 0);
        CMidiTrack* track = part->GetTrack(part->GetTrackCount() - 1);
        for (int tick = 0; tick < end; tick += step) {
            auto owned = std::make_unique<CMidiNote>(song.NewObjectId(), 60, 100, 0, 0);
            CMidiNote* note = owned.get();
            ASSERT_TRUE(track->PlaceEvent(std::move(owned), tick));
            track->SetNoteLength(note, step / 2);
        }
    }
    // The calls without the console refreshes the player asks for while it starts and stops.
    std::vector<std::string> CallsButConsoles() const
    {
        std::vector<std::string> kept;
        for (const std::string& c : calls)
            if (c.rfind("consoles ", 0) != 0) kept.push_back(c);
        return kept;
    }
    CKantorel4Doc* NewDocument(DWORD flags)
    {
        App().m_dwFlags = flags;
        const int before = App().CountDocuments(1);
        App().OnFileNew();
        const std::vector<CDocument*> docs = App().m_pScoreTemplate->GetDocuments();
        return App().CountDocuments(1) > before ? dynamic_cast<CKantorel4Doc*>(docs.back()) : nullptr;
    }
    std::string WriteBytes(const std::string& leaf, const std::vector<unsigned char>& bytes)
    {
        const std::string path = Path("data/" + leaf);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    bool Called(const std::string& s) const { return std::find(calls.begin(), calls.end(), s) != calls.end(); }

    std::vector<std::string> calls;
    CScriptedDocumentSeams* m_seams = nullptr;
    std::unique_ptr<apptest::CStandInEngine> m_engine;
};

// Asks the document's update handler of a command; answers whether it enabled the item.
inline bool Enabled(CKantorel4Doc& doc, UINT id)
{
    CCmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(&doc, TRUE);
    return ui.m_bEnabled != FALSE;
}

}  // namespace doctest_support
