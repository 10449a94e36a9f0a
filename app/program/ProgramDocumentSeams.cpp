#include "app/program/ProgramDocumentSeams.h"

#include "console/mididlg/MidiMetronomeDialog.h"
#include "console/mididlg/MidiNewTrackDialog.h"
#include "app/program/Kantorel4Doc.h"
#include "console/songdlg/Midi2ScoreDialog.h"
#include "console/songdlg/MidiPlayRangeDialog.h"
#include "midi/convert/MidiQuantizer.h"
#include "midi/convert/MidiRenotation.h"
#include "midi/convert/MidiToScore.h"
#include "midi/model/Midi.h"
#include "platform/ui/WinThread.h"
#include "tools/scrstrucbuild/ScoreStructure4.h"
#include "midi/convert/VoiceAssignment.h"
#include "ui/elementdlg/TempoDlg.h"
#include "ui/insttempldlg/InstrumentTemplatesDialog.h"
#include "ui/palettebar/PaletteManager.h"
#include "ui/scoredlg/NewEmfDlg.h"
#include "view/ScoreView.h"

CProgramDocumentSeams::CProgramDocumentSeams() = default;
CProgramDocumentSeams::~CProgramDocumentSeams() = default;

bool CProgramDocumentSeams::BuildScoreFromConversion(CKantorel4Doc&, CScore& score)
{
    CMidiToScoreJob* job = CMidiToScoreJob::GetPending();
    return job && job->Run(score);
}

bool CProgramDocumentSeams::RunNewScoreDialogWithLayout(CPageFormatList& formats, CNewScoreSettings& settings,
                                                        CPageFormat& format, CSystemTypeLayout& layout)
{
    CNewEmfDlg dlg(AfxGetMainWnd());
    if (dlg.DoModal() != IDOK)
        return false;
    formats = dlg.m_pageFormats;
    settings = dlg.m_settings;
    format = dlg.m_pageFormat;
    layout = dlg.m_layout;
    return true;
}

bool CProgramDocumentSeams::EditVoices(CInstrumentTemplateList& table)
{
    CInstrumentTemplatesDialog dlg(AfxGetMainWnd());
    dlg.m_templates = table;
    if (dlg.DoModal() != IDOK)
        return false;
    table = dlg.m_templates;
    return true;
}

bool CProgramDocumentSeams::BuildScoreFromStructure(CKantorel4Doc& doc, CScore&)
{
    CScoreStructure4* build = CScoreStructure4::GetCurrent();
    return build && build->Apply(&doc) != 0;
}

void CProgramDocumentSeams::ArrangeTracksForNotation(CMidi& song, bool byChannel)
{
    ::ArrangeTracksForNotation(song, byChannel);
}

void CProgramDocumentSeams::BeginMidiToScore(CMidi& song, const CMidiToScoreOptions& options)
{
    m_job.reset();   // one pending conversion at a time
    m_job = std::make_unique<CMidiToScoreJob>(&song);
    SetVoiceLimit(options.maxVoices);
    SetMeasuresPerSystem(options.measuresPerSystem);
}

void CProgramDocumentSeams::EndMidiToScore() { m_job.reset(); }

void CProgramDocumentSeams::SetToolMode(DWORD group, DWORD mode) { GetPaletteManager().SetToolMode(group, mode); }

bool CProgramDocumentSeams::EditPagesInPreview(CView& view)
{
    auto* scoreView = dynamic_cast<CKantorel4View*>(&view);
    return scoreView && scoreView->EditPagesInPreview(true);
}

bool CProgramDocumentSeams::ChooseTempo(int& beatUnit, int& dots, int& bpm)
{
    CTempoDlg dlg(AfxGetMainWnd());
    dlg.m_nNoteValue = beatUnit;
    dlg.m_nDots = dots;
    dlg.m_nTempo = bpm;
    if (dlg.DoModal() != IDOK)
        return false;
    beatUnit = dlg.m_nNoteValue;
    dots = dlg.m_nDots;
    bpm = dlg.m_nTempo;
    return true;
}

bool CProgramDocumentSeams::ChoosePlayRange(CMidi& song, int& first, int& last, bool& loop)
{
    CMidiPlayRangeDialog dlg(1, song.GetMeasureCount(), first, last, loop, AfxGetMainWnd());
    if (dlg.DoModal() != IDOK)
        return false;
    first = dlg.m_from;
    last = dlg.m_to;
    loop = dlg.m_loop != 0;
    return true;
}

bool CProgramDocumentSeams::RunMidiToScoreDialog(CKantorel4Doc& doc, CMidiToScoreOptions& options)
{
    CMidi* song = doc.GetMidi();
    if (!song)
        return false;
    CMidi2ScoreDialog dlg(*song, AfxGetMainWnd());
    if (dlg.DoModal() != IDOK)
        return false;
    options = dlg.GetOptions();
    return true;
}

// ---- a take ------------------------------------------------------------------------------------------

void CProgramDocumentSeams::QuantizeTrack(COperationTransaction& transaction, CMidiTrack& track, int rounding, int tolerance,
                                          int startGrid, int durationGrid)
{
    CMidiQuantizer quantizer;
    quantizer.m_rounding = rounding;
    quantizer.m_tolerance = tolerance;
    quantizer.m_transaction = &transaction;
    quantizer.QuantizeTrack(&track, startGrid, durationGrid);
}

void CProgramDocumentSeams::RenotateTrack(CKantorel4Doc& doc, CMidiTrack& track)
{
    if (COperationTransaction* transaction = doc.GetTransaction()) UpdateScoreFromMidiTrack(track, *transaction);
}

void CProgramDocumentSeams::RunMetronomeDialog()
{
    CMidiMetronomeDialog dialog(nullptr);
    dialog.DoModal();
}

bool CProgramDocumentSeams::ChooseRecordTracks(CKantorel4Doc& doc, bool offerSplit, CMidiTrack*& first, CMidiTrack*& second,
                                               int& splitKey)
{
    CMidiNewTrackDialog dialog(doc.GetSong(), AfxGetMainWnd());
    dialog.m_offerTwoHands = offerSplit;
    if (dialog.DoModal() != IDOK) return false;
    first = dialog.m_track;
    second = dialog.m_twoHands ? dialog.m_rightTrack : nullptr;
    splitKey = dialog.m_splitKey;
    return true;
}
