#include "app/program/ProgramDocumentSeams.h"

#include "midi/convert/MidiToScore.h"
#include "midi/convert/VoiceAssignment.h"

CProgramDocumentSeams::CProgramDocumentSeams() = default;
CProgramDocumentSeams::~CProgramDocumentSeams() = default;

bool CProgramDocumentSeams::BuildScoreFromConversion(CKantorel4Doc&, CScore& score)
{
    CMidiToScoreJob* job = CMidiToScoreJob::GetPending();
    return job && job->Run(score);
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
