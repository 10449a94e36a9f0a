// The shipped template scores: made again as the program makes them (the MIDI model registered,
// so staff names and the piano layout's pans are MIDI elements), they equal the files byte for
// byte, and each file loads as the template's part.
#include "app/settings/NewScoreSettings.h"
#include "app/settings/Paths.h"
#include "app/settings/SystemTemplates.h"
#include "midi/model/chunks/MidiChunk.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/ByteReader.h"
#include "platform/core/Path.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tests/score/model/PartRecords.h"
#include "tests/score/model/TemplateScores.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace template_scores_test {

namespace {

using namespace part_records;

// The generator's output, made again into the build tree, equals the shipped files byte for byte,
// and each shipped file loads as one part with the template's staves and clefs.
TEST(NewScoreTemplates, RegeneratedScoresEqualTheShippedFilesAndLoad)
{
    RegisterMidiChunkKinds();
    const CSystemTemplates table;
    const std::filesystem::path out = std::filesystem::path(KANTOREL_TEST_OUTPUT_DIR) / "templates";
    std::filesystem::create_directories(out);
    ASSERT_EQ(template_scores::PredefinedCount(table), 17);
    for (int i = 0; i < template_scores::PredefinedCount(table); ++i) {
        const CSystemTemplate* tpl = table.GetAt(i);
        SCOPED_TRACE(tpl->name.GetString());
        const std::vector<BYTE> made = template_scores::BuildTemplateScore(table, i);
        ASSERT_FALSE(made.empty());
        ASSERT_TRUE(WriteFileAtomically((out / tpl->secondName.GetString()).string(), made.data(), made.size()));
        const auto shipped =
            ReadFileBytes(ToNativePath(GetProgramFilePath(CString("Templates\\") + tpl->secondName)), 1 << 24);
        ASSERT_TRUE(shipped.has_value());
        EXPECT_TRUE(*shipped == made) << "run kantorel_make_templates res/SysTempl.dat res/Templates";

        CScoreModelDocumentData doc;
        CScore score;
        ASSERT_TRUE(LoadScore(score, doc, *shipped));
        ASSERT_EQ(score.GetPartCount(), 1);
        const CPart* part = score.GetPart(0);
        ASSERT_EQ(part->GetGrid()->GetStaffCount(), tpl->rowCount);
        std::vector<int> clefs;
        for (int r = 0; r < tpl->rowCount; ++r) clefs.push_back(tpl->rows[static_cast<size_t>(r)].value1);
        EXPECT_EQ(template_scores::StartClefs(*part), clefs);
        EXPECT_EQ(part->GetGrid()->GetSystemCount(), tpl->scoreValue * tpl->fourthValue);
        const CStaff* first = part->GetGrid()->GetStaff(0);
        EXPECT_EQ(first->GetInstrumentTemplate(), tpl->rows[0].sharedByte);
        EXPECT_EQ(first->GetGroupingFlags(), static_cast<DWORD>(tpl->rows[0].code));
        ASSERT_EQ(first->GetKeySignatureCount(), 1);
        EXPECT_EQ(first->GetKeySignatureAt(0)->GetCount(), 0);
        ASSERT_NE(part->GetGrid()->GetSystem(0)->GetTimeSignature(), nullptr);
        EXPECT_EQ(part->GetGrid()->GetSystem(0)->GetTimeSignature()->GetMeasureDuration(), 172032);
    }
}

}  // namespace

}  // namespace template_scores_test
