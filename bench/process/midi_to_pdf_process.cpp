// Opens a MIDI file as a score and prints its pages to a PDF file, as the program does for a user
// who opens the file, converts it with the MIDI-to-score dialog's defaults and prints the score
// to the PDF printer; then frees everything and exits. bench/midi_to_pdf_compare.py times the
// whole process against another program. Each step's time (milliseconds, steady clock, then in
// brackets the process's CPU time) goes to stderr on one line:
//   start      the application's settings schema (as the program builds it at start)
//   read       CMidiFileReader::ReadFile into the song of a document with an instrument list
//   transcribe quantising and arranging with the default options, the transcription and the new
//              document's two recalculations
//   song       the new document's song built from the score, and its texts measured
//   layout     the print job's recalculation and the layout of every page at the printer's
//              resolution
//   print      every page drawn on the PDF printer's DC, and the file written
//   free       the score, the songs and the documents freed
//
// Usage: bench_midi_to_pdf_process FILE.mid OUT.pdf [transcribe | save SCORE.qsn]    exit status 0
// when the PDF was written; with "transcribe" it stops after that step (frees everything, writes no
// PDF), so that a profiler sees the transcription alone; with "save" it also stores the transcribed
// score (untimed, after the transcription), for the program to print (midi_to_pdf_compare.py).
#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "bench/BenchMidiDocument.h"
#include "midi/convert/MidiFileReader.h"
#include "midi/convert/MidiToScore.h"
#include "midi/convert/MidiToScoreOptions.h"
#include "midi/convert/ScoreToMidi.h"
#include "midi/convert/VoiceAssignment.h"
#include "midi/model/chunks/MidiChunk.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/Fonts.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Printing.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScorePrinting.h"
#include "res/font/VelkanFont.h"
#include "score/model/Score.h"
#include "score/model/ScoreModelDocument.h"
#include "score/model/ScoreObjectFinder.h"
#include "score/stream/QsnStream.h"
#include "tools/progress/ProgressWorker.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

double CpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Each step's wall time, and in brackets its CPU time (the figure to trust on a busy machine).
struct StepTimes {
    Clock::time_point last = Clock::now();
    double lastCpu = CpuMilliseconds();
    std::string line;
    void Step(const char* name)
    {
        const Clock::time_point now = Clock::now();
        const double cpu = CpuMilliseconds();
        char text[96];
        std::snprintf(text, sizeof text, "%s%s %.1f (%.1f)", line.empty() ? "" : ", ", name,
                      std::chrono::duration<double, std::milli>(now - last).count(), cpu - lastCpu);
        line += text;
        last = now;
        lastCpu = cpu;
    }
};

// Prints every page of the score to the PDF printer's file out; false when a step fails.
bool PrintToPdf(CScore& score, IPropertiesOwner& documentSettings, const char* out, StepTimes& times)
{
    const HDC hdc = CreateDC(nullptr, AfxGetPdfPrinterName(), out, nullptr);
    CDC* dc = hdc ? CDC::FromHandle(hdc) : nullptr;
    if (!dc) {
        std::fprintf(stderr, "no PDF printer\n");
        return false;
    }
    DOCINFO info;
    info.lpszDocName = "score";
    bool ok = dc->StartDoc(&info) > 0;
    if (ok) {
        score.Recalc(nullptr);
        std::unique_ptr<CScoreDrawer> drawer = LayoutScoreForPrinter(score, *dc, &documentSettings);
        times.Step("layout");
        for (int page = 0; ok && page < score.GetPageCount(); ++page) {
            ok = dc->StartPage() > 0;
            ok = ok && PrintScorePage(score, *drawer, *dc, page, &documentSettings);
            ok = dc->EndPage() > 0 && ok;
        }
        if (ok)
            ok = dc->EndDoc() > 0;
        else
            dc->AbortDoc();
    }
    DeleteDC(hdc);
    times.Step("print");
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE.mid OUT.pdf\n", argv[0]);
        return 2;
    }
    StepTimes times;
    AddFontFolder(KANTOREL_FONT_DIR);
    IPropertiesOwner app;
    BuildApplicationPreferencesSchema(app, CAppCatalogueEnvironment{});
    SetApplicationProperties(&app);
    times.Step("start");

    // Nothing shows, so long work runs inline, as in the program's headless print.
    CQuietLoadScope quiet;
    RegisterMidiChunkKinds();
    auto midiDoc = std::make_unique<CBenchMidiDocument>();
    {
        CMidiFileReader reader{CString(argv[1])};
        if (!reader.ReadFile(midiDoc->song)) {
            std::fprintf(stderr, "%s: %s (byte %zu)\n", argv[1], reader.GetErrorText().GetString(), reader.GetPosition());
            return 1;
        }
    }
    times.Step("read");

    // The conversion command with the dialog's defaults, then the new document's creation.
    CMidi& song = midiDoc->song;
    const CMidiToScoreOptions options = DefaultMidiToScoreOptions(song);
    QuantizeSongForScore(song, options);
    ArrangeTracksForNotation(song, options.byChannel);
    SetVoiceLimit(options.maxVoices);
    SetMeasuresPerSystem(options.measuresPerSystem);
    auto documentSettings = std::make_unique<IPropertiesOwner>();
    BuildDocumentPropertySchema(*documentSettings, {});
    auto scoreDoc = std::make_unique<CScoreModelDocumentData>();
    scoreDoc->SetDocProperties(documentSettings.get());
    auto score = std::make_unique<CScore>();
    scoreDoc->SetScore(score.get(), GetScoreModelFinder());
    score->SetDocument(scoreDoc.get());
    {
        CMidiToScoreJob job(&song);
        if (!job.Run(*score)) {
            std::fprintf(stderr, "%s: the transcription failed\n", argv[1]);
            return 1;
        }
    }
    score->Recalc(nullptr);
    score->Recalc(nullptr);
    times.Step("transcribe");
    if (argc > 3 && std::string(argv[3]) == "transcribe") {
        score.reset();
        scoreDoc.reset();
        midiDoc.reset();
        documentSettings.reset();
        times.Step("free");
        SetApplicationProperties(nullptr);
        std::fprintf(stderr, "%s\n", times.line.c_str());
        return 0;
    }
    if (argc > 4 && std::string(argv[3]) == "save") {
        CQsnWriteStream writer{CString(argv[4])};
        writer.StreamToFile();
        score->Save(writer, false);
        if (writer.GetFailedTag() != 0 || !writer.WriteFile()) {
            std::fprintf(stderr, "%s: the score could not be saved\n", argv[4]);
            return 1;
        }
        // The save is not one of the steps: the next step starts after it.
        times.last = Clock::now();
        times.lastCpu = CpuMilliseconds();
    }

    // The new document's own song mirrors the score.
    auto scoreSong = std::make_unique<CBenchMidiDocument>();
    scoreSong->song.SetConversion(&CScoreMidiConversion::Instance());
    scoreSong->song.AttachScore(score.get());
    score->MeasureTextsOnFirstView();
    times.Step("song");

    const bool printed = PrintToPdf(*score, *documentSettings, argv[2], times);

    // In the document's order: the score, its song, then the converted song.
    score.reset();
    scoreDoc.reset();
    scoreSong.reset();
    midiDoc.reset();
    documentSettings.reset();
    times.Step("free");
    SetApplicationProperties(nullptr);
    std::fprintf(stderr, "%s\n", times.line.c_str());
    return printed ? 0 : 1;
}
