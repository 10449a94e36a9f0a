// The score root's calls that it hands to every part: score-wide edits and their actions, the flat
// page list, page images, and the layout pools a new score gets.
#include "score/model/Score.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "score/model/System.h"
#include "tests/score/model/PartDouble.h"
#include "tools/progress/ProgressWorker.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A part that owns its pages, so that removing the part frees them. Each page holds one line of one
// bar of its own, whose insets a relayout of the page recomputes.
class PagedPart : public CNamedPartDouble {
public:
    // The raw pointers in `pages` are what the score walks; `owned` keeps the same pages alive. A
    // page's starting index counts within its own part, so pages of two parts begin with equal
    // indices until the score renumbers them.
    PagedPart(DWORD id, int pageCount) : CNamedPartDouble(id)
    {
        for (int i = 0; i < pageCount; ++i) {
            bars.push_back(std::make_unique<CSystem>(100 + i));
            owned.push_back(std::make_unique<CScorePage>(CPageFormat(), i, this));
            auto line = std::make_unique<CPageLine>(nullptr);
            line->AddSystem(bars.back().get());
            owned.back()->AddLine(line);
            pages.push_back(owned.back().get());
        }
    }
    // Insets a relayout does not leave: a lone bar without staves starts its content at 0 and,
    // ending the part, keeps no room at its end.
    void SpoilInsets()
    {
        // 7 and 9 both differ from the 0 that InsetsRelaidOut asks for, so a single bar that a
        // relayout passes over makes that check fail.
        for (auto& bar : bars) bar->SetInsets(7, 9);
    }
    bool InsetsRelaidOut() const
    {
        // A part without pages has no bars and answers true, so the check says something only
        // about parts that were given pages.
        for (const auto& bar : bars)
            if (bar->GetLeftInset() != 0 || bar->GetRightInset() != 0) return false;
        return true;
    }
    // Members are destroyed in reverse order of declaration: `owned` goes first and `bars` after
    // it. Swapping the two would leave the lines pointing to freed bars while the pages are torn
    // down.
    std::vector<std::unique_ptr<CSystem>> bars;   // outlive the pages' lines
    std::vector<std::unique_ptr<CScorePage>> owned;
};

// The order of the members matters: the transaction is built from the document and the history, so
// both stand above it, and on destruction it goes before them. `parts` holds plain pointers into
// the score, which owns the parts.
struct ScoreWithParts {
    explicit ScoreWithParts(std::vector<int> pageCounts)
    {
        score.SetDocument(&doc);
        DWORD id = 10;
        for (int n : pageCounts) {
            auto part = std::make_unique<PagedPart>(id++, n);
            // The plain pointer is noted before the move, because `part` is empty once AddPart has
            // been given it.
            parts.push_back(part.get());
            score.AddPart(std::move(part));
        }
    }
    CScoreModelDocumentData doc;
    CScore score;
    COperationHistory history;
    COperationTransaction t{&doc, &history, doc.GetIdCounter()};
    std::vector<PagedPart*> parts;
};

// One edit of the score and what it must cause in each part. The expected text is the method's
// name followed by its arguments with spaces between, a bool showing as 1 or 0.
struct EditRow {
    const char* call;   // what every part is asked, as the part double logs it
    UINT label;         // the action the edit opens itself; 0: it records into the caller's action
    bool answers;       // the edit answers whether any part changed something
    // Edits that return nothing are wrapped to return false, so that all rows share one signature;
    // that false is looked at only where `answers` is set.
    std::function<bool(CScore&, COperationTransaction&)> run;
};

} // namespace

TEST(ScoreWideEdits, EveryPartRunsTheEditInsideTheRightAction)
{
    // Arguments within one call differ from each other, as in 1, 40, 90, so that two of them
    // passed on in the wrong order change the logged text.
    const EditRow rows[] = {
        {"CompressVelocities 0.5", IDS_CHANGE_VELOCITY, true, [](CScore& s, auto& t) { return s.CompressVelocities(t, 0.5); }},
        {"ResetVelocities", IDS_CHANGE_VELOCITY, true, [](CScore& s, auto& t) { return s.ResetVelocities(t); }},
        {"CleanUpTempoMarks", IDS_EDIT_TEMPO, true, [](CScore& s, auto& t) { return s.CleanUpTempoMarks(t); }},
        {"CompressTempos 0.25", IDS_EDIT_TEMPO, true, [](CScore& s, auto& t) { return s.CompressTempos(t, 0.25); }},
        {"ChangeHairpinVelocities 1 40 90", IDS_DYNAMICS_PROPERTIES, false,
         [](CScore& s, auto& t) { s.ChangeHairpinVelocities(t, 1, 40, 90); return false; }},
        {"ChangeCrescendoVelocities 2 50 80", IDS_DYNAMICS_PROPERTIES, false,
         [](CScore& s, auto& t) { s.ChangeCrescendoVelocities(t, 2, 50, 80); return false; }},
        {"ChangeSlurDurations 3 4", IDS_SLUR_PROPERTIES, false, [](CScore& s, auto& t) { s.ChangeSlurDurations(t, 3, 4); return false; }},
        {"ChangeTrillValues 7", IDS_TRILL_PROPERTIES, false, [](CScore& s, auto& t) { s.ChangeTrillValues(t, 7); return false; }},
        {"ChangeAccelerandoValues 1 60 120", IDS_ACCELERANDO_PROPERTIES, false,
         [](CScore& s, auto& t) { s.ChangeAccelerandoValues(t, 1, 60, 120); return false; }},
        {"ChangeDynamicSymbols 5 6", IDS_DYNAMIC_SYMBOL_PROPERTIES, false, [](CScore& s, auto& t) { s.ChangeDynamicSymbols(t, 5, 6); return false; }},
        {"ChangeTempoSymbols 8 9", IDS_TEMPO_PROPERTIES, false, [](CScore& s, auto& t) { s.ChangeTempoSymbols(t, 8, 9); return false; }},
        {"ChangeArpeggioPlayLengths 11", 0, false,
         [](CScore& s, auto& t) { s.ChangeArpeggioPlayLengths(t, 11); return false; }},
        {"ChangeStemParams 2 33 1 0", 0, false,
         [](CScore& s, auto& t) { s.ChangeStemParams(t, 2, 33, true, false); return false; }},
        {"ChangeTupletData 3 2 Triplet", 0, false,
         [](CScore& s, auto& t) { s.ChangeTupletData(t, 3, 2, CString("Triplet")); return false; }},
        {"AlignSymbols 1 2", 0, true, [](CScore& s, auto& t) { return s.AlignSymbols(t, 1, 2); }},
        {"ApplyAutoBeams", 0, true, [](CScore& s, auto& t) { return s.ApplyAutoBeams(t); }},
        {"ApplyAutoSpacing", 0, true, [](CScore& s, auto& t) { return s.ApplyAutoSpacing(t); }},
        {"DetachTextStyle 6", 0, false, [](CScore& s, auto& t) { s.DetachTextStyle(t, 6); return false; }},
        {"ApplyTextStyleToAll 7", 0, false, [](CScore& s, auto& t) { s.ApplyTextStyleToAll(t, 7); return false; }},
        {"DeleteSelection", 0, false, [](CScore& s, auto& t) { s.DeleteSelection(t); return false; }},
    };
    for (const EditRow& row : rows) {
        SCOPED_TRACE(row.call);
        // Answers of the parts -> the score's answer: any part that changed something counts.
        for (bool secondAnswers : {false, true}) {
            // A fresh score for each run keeps the logs apart: exactly one call and one label may
            // stand in each part afterwards.
            ScoreWithParts s({0, 0, 0});
            // The middle part answers. A score that kept only the last part's answer would return
            // false here, and one that stopped at the first true would leave the third part
            // without its call.
            s.parts[1]->answer = secondAnswers;
            const bool result = row.run(s.score, s.t);
            if (row.answers) {
                EXPECT_EQ(result, secondAnswers);
            }
            for (PagedPart* part : s.parts) {
                ASSERT_EQ(part->calls.size(), 1u);
                EXPECT_EQ(part->calls[0], row.call);
                ASSERT_EQ(part->labels.size(), 1u);
                // The part notes the label while it runs, so this shows that the action was
                // already open then. For rows with label 0 no action may have been opened at that
                // moment.
                EXPECT_EQ(part->labels[0], row.label);
            }
            // The edit's own action is closed again; an edit without one opens none.
            EXPECT_FALSE(s.t.IsActionOpen());
            EXPECT_EQ(s.t.GetDepth(), 0);
        }
    }
}

TEST(ScoreWideEdits, EditsWithoutPartsAnswerFalseAndLeaveNoActionOpen)
{
    ScoreWithParts s({});
    // One edit that opens an action of its own and one that does not: with no part to ask, both
    // must answer false, and the first must still close what it opened.
    EXPECT_FALSE(s.score.ResetVelocities(s.t));
    EXPECT_FALSE(s.score.ApplyAutoBeams(s.t));
    EXPECT_FALSE(s.t.IsActionOpen());
}

TEST(ScoreWideEdits, PartCallsWithoutATransaction)
{
    ScoreWithParts s({0, 0});
    s.score.NumberMeasures();
    s.score.SyncTimeSignatureLocks();
    s.score.UnhighlightAll();
    s.score.UpdateVoicePlacements();
    CImageDC dc(8, 8);
    s.score.MeasureTexts(dc);
    s.score.MeasureTextsOnFirstView();  // the document has no view: nothing is measured
    // The list fixes the order of the calls as well as their number; a second "MeasureTexts" would
    // mean that the last call above had measured after all.
    for (PagedPart* part : s.parts)
        EXPECT_EQ(part->calls, (std::vector<std::string>{"NumberMeasures", "SyncTimeSignatureLocks", "UnhighlightAll",
                                                         "UpdateVoicePlacements", "MeasureTexts"}));
}

TEST(ScoreWideEdits, RemoveUselessClefsRunsOneStagePerPartInItsOwnAction)
{
    ScoreWithParts s({0, 0, 0});
    CProgressWorker worker(nullptr, nullptr);
    s.score.RemoveUselessClefs(s.t, &worker);
    for (PagedPart* part : s.parts) {
        EXPECT_EQ(part->calls, std::vector<std::string>{"NormaliseStaves 1"});
        EXPECT_EQ(part->labels, std::vector<UINT>{IDS_REMOVE_USELESS_CLEFS});
    }
    EXPECT_FALSE(s.t.IsActionOpen());
    // Three parts make three stages, which together must fill the whole bar. The tolerance allows
    // for rounding when the shares are added up.
    EXPECT_NEAR(worker.GetShownFraction(), 1.0, 1e-9);

    ScoreWithParts quiet({0});
    // Without a worker the edit still has to run; the logged argument is then 0 instead of 1.
    quiet.score.RemoveUselessClefs(quiet.t, nullptr);
    EXPECT_EQ(quiet.parts[0]->calls, std::vector<std::string>{"NormaliseStaves 0"});
}

TEST(ScorePages, FlatPageListInPartOrderWithIndices)
{
    // The part without pages stands in the middle, so the list has to run on across it: flat
    // indices 0 and 1 come from the first part, 2 to 4 from the third.
    ScoreWithParts s({2, 0, 3});
    const DWORD counter = s.score.GetChangeCounter();
    s.score.RebuildPageList();
    // One rebuild counts as one change, however many pages it lists.
    EXPECT_EQ(s.score.GetChangeCounter(), counter + 1);
    ASSERT_EQ(s.score.GetPageCount(), 5);
    std::vector<CScorePage*> expected;
    for (PagedPart* part : s.parts) expected.insert(expected.end(), part->pages.begin(), part->pages.end());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s.score.GetPage(i), expected[static_cast<size_t>(i)]);
        // The third part's pages were built with indices 0, 1 and 2 and must now carry 2, 3 and 4.
        EXPECT_EQ(s.score.GetPage(i)->GetIndex(), i);
        EXPECT_EQ(s.score.IndexOfPage(expected[static_cast<size_t>(i)]), i);
    }
    EXPECT_EQ(s.score.GetPage(5), nullptr);
    EXPECT_EQ(s.score.GetPage(-1), nullptr);
    // This page carries index 0, which is also a valid place in the list. A lookup that trusted
    // the page's own index would answer 0 instead of -1.
    CScorePage foreign(CPageFormat(), 0, nullptr);
    EXPECT_EQ(s.score.IndexOfPage(&foreign), -1);

    for (PagedPart* part : s.parts) part->SpoilInsets();
    s.score.RefreshPageLayouts();
    for (PagedPart* part : s.parts) EXPECT_TRUE(part->InsetsRelaidOut());
}

TEST(ScorePages, RemovingAPartTakesItsPagesOutOfTheList)
{
    ScoreWithParts s({2, 1});
    s.score.RebuildPageList();
    CScorePage* last = s.parts[1]->pages[0];
    // The list is not rebuilt by hand afterwards, so the removal itself has to drop the two pages
    // and move the last one from index 2 to 0. From here on s.parts[0] points to a freed part.
    s.score.RemovePartAt(0);  // frees the part and its two pages
    ASSERT_EQ(s.score.GetPageCount(), 1);
    EXPECT_EQ(s.score.GetPage(0), last);
    EXPECT_EQ(last->GetIndex(), 0);
    s.parts[1]->SpoilInsets();
    s.score.RefreshPageLayouts();  // touches only live pages (checked by the address sanitizer)
    EXPECT_TRUE(s.parts[1]->InsetsRelaidOut());
}

TEST(ScorePageImages, ForwardedToTheParts)
{
    ScoreWithParts s({0, 0});
    EXPECT_FALSE(s.score.HasPageImages());
    EXPECT_TRUE(s.score.AreAllPageImagesLoaded());
    // Only one part has an image and it is not loaded: one such part is enough to turn the first
    // answer to true and the second to false.
    s.parts[1]->hasImages = true;
    s.parts[1]->imagesLoaded = false;
    EXPECT_TRUE(s.score.HasPageImages());
    EXPECT_FALSE(s.score.AreAllPageImagesLoaded());

    // The page number within the image file counts from 1; the part gets an empty text.
    s.score.SetPageImage(1, 3, "scan.png", 2);
    // With two parts, index 2 is one past the end and -1 lies before the start; both calls must
    // reach no part.
    s.score.SetPageImage(2, 0, "none.png", 1);
    s.score.SetPageImage(-1, 0, "none.png", 1);
    EXPECT_TRUE(s.parts[0]->calls.empty());
    EXPECT_EQ(s.parts[1]->calls, std::vector<std::string>{"SetPageImage 3 scan.png 2 "});

    std::vector<CPageImageInfo> list;
    s.score.ListPageImages(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].partIndex, 0);
    EXPECT_EQ(list[1].partIndex, 1);
}

TEST(ScorePageImages, OneBitmapCachePerPart)
{
    ScoreWithParts s({0, 0, 0});
    // Starting with more caches than parts shows that the list is also cut down, here from five to
    // three, and not only extended.
    std::vector<CPageBitmapCache> caches(5);
    s.score.PreparePageImageCache(caches);
    ASSERT_EQ(caches.size(), 3u);
    for (PagedPart* part : s.parts) EXPECT_EQ(part->calls, std::vector<std::string>{"ResetPageImageCache"});

    // Parts beyond the caches draw nothing.
    caches.resize(2);
    alignas(16) unsigned char drawerStorage[16] = {};  // the part double never touches the drawer
    s.score.DrawPageImages(*reinterpret_cast<CScoreDrawer*>(drawerStorage), nullptr, caches);
    EXPECT_EQ(s.parts[0]->calls.back(), "DrawPageImages 2");
    EXPECT_EQ(s.parts[1]->calls.back(), "DrawPageImages 2");
    // The third part's last call is still the reset from above, so no draw request reached it.
    EXPECT_EQ(s.parts[2]->calls.back(), "ResetPageImageCache");
}

TEST(ScoreLayoutPools, EveryScoreOwnsItsFivePoolsOfAThousandRecords)
{
    CScore a;
    CScore b;
    // Addresses are compared, since two pools of equal size would otherwise look the same: first
    // between two scores, then between two pools of one score.
    EXPECT_NE(&a.GetScreenItemPool(), &b.GetScreenItemPool());
    EXPECT_NE(&a.GetVelocityItemPool(), &a.GetTempoItemPool());
    for (CScore* score : {&a, &b}) {
        EXPECT_EQ(score->GetScreenItemPool().GetCapacity(), 1000);
        EXPECT_EQ(score->GetLinkPointPool().GetCapacity(), 1000);
        EXPECT_EQ(score->GetVelocityItemPool().GetCapacity(), 1000);
        EXPECT_EQ(score->GetTempoItemPool().GetCapacity(), 1000);
        EXPECT_EQ(score->GetStaffHandlePool().GetFreeCount(), 1000);
    }
}
