// The instruments that play a staff's voices: who creates and owns them, the document's list and
// its percussion instrument, programs and the template, and what a saved staff writes of them.
#include "library/data/InstrumentNames.h"
#include "score/elements/ClefChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "score/stream/QsnStream.h"

#include "PartRecords.h"
#include "VoiceListDouble.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using voice_list_double::TestList;

// A document whose instrument list can be switched on.
class ListDocument : public CScoreModelDocumentData {
public:
    IVoiceInstrumentList* GetVoiceInstrumentList() override { return m_withList ? &m_list : nullptr; }
    TestList m_list;
    bool m_withList = true;
};

// A score of one part with one staff in a document; the document outlives the score.
struct ScoreFixture {
    explicit ScoreFixture(bool withList)
    {
        document.m_withList = withList;
        score = std::make_unique<CScore>();
        score->SetDocument(&document);
        part_records::RegisterGridCreators();
        EXPECT_TRUE(score->InsertPartAt(0, 1, 10, 100, 1000, 200, 201));
    }
    CStaff& Staff() const { return *score->GetPart(0)->GetGrid()->GetStaff(0); }
    ListDocument document;
    std::unique_ptr<CScore> score;
};

} // namespace

TEST(StaffVoiceTest, ANewStaffInADocumentPlaysFourListedInstrumentsBoundToIt)
{
    ScoreFixture f(true);
    ASSERT_EQ(f.document.m_list.GetCount(), CStaff::kVoices);
    for (int v = 0; v < CStaff::kVoices; ++v) {
        IVoiceInstrument* instrument = f.Staff().GetVoiceInstrument(v);
        ASSERT_NE(instrument, nullptr);
        EXPECT_TRUE(f.document.m_list.Contains(instrument));
        EXPECT_EQ(instrument->GetBoundStaff(), &f.Staff());
        EXPECT_EQ(instrument->GetBoundVoice(), v);
    }
    EXPECT_EQ(f.Staff().GetVoiceInstrument(4), nullptr);
    EXPECT_EQ(f.Staff().GetVoiceInstrument(-1), nullptr);

    // The list keeps its instruments when the staff goes; they no longer point to it.
    IVoiceInstrument* first = f.Staff().GetVoiceInstrument(0);
    f.score.reset();
    EXPECT_EQ(first->GetBoundStaff(), nullptr);
    EXPECT_EQ(first->GetBoundVoice(), -1);
}

TEST(StaffVoiceTest, FreeStandingInstrumentsMoveToTheListWhenRegistered)
{
    ScoreFixture f(false);
    CStaff& staff = f.Staff();
    IVoiceInstrument* own = staff.GetVoiceInstrument(1);
    ASSERT_NE(own, nullptr);
    own->SetProgram(41);
    own->SetChannel(5);
    own->SetMute(true);

    f.document.m_withList = true;
    staff.RegisterVoiceInstruments();
    ASSERT_EQ(f.document.m_list.GetCount(), CStaff::kVoices);
    IVoiceInstrument* listed = staff.GetVoiceInstrument(1);
    EXPECT_TRUE(f.document.m_list.Contains(listed));
    EXPECT_EQ(listed->GetOwnProgram(), 41);
    EXPECT_EQ(listed->GetChannel(), 5);
    EXPECT_TRUE(listed->IsMuted());
    EXPECT_EQ(listed->GetBoundStaff(), &staff);
    EXPECT_EQ(listed->GetBoundVoice(), 1);
    // Registering again changes nothing.
    staff.RegisterVoiceInstruments();
    EXPECT_EQ(f.document.m_list.GetCount(), CStaff::kVoices);
    EXPECT_EQ(staff.GetVoiceInstrument(1), listed);
}

TEST(StaffVoiceTest, AStaffWithoutADocumentFreesItsOwnInstruments)
{
    // Run under the address sanitizer: a free-standing instrument left behind is reported.
    auto staff = std::make_unique<CStaff>(7);
    IVoiceInstrument* own = staff->GetVoiceInstrument(3);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->IsListed());
    EXPECT_EQ(own->GetBoundStaff(), staff.get());
    EXPECT_EQ(staff->GetVoiceInstrument(3), own);
    // A new instrument linked to the voice replaces the old one, which is freed at once.
    IVoiceInstrument* other = staff->NewVoiceInstrument();
    staff->LinkVoiceInstrument(other, 3);
    EXPECT_EQ(staff->GetVoiceInstrument(3), other);
    staff.reset();
}

TEST(StaffVoiceTest, APercussionStaffPlaysTheDocumentsPercussionInstrument)
{
    ScoreFixture f(true);
    CStaff& staff = f.Staff();
    IVoiceInstrument* voice0 = staff.GetVoiceInstrument(0);
    CClefChunk model(0);
    model.SetKind(CLEF_PERCUSSION);
    ASSERT_NE(staff.GetMeasure(0)->CreateStartClef(model, 900), nullptr);
    ASSERT_TRUE(staff.IsPercussion());
    IVoiceInstrument* percussion = f.document.m_list.GetPercussionInstrument();
    for (int v = 0; v < CStaff::kVoices; ++v) EXPECT_EQ(staff.GetVoiceInstrument(v), percussion);
    // Not stored: without the percussion clef the voice plays its own instrument again.
    EXPECT_EQ(percussion->GetBoundStaff(), nullptr);
    f.document.m_withList = false;
    EXPECT_EQ(staff.GetVoiceInstrument(0), nullptr);
    staff.GetMeasure(0)->GetStartClef()->SetKind(CLEF_TREBLE);
    EXPECT_EQ(staff.GetVoiceInstrument(0), voice0);
}

TEST(StaffVoiceTest, ProgramsFollowTheTemplateUnlessTheVoiceHasItsOwn)
{
    ScoreFixture f(false);
    CInstrumentTemplateList& templates = f.score->GetInstrumentTemplates();
    const int index = templates.Add();
    ASSERT_GE(index, 0);
    templates.GetAt(index)->program = 40;
    CStaff& staff = f.Staff();
    staff.SetInstrumentTemplate(index);

    struct Row {
        int program;          // asked for
        int own;              // stored
        int effective;
        bool usesTemplate;
    };
    const Row rows[] = {
        {41, 41, 41, false},
        {40, VOICE_TEMPLATE_PROGRAM, 40, true},  // the template's own program is stored as 255
        {0, 0, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.program);
        staff.ChangeVoiceInstrument(nullptr, 2, r.program);
        EXPECT_EQ(staff.GetVoiceInstrument(2)->GetOwnProgram(), r.own);
        EXPECT_EQ(staff.GetVoiceProgram(2), r.effective);
        EXPECT_EQ(staff.UsesTemplateProgram(2), r.usesTemplate);
        const CString name = r.usesTemplate ? templates.GetProgramName(index) : GetInstrumentName(r.own, templates.GetInstrumentSet());
        EXPECT_EQ(staff.GetVoiceInstrumentName(2), name);
    }
    // SetVoiceProgram stores what it is given.
    staff.SetVoiceProgram(2, 40);
    EXPECT_EQ(staff.GetVoiceInstrument(2)->GetOwnProgram(), 40);
}

TEST(StaffVoiceTest, SavingWritesTheEffectiveMuteAndSoloOfEveryVoice)
{
    ScoreFixture f(true);
    CStaff& staff = f.Staff();
    struct Row {
        int channel;
        int port;
        bool ownMute;
        int mute;   // written
        int solo;
    };
    // Voice 0 is soloed: the voices on its channel and port are written soloed and unmuted,
    // whatever their own mute flag; every other one muted.
    const Row rows[] = {
        {3, 0, false, 0, 1},
        {3, 0, true, 0, 1},
        {4, 0, false, 1, 0},
        {3, 1, false, 1, 0},
    };
    for (int v = 0; v < CStaff::kVoices; ++v) {
        IVoiceInstrument* instrument = staff.GetVoiceInstrument(v);
        instrument->SetChannel(static_cast<BYTE>(rows[v].channel));
        instrument->SetPort(rows[v].port);
        instrument->SetMute(rows[v].ownMute);
    }
    staff.GetVoiceInstrument(0)->SetSolo(true);

    CQsnWriteStream saved;
    staff.Save(saved, false);
    CQsnReadStream r(saved, nullptr);
    r.Skip(10);
    CStaff loaded(0);
    loaded.Read(r);
    ASSERT_FALSE(r.IsOverrun());
    for (int v = 0; v < CStaff::kVoices; ++v) {
        SCOPED_TRACE(v);
        const IVoiceInstrument* instrument = loaded.GetVoiceInstrument(v);
        EXPECT_EQ(instrument->IsMuted() ? 1 : 0, rows[v].mute);
        EXPECT_EQ(instrument->IsSolo() ? 1 : 0, rows[v].solo);
    }
}
