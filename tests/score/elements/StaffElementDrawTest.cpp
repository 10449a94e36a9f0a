// The draw slots of clefs, key and time signatures, jumps, measures (staff lines) and lyrics: each
// element draws a screen item through the drawing context's primitives with the arguments its
// state asks for. Every case records the element's drawing on one canvas and the primitive calls
// it should make on an identical second canvas, and compares the two recordings.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/gdi/RecordingDC.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/BarlineChunk.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/SystemManager.h"
#include "score/model/System.h"
#include "tests/render/layout/LineParts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace staff_element_draw_test {

namespace {

// A drawing context on a recording DC with one five-line staff: zoom 5, staff space 160 score
// units, the top line at row 100.
struct Canvas {
    // The DC is declared before the drawer that is attached to it, so it is destroyed after it.
    CRecordingDC dc;
    CScoreDrawer d;

    Canvas()
    {
        // The order matters: the page and staff frames come first, then the DC is attached, and
        // only then is the staff made current and its origin used. Clearing the calls last keeps
        // anything recorded during this set-up out of the comparisons.
        d.SetZoomPercent(5.0);
        d.Reset(4);
        d.AddPageFrame(Page(), 40000, 40000, 0, 0, 0, 0, 0, 0, false);
        d.AddStaffFrame(1, Staff(), 0, 2000, 160, 2000, 1, false, false, true, true, false, {}, 0x8008, 0x8000);
        d.ComputeTextStaffSpace();
        d.Attach(&dc, false, false);
        d.SetCurrentLineStaff(Staff());
        d.UseStaffOrigin();
        dc.ClearCalls();
    }
    // Detaching here ends the drawer's hold on the DC while both members still exist.
    ~Canvas() { d.DetachDC(); }
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> out;
        // The text is added in quotes after the call, so that two text calls that differ only in
        // their string compare as different.
        for (const GdiCall& c : dc.GetCalls()) out.push_back(c.ToString(true) + (c.text.IsEmpty() ? "" : " \"" + std::string(c.text.GetString()) + "\""));
        return out;
    }
    // These made-up addresses serve only as identities under which the frames are registered. Both
    // canvases use the same ones, and nothing may dereference them.
    static const CScorePage* Page() { return reinterpret_cast<const CScorePage*>(uintptr_t{0x100}); }
    static const CLineStaff* Staff() { return reinterpret_cast<const CLineStaff*>(uintptr_t{0x200}); }
};

// A score of one part, one staff and one bar of justified width 9000 with insets 1000 and 500.
struct OneBar {
    OneBar()
    {
        score.SetDocument(&document);
        document.SetDocProperties(&properties);
        properties.CreateSchemaTree(false);
        properties.AddBool(PROP_DISPLAY_RHYTHMIC_ERRORS, false, true);
        // On failure bar and measure stay null, so each test has to assert on one of them before
        // it uses the bar.
        if (!score.InsertPartAt(0, 1, 10, 100, 1000, 200, 201)) return;
        bar = score.GetPart(0)->GetGrid()->GetSystem(0);
        bar->SetWidth(9000);
        bar->SetJustifiedScale(1.0);
        bar->SetInsets(1000, 500);
        measure = bar->GetMeasure(0);
    }
    // The score is declared after the properties and the document it is connected to, so it is
    // destroyed before them.
    IPropertiesOwner properties;
    CScoreModelDocumentData document;
    CScore score;
    CSystem* bar = nullptr;
    CMeasure* measure = nullptr;
};

class StaffElementDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Distinct palette colours, so that a wrong colour shows in the recorded state.
        app.CreateSchemaTree(false);
        // Red is id - 1540 and green is twice that, so id 1545 would give (5, 10, 60). RGB keeps
        // one byte per channel, so red alone tells the ids apart as long as the range spans fewer
        // than 256 of them.
        for (int id = PROP_COLOR_DEFAULT; id <= PROP_COLOR_MARGINS; ++id)
            app.AddDword(id, false, RGB(id - 1540, 2 * (id - 1540), 60));
        // The palette is installed before the canvases are built, and TearDown removes it only
        // after they are destroyed, so a canvas never outlives the settings it draws with.
        SetApplicationProperties(&app);
        element = std::make_unique<Canvas>();
        reference = std::make_unique<Canvas>();
    }
    void TearDown() override
    {
        element.reset();
        reference.reset();
        SetApplicationProperties(nullptr);
    }

    // The element's drawing against the expected primitive calls, with the colour pushed for the
    // flags around them; every push of the element is popped again.
    void ExpectDrawn(const std::function<void(CScoreDrawer&)>& draw, int colourFlags,
                     const std::function<void(CScoreDrawer&)>& expected, const std::string& label)
    {
        // Both recordings start empty, so one test can call this repeatedly. The reference gets
        // the colour push and pop that the element is expected to make itself, and the lists must
        // then agree in content and in order.
        element->dc.ClearCalls();
        reference->dc.ClearCalls();
        draw(element->d);
        reference->d.PushElementColor(colourFlags, -1, 0);
        expected(reference->d);
        reference->d.PopElementColor(1);
        EXPECT_EQ(element->Calls(), reference->Calls()) << label;
        // Equal recordings do not prove that the drawer's own stacks are balanced, so their depths
        // are checked separately.
        EXPECT_EQ(element->d.PenDepth(), 0u) << label;
        EXPECT_EQ(element->d.TextColorDepth(), 0u) << label;
    }
    // Nothing at all is drawn.
    void ExpectNothing(const std::function<void(CScoreDrawer&)>& draw, const std::string& label)
    {
        // The check is on the whole recording, so a lone change of pen or colour that the DC
        // records would fail it too, not just visible output.
        element->dc.ClearCalls();
        draw(element->d);
        EXPECT_TRUE(element->Calls().empty()) << label;
        EXPECT_EQ(element->d.PenDepth(), 0u) << label;
    }

    // Left and value are both x and the width is 400, so the centre lies at x + 200. Line staff
    // and extra are not set here; a test that needs them fills them in afterwards.
    static CScreenItem ItemAt(int x, DWORD flags = 0)
    {
        CScreenItem item;
        item.left = x;
        item.right = x + 400;
        item.value = x;
        item.flags = flags;
        return item;
    }

    IPropertiesOwner app;
    std::unique_ptr<Canvas> element;
    std::unique_ptr<Canvas> reference;
};

TEST_F(StaffElementDraw, ClefsDrawTheirGlyphAtTheirLineFullSizeOnlyAtAMeasureStart)
{
    struct Case {
        int kind;
        int glyph;
        int position;
    };
    // Alto, tenor and mezzosoprano share the C clef glyph; an unknown kind draws as a treble clef.
    const Case cases[] = {{1, 1, 0x8002}, {2, 2, 0x8006}, {3, 4, 0x8002}, {4, 4, 0x8004}, {5, 4, 0x8006},
                          {6, 6, 0x8002}, {7, 7, 0x8002}, {8, 8, 0x8006}, {9, 9, 0x8006}, {10, 10, 0x8004},
                          {11, 11, 0x8006}, {12, 1, 0x8002}};
    // Each kind is drawn twice, once with item flags 0x81 for a measure start and once with 0x2.
    // The last argument of DrawClefAt is true for the small clef, hence the negated
    // atMeasureStart.
    for (const Case& c : cases) {
        for (const bool atMeasureStart : {true, false}) {
            CClefChunk clef(1);
            clef.SetKind(c.kind);
            CScreenItem item = ItemAt(3000, atMeasureStart ? 0x81 : 0x2);
            ExpectDrawn([&](CScoreDrawer& d) { clef.Draw(&d, &item, DRAW_SELECTED, 0); }, DRAW_SELECTED,
                        [&](CScoreDrawer& d) { d.DrawClefAt(c.glyph, 3000, c.position, !atMeasureStart); },
                        "kind " + std::to_string(c.kind) + (atMeasureStart ? " start" : " small"));
        }
    }
}

TEST_F(StaffElementDraw, ATablatureClefWithItsOwnTuningNamesEveryStringOnItsLine)
{
    // Three pitches of its own on a six-line staff: the other strings take the default tuning.
    CMeasure measure(1);
    // The line count decides how many strings are named: six names are expected although only
    // three pitches are set.
    measure.SetLineCount(6);
    // The measure takes ownership of the clef through the unique_ptr, so the test keeps only a
    // plain pointer that is valid as long as the measure lives.
    auto* clef = static_cast<CClefChunk*>(measure.AddChunk(std::make_unique<CClefChunk>(2)));
    ASSERT_NE(clef, nullptr);
    clef->SetKind(CLEF_TABLATURE);
    // Using the current count as the index appends, so the pitches land on strings 0, 1 and 2.
    for (const int pitch : {40, 46, 61}) clef->SetTabStringPitch(clef->GetTabStringCount(), pitch);
    CScreenItem item = ItemAt(500, 0x1);
    // 32773 is 0x8005, so the first string stands at 0x7FFF. Neighbouring lines are two steps
    // apart, which puts the sixth at 0x7FFF + 10 = 0x8009 and centres the six lines on 0x8004, the
    // middle line of a five-line staff.
    const int first = 32773 - 6;
    ExpectDrawn([&](CScoreDrawer& d) { clef->Draw(&d, &item, 0, 0); }, 0,
                [&](CScoreDrawer& d) {
                    // The first three names follow from pitch modulo 12, counted from C: 40 gives
                    // 4, which is E, 46 gives 10, which is A#, and 61 gives 1, which is C#. G, B
                    // and E are the default tuning of the remaining strings.
                    const char* names[] = {"E", "A#", "C#", "G", "B", "E"};
                    for (int i = 0; i < 6; ++i) d.DrawHaloTextAt(500, first + 2 * i, CString(names[i]));
                },
                "tuning");
    // Without a tuning of its own it draws the tablature glyph.
    CClefChunk plain(3);
    plain.SetKind(CLEF_TABLATURE);
    // This clef belongs to no measure, so the glyph must be drawable without one. The item still
    // has flag 0x1 from above, which makes it full size.
    ExpectDrawn([&](CScoreDrawer& d) { plain.Draw(&d, &item, 0, 0); }, 0,
                [&](CScoreDrawer& d) { d.DrawClefAt(11, 500, 0x8006, false); }, "glyph");
}

TEST_F(StaffElementDraw, KeySignaturesCancelThePreviousKeyAwayFromALineStart)
{
    struct Case {
        int prevCount, prevKind, count, kind, clefKind;
        DWORD itemFlags;
        std::vector<int> naturals;
        int accidentalFlags;
        std::vector<int> accidentals;
    };
    constexpr int F = CKeySignatureChunk::kFlats, S = CKeySignatureChunk::kSharps;
    // Positions count staff steps upwards from 0x8000, the bottom line. Under a treble clef that
    // line is E, so F sharp stands at 0x8008 and C sharp at 0x8005. Five flats stand at 0x8004,
    // 0x8007, 0x8003, 0x8006 and 0x8002; going to three flats therefore cancels the last two of
    // them. A change of kind cancels the whole previous key, and a key without accidentals is
    // passed with kFlats and an empty list.
    const Case cases[] = {
        // Three flats after five: naturals where the fourth and fifth flats stood.
        {5, F, 3, F, CLEF_TREBLE, 0, {0x8006, 0x8002}, F, {0x8004, 0x8007, 0x8003}},
        // Three sharps to two flats.
        {3, S, 2, F, CLEF_TREBLE, 0, {0x8008, 0x8005, 0x8009}, F, {0x8004, 0x8007}},
        // C major after two sharps under a bass clef: naturals only.
        {2, S, 0, 0, CLEF_BASS, 0, {0x8006, 0x8003}, F, {}},
        // Two sharps after five under an alto clef.
        {5, S, 2, S, CLEF_ALTO, 0, {0x8008, 0x8005, 0x8009}, S, {0x8007, 0x8004}},
        // At a line start no naturals.
        {5, F, 3, F, CLEF_TREBLE, 0x1, {}, F, {0x8004, 0x8007, 0x8003}},
        // More sharps of the same kind cancel nothing.
        {1, S, 3, S, CLEF_TENOR, 0, {}, S, {0x8002, 0x8006, 0x8003}},
    };
    for (const Case& c : cases) {
        CKeySignatureChunk previous(1), key(2);
        previous.SetKey(c.prevCount, c.prevKind, false);
        key.SetKey(c.count, c.kind, false);
        // The link is made on the previous key, but it is the second key that draws and needs to
        // know what to cancel. Without this call it would have no key to take naturals from.
        previous.SetNextKey(&key);
        CClefChunk clef(3);
        clef.SetKind(c.clefKind);
        CScreenItem item = ItemAt(1200, c.itemFlags);
        // The item carries the clef in force as an integer-sized pointer and does not own it, so
        // the clef has to live until the drawing is done.
        item.extra = reinterpret_cast<std::intptr_t>(&clef);
        ExpectDrawn([&](CScoreDrawer& d) { key.Draw(&d, &item, 0, 0); }, 0,
                    [&](CScoreDrawer& d) { d.DrawKeySignatureAt(1200, c.accidentalFlags, c.naturals, c.accidentals); },
                    std::to_string(c.prevCount) + "/" + std::to_string(c.prevKind) + " -> " + std::to_string(c.count) + "/" +
                        std::to_string(c.kind));
        // The key is destroyed before the previous one, as it was declared later. Unlinking first
        // means that the previous key does not point to a destroyed object in between.
        previous.SetNextKey(nullptr);
    }
}

TEST_F(StaffElementDraw, KeySignaturesUnderPercussionAndTablatureClefsDrawNothingAndHiddenOnesAreGreyed)
{
    CKeySignatureChunk key(1);
    key.SetKey(2, CKeySignatureChunk::kSharps, false);
    // These two clefs are the ones for which even a key with accidentals must leave the recording
    // empty, without so much as a colour change.
    for (const int kind : {CLEF_PERCUSSION, CLEF_TABLATURE}) {
        CClefChunk clef(2);
        clef.SetKind(kind);
        CScreenItem item = ItemAt(0);
        item.extra = reinterpret_cast<std::intptr_t>(&clef);
        ExpectNothing([&](CScoreDrawer& d) { key.Draw(&d, &item, 0, 0); }, "clef " + std::to_string(kind));
    }
    // Without a clef in the item the key stands under a treble clef.
    key.SetHidden(true);
    CScreenItem item = ItemAt(800, 0x1);
    // The element adds DRAW_HIDDEN to the caller's flags and keeps DRAW_FULL_STRENGTH. The
    // positions 0x8008 and 0x8005 are F sharp and C sharp on a treble staff.
    ExpectDrawn([&](CScoreDrawer& d) { key.Draw(&d, &item, DRAW_FULL_STRENGTH, 0); }, DRAW_FULL_STRENGTH | DRAW_HIDDEN,
                [&](CScoreDrawer& d) { d.DrawKeySignatureAt(800, CKeySignatureChunk::kSharps, {}, {0x8008, 0x8005}); },
                "hidden");
}

TEST_F(StaffElementDraw, TimeSignaturesDrawAtTheCentreOfTheirItemInTheirState)
{
    struct Case {
        int numerator, denominator;
        bool selected, hidden;
        int colourFlags;
    };
    // The caller passes the same flags in each case; selected and hidden come from the element's
    // own state and are added to them. A denominator of 0 goes through to the primitive unchanged.
    const Case cases[] = {{6, 8, false, false, DRAW_FULL_STRENGTH},
                          {4, 0, true, false, DRAW_FULL_STRENGTH | DRAW_SELECTED},
                          {2, 0, false, true, DRAW_FULL_STRENGTH | DRAW_HIDDEN}};
    for (const Case& c : cases) {
        CTimeSignatureChunk time(1);
        time.SetFraction(c.numerator, c.denominator, true);
        if (c.selected) time.Select();
        time.SetHidden(c.hidden);
        CScreenItem item = ItemAt(1000);  // 1000..1400
        // The x passed on is the middle of the item, (1000 + 1400) / 2 = 1200, and not its value
        // of 1000 as with clefs and keys.
        ExpectDrawn([&](CScoreDrawer& d) { time.Draw(&d, &item, DRAW_FULL_STRENGTH, 0); }, c.colourFlags,
                    [&](CScoreDrawer& d) { d.DrawTimeSignatureAt(1200, c.numerator, c.denominator, false); },
                    std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
    }
}

TEST_F(StaffElementDraw, OnTablatureWithoutNoteValuesTheTimeSignatureOnlyShowsGreyedOnTheActiveStaff)
{
    OneBar b;
    ASSERT_NE(b.measure, nullptr);
    CClefChunk* clef = b.measure->GetStartClef();
    // The test works whether or not the new bar already has a start clef. An added one has to be
    // linked into the measure before the line staff below can be a tablature staff.
    if (!clef) {
        clef = static_cast<CClefChunk*>(b.measure->AddChunk(std::make_unique<CClefChunk>(50)));
        b.measure->LinkClefs(nullptr);
    }
    ASSERT_NE(clef, nullptr);
    clef->SetKind(CLEF_TABLATURE);
    // The line staff is built on the measure's staff and shares the score's pools, so it must not
    // outlive the score. It is declared after the bar and is therefore destroyed first.
    CLineStaff tab(b.measure->GetStaff(), nullptr, &b.score.GetScreenItemPool(), &b.score.GetLinkPointPool(),
                   &b.score.GetVelocityItemPool(), &b.score.GetTempoItemPool());
    ASSERT_TRUE(tab.IsTablature());
    CTimeSignatureChunk time(1);
    time.SetFraction(3, 4, true);
    CScreenItem item = ItemAt(1000);
    // The signature learns from its item's line staff that it stands on tablature; it belongs to
    // no measure itself.
    item.lineStaff = &tab;
    app.AddBool(PROP_TAB_PRINT_NOTE_VALUES, false, false);
    // The flags carry the difference between the two calls: without DRAW_FULL_STRENGTH the staff
    // is not the active one and the signature disappears, with it the signature is drawn with
    // DRAW_HIDDEN added.
    ExpectNothing([&](CScoreDrawer& d) { time.Draw(&d, &item, 0, 0); }, "not the active staff");
    ExpectDrawn([&](CScoreDrawer& d) { time.Draw(&d, &item, DRAW_FULL_STRENGTH, 0); }, DRAW_FULL_STRENGTH | DRAW_HIDDEN,
                [&](CScoreDrawer& d) { d.DrawTimeSignatureAt(1200, 3, 4, true); }, "greyed");
    // Printed, it does not show at all.
    element->d.DetachDC();
    // The last argument of Attach is true for drawing on paper. Only the element's canvas needs
    // it, as nothing is compared with the reference here.
    element->d.Attach(&element->dc, false, true);
    ExpectNothing([&](CScoreDrawer& d) { time.Draw(&d, &item, DRAW_FULL_STRENGTH, 0); }, "paper");
    // Both canvases go back to screen drawing through the same steps, so that their recordings can
    // be compared again.
    for (Canvas* canvas : {element.get(), reference.get()}) {
        canvas->d.DetachDC();
        canvas->d.Attach(&canvas->dc, false, false);
    }
    // With note values printed on tablature it is an ordinary signature, drawn above the staff.
    app.SetBool(PROP_TAB_PRINT_NOTE_VALUES, true);
    // The last argument of DrawTimeSignatureAt is true on tablature in both settings. What changes
    // is that the signature now shows even with flags 0 and without DRAW_HIDDEN.
    ExpectDrawn([&](CScoreDrawer& d) { time.Draw(&d, &item, 0, 0); }, 0,
                [&](CScoreDrawer& d) { d.DrawTimeSignatureAt(1200, 3, 4, true); }, "note values printed");
}

TEST_F(StaffElementDraw, JumpsDrawTheirSymbolAtTheirPlacement)
{
    for (const int kind : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
        CJumpChunk jump(1, kind);
        // The placement is one packed number that has to reach the primitive unchanged, just like
        // the kind.
        jump.SetPlacement(0x8800c00);
        CScreenItem item = ItemAt(2500);
        ExpectDrawn([&](CScoreDrawer& d) { jump.Draw(&d, &item, DRAW_HIGHLIGHTED, 0); }, DRAW_HIGHLIGHTED,
                    [&](CScoreDrawer& d) { d.DrawJumpAt(2500, 0x8800c00, kind); }, "kind " + std::to_string(kind));
    }
    // No placement is set here, so the default one must be used. The hidden state again adds its
    // flag to the caller's 0.
    CJumpChunk hidden(2, JUMP_FINE);
    hidden.SetHidden(true);
    CScreenItem item = ItemAt(100);
    ExpectDrawn([&](CScoreDrawer& d) { hidden.Draw(&d, &item, 0, 0); }, DRAW_HIDDEN,
                [&](CScoreDrawer& d) { d.DrawJumpAt(100, static_cast<int>(CJumpChunk::kDefaultPlacement), JUMP_FINE); },
                "hidden");
}

TEST_F(StaffElementDraw, MeasuresDrawTheirStaffInTheColoursTheirStateAsksFor)
{
    struct Case {
        const char* label;
        DWORD hiddenLines;
        bool repeatLast, wholeSelected, rhythmError, showErrors;
        DWORD flags;
        bool fill;
        bool selected, error;  // what the staff is drawn with
    };
    // The last two columns are the result. Selected is true only for a selected measure that is
    // not drawn black. Error needs three things together: a rhythm error in the measure, the
    // document setting that shows it, and no DRAW_BLACK. The mask 0x11 has bits 0 and 4 set and so
    // hides the two outer lines of five.
    const Case cases[] = {
        {"plain", 0, false, false, false, true, DRAW_FULL_STRENGTH, false, false, false},
        {"hidden lines 0b10001", 0x11, false, false, false, true, DRAW_FULL_STRENGTH, false, false, false},
        {"simile", 0, true, false, false, true, DRAW_FULL_STRENGTH, false, false, false},
        {"whole selected", 0, false, true, false, true, DRAW_FULL_STRENGTH, false, true, false},
        {"selected, black", 0, false, true, false, true, DRAW_BLACK, false, false, false},
        {"rhythm error shown", 0, false, false, true, true, DRAW_FULL_STRENGTH, false, false, true},
        {"rhythm error not shown", 0, false, false, true, false, DRAW_FULL_STRENGTH, false, false, false},
        {"rhythm error, black", 0, false, false, true, true, DRAW_BLACK, false, false, false},
        {"fill", 0, false, false, false, true, 0, true, false, false},
    };
    for (const Case& c : cases) {
        // A new bar for each case keeps a selection, an error or a hidden line from leaking into
        // the next one.
        OneBar b;
        ASSERT_NE(b.measure, nullptr);
        b.properties.SetBool(PROP_DISPLAY_RHYTHMIC_ERRORS, c.showErrors);
        b.measure->SetParam(CMeasure::PARAM_HIDDEN_LINES, static_cast<int>(c.hiddenLines));
        b.measure->SetRepeatLast(c.repeatLast);
        if (c.wholeSelected) b.measure->SelectWhole();
        b.measure->SetRhythmError(c.rhythmError);
        element->dc.ClearCalls();
        reference->dc.ClearCalls();
        // ExpectDrawn does not fit here because it would push an element colour on the reference.
        // For staff lines the state goes into the primitive as its selected and error arguments
        // instead.
        b.measure->DrawStaffLines(&element->d, c.flags, c.fill);
        // The width 9000 is the bar's width times the justified scale of 1.0. The lines run over
        // the whole bar, insets included.
        reference->d.DrawStaffLines(5, 0x8000, c.hiddenLines, 9000, c.repeatLast, c.selected, c.error, c.fill);
        EXPECT_EQ(element->Calls(), reference->Calls()) << c.label;
    }
    // A highlighted measure fills like a selected one.
    OneBar b;
    ASSERT_NE(b.measure, nullptr);
    b.measure->HighlightWhole();
    element->dc.ClearCalls();
    reference->dc.ClearCalls();
    b.measure->DrawStaffLines(&element->d, DRAW_FULL_STRENGTH, false);
    reference->d.DrawStaffLines(5, 0x8000, 0, 9000, false, true, false, false);
    EXPECT_EQ(element->Calls(), reference->Calls());
}

TEST_F(StaffElementDraw, AMultiRestDrawsItsCountCentredOnTheContent)
{
    OneBar b;
    ASSERT_NE(b.measure, nullptr);
    // The insets of 1000 and 500 are unequal on purpose of the arithmetic: the content runs from
    // 1000 to 8500 with its middle at 4750, while the middle of the whole bar would be 4500.
    b.bar->SetMultiRest(12);
    ASSERT_EQ(b.bar->GetMultiRest(), 12);
    b.measure->DrawStaffLines(&element->d, DRAW_FULL_STRENGTH, false);
    reference->d.DrawStaffLines(5, 0x8000, 0, 9000, false, false, false, false);
    // (9000 - 500 - 1000) / 2 + 1000
    reference->d.DrawMultiRestAt(4750, 12);
    // The order counts as well: the staff lines have to come before the rest.
    EXPECT_EQ(element->Calls(), reference->Calls());
}

// Three vertical events with lyric markers at x 1000, 3000 and 5000 in a bar of justified width
// 9000 (the line's content ends there).
struct LyricLine {
    LyricLine()
    {
        if (!b.measure) return;
        // This replaces the insets 1000 and 500 from OneBar, so that the content ends at the full
        // 9000 on which the line end limits are based.
        b.bar->SetInsets(0, 0);
        // The events are filled in order and the loop stops at the first failure. A test therefore
        // only has to check that events[2] is not null to know that all three exist.
        for (int i = 0; i < 3; ++i) {
            events[i] = b.measure->InsertVerticalEvent(nullptr, 0x1000 * (i + 1));
            if (!events[i]) return;
            items[i].element = events[i];
            // The x positions 1000, 3000 and 5000 live in the items alone. The number given to
            // InsertVerticalEvent is independent of them and only has to rise from event to event.
            items[i].value = 1000 + 2000 * i;
            items[i].flags = ITEM_LYRIC;
        }
    }
    void Set(int event, int verse, const char* text, char separator, int width)
    {
        // The verse is given twice, inside the lyric and as the slot it is stored in, and the two
        // must agree. The width is set by hand because hyphens and extenders are placed from it,
        // which keeps the expected positions exact.
        events[event]->SetLyric(tagVeLyric(CString(text), separator, verse), verse);
        events[event]->SetLyricWidth(verse, width);
    }
    // The drawing of event i between its neighbours given (-1: none).
    void Draw(CScoreDrawer& d, int i, int previous, int next) const
    {
        // A null neighbour stands for the end of the line on that side.
        events[i]->DrawLyrics(&d, &items[i], previous < 0 ? nullptr : &items[previous], next < 0 ? nullptr : &items[next]);
    }
    OneBar b;
    CVerticalEventChunk* events[3] = {};
    CScreenItem items[3];
};

// The same placement is expected for every verse; the verse itself is a separate argument of the
// lyric primitives.
constexpr int kLyricBase = 0x87FF900;

TEST_F(StaffElementDraw, ASyllableWithAHyphenDrawsItHalfwayToTheNextSyllable)
{
    LyricLine l;
    ASSERT_NE(l.events[2], nullptr);
    l.Set(0, 0, "la", '-', 400);
    l.Set(0, 1, "sun", ' ', 500);
    l.Set(1, 0, "di", ' ', 600);
    element->dc.ClearCalls();
    // The drawing goes verse by verse, and a hyphen follows its own syllable before the next verse
    // begins. The second verse ends in a space and gets no connecting mark. The hyphen lies midway
    // between the right edge of the first syllable, 1200, and the left edge of the next, 2700.
    l.Draw(element->d, 0, -1, 1);
    reference->d.DrawLyricAt(1000, kLyricBase, 0, 0, CString("la"));
    // ((400 / 2 + 1000) + (3000 - 600 / 2)) / 2
    reference->d.DrawLyricAt(1950, kLyricBase, 0, 0, CString("-"));
    reference->d.DrawLyricAt(1000, kLyricBase, 1, 0, CString("sun"));
    EXPECT_EQ(element->Calls(), reference->Calls());
}

TEST_F(StaffElementDraw, NoHyphenLeadsToASyllableThatIsAHyphen)
{
    LyricLine l;
    ASSERT_NE(l.events[2], nullptr);
    l.Set(0, 0, "la", '-', 400);
    // The next syllable already is the hyphen and is drawn with its own event, so event 0 must not
    // add a second one in front of it.
    l.Set(1, 0, "-", ' ', 0);
    l.Draw(element->d, 0, -1, 1);
    reference->d.DrawLyricAt(1000, kLyricBase, 0, 0, CString("la"));
    EXPECT_EQ(element->Calls(), reference->Calls());
}

TEST_F(StaffElementDraw, AtTheLineEndHyphensAndExtendersReachHalfwayToTheContentEnd)
{
    LyricLine l;
    ASSERT_NE(l.events[2], nullptr);
    l.Set(2, 0, "lo", '_', 400);
    l.Set(2, 1, "ra", '-', 300);
    // Without a next event the limit comes from the content end instead of a syllable. The
    // extender starts at the right edge of its syllable, 5000 + 400 / 2 = 5200, and the hyphen of
    // the other verse is centred between 5150 and 7000.
    l.Draw(element->d, 2, 1, -1);
    // The limit is 5000 + (9000 - 5000) / 2 = 7000.
    reference->d.DrawLyricAt(5000, kLyricBase, 0, 0, CString("lo"));
    reference->d.DrawLyricExtension(5200, 7000, kLyricBase, 0, 0, CString("_"));
    reference->d.DrawLyricAt(5000, kLyricBase, 1, 0, CString("ra"));
    // ((300 / 2 + 5000) + 7000) / 2
    reference->d.DrawLyricAt(6075, kLyricBase, 1, 0, CString("-"));
    EXPECT_EQ(element->Calls(), reference->Calls());
}

TEST_F(StaffElementDraw, AnExtenderSyllableRunsFromThePreviousSyllableToTheEvent)
{
    LyricLine l;
    ASSERT_NE(l.events[2], nullptr);
    l.Set(1, 0, "sing", ' ', 600);
    l.Set(2, 0, "_", ' ', 0);
    l.Set(0, 0, "_", ' ', 0);
    // A syllable that is just an underscore is drawn as a line that ends at its own event, not as
    // text. Here it starts at the right edge of the previous syllable.
    l.Draw(element->d, 2, 1, -1);
    // From 3000 + 600 / 2; without a previous event from half the event's x.
    reference->d.DrawLyricExtension(3300, 5000, kLyricBase, 0, 0, CString("_"));
    // Both drawings add up in one recording, so the reference calls must come in the same order.
    // The first event has nothing to its left, and its line starts at 1000 / 2 = 500.
    l.Draw(element->d, 0, -1, 1);
    reference->d.DrawLyricExtension(500, 1000, kLyricBase, 0, 0, CString("_"));
    EXPECT_EQ(element->Calls(), reference->Calls());
}

TEST_F(StaffElementDraw, AnEventWithoutAMeasureDrawsNoLyrics)
{
    // The event is created directly instead of through a measure. It has a syllable to draw, so an
    // empty recording can only come from the lack of a measure.
    CVerticalEventChunk event(1);
    event.SetLyric(tagVeLyric(CString("la"), ' ', 0), 0);
    CScreenItem item = ItemAt(1000);
    item.element = &event;
    ExpectNothing([&](CScoreDrawer& d) { event.DrawLyrics(&d, &item, nullptr, nullptr); }, "detached");
}

// An element that notes how each of its items was drawn: the current line staff, the x origin and
// the flags.
class CProbeChunk : public CChunk {
public:
    struct Drawn {
        const CLineStaff* staff;
        int origin;
        DWORD flags;
        bool operator==(const Drawn& o) const { return staff == o.staff && origin == o.origin && flags == o.flags; }
    };
    CProbeChunk() : CChunk(MakeTag("prob"), 1) {}
    // The item is ignored. What counts is the state in which the base class calls this method, so
    // the drawer's staff and origin are copied at that moment, before the next item changes them.
    void Draw(CScoreDrawer* drawer, CScreenItem*, DWORD flags, DWORD) override
    {
        drawn.push_back({drawer->GetCurrentLineStaff(), drawer->m_xOrigin, flags});
    }
    UINT GetToolId() const override { return 0; }
    std::vector<Drawn> drawn;
};

TEST_F(StaffElementDraw, AnElementDrawsEachItemOnItsOwnLineStaffAndMarksTheGivenOne)
{
    const CLineStaff* upper = reinterpret_cast<const CLineStaff*>(uintptr_t{0x300});
    const CLineStaff* lower = reinterpret_cast<const CLineStaff*>(uintptr_t{0x400});
    CScoreDrawer& d = element->d;
    // Reset drops the single staff set up by the canvas. The two new staves get different x
    // offsets, 700 and 300, so that a wrong origin shows in the comparison.
    d.Reset(4);
    d.AddPageFrame(Canvas::Page(), 40000, 40000, 0, 0, 0, 0, 0, 0, false);
    d.AddStaffFrame(1, upper, 700, 2000, 160, 2000, 2, false, false, true, false, false, {}, 0x8008, 0x8000);
    d.AddStaffFrame(2, lower, 300, 2000, 160, 2000, 2, false, false, false, true, false, {}, 0x8008, 0x8000);
    // The origins are read back from the frames, so the test does not depend on how offsets and
    // zoom turn into them.
    const int upperOrigin = d.GetPageFrames()[0].staffFrames[0].xOrigin;
    const int lowerOrigin = d.GetPageFrames()[0].staffFrames[1].xOrigin;
    d.SetCurrentLineStaff(Canvas::Staff());
    // The drawer starts on a staff that has no frame any more and with an arbitrary origin of 55.
    // Neither can arise from drawing the items, so finding both at the end proves that they were
    // restored.
    d.m_xOrigin = 55;

    // The pool is declared before the probe, so it still exists when the probe that has items in
    // it is destroyed.
    CScreenItemPool pool;
    CProbeChunk probe;
    // The upper staff comes twice and not in a row, which shows that items are drawn in their own
    // order and not grouped by staff.
    for (const CLineStaff* staff : {upper, lower, upper}) {
        const int index = pool.Alloc();
        pool.Get(index)->Set(&probe, 0, 0, 10, 10, 0);
        pool.Get(index)->lineStaff = const_cast<CLineStaff*>(staff);
    }
    const DWORD flags = DRAW_FULL_STRENGTH | 0x1000;
    // Items on the given staff are drawn with DRAW_FULL_STRENGTH, and for the others the flag is
    // removed. The unrelated bit 0x1000 has to survive on all three.
    probe.DrawScreenItems(&d, lower, flags, 0);
    using D = CProbeChunk::Drawn;
    EXPECT_EQ(probe.drawn, (std::vector<D>{{upper, upperOrigin, 0x1000}, {lower, lowerOrigin, flags}, {upper, upperOrigin, 0x1000}}));
    probe.drawn.clear();
    // With no staff given, every item gets DRAW_FULL_STRENGTH, although the caller passed 0.
    probe.DrawScreenItems(&d, nullptr, 0, 0);
    EXPECT_EQ(probe.drawn, (std::vector<D>{{upper, upperOrigin, DRAW_FULL_STRENGTH}, {lower, lowerOrigin, DRAW_FULL_STRENGTH},
                                           {upper, upperOrigin, DRAW_FULL_STRENGTH}}));
    probe.drawn.clear();
    // The first argument picks the items and the third one the staff that is marked. The two upper
    // items are drawn, and they lose the flag because the lower staff is the marked one.
    probe.DrawScreenItemsOf(upper, &d, lower, DRAW_FULL_STRENGTH, 0);
    EXPECT_EQ(probe.drawn, (std::vector<D>{{upper, upperOrigin, 0}, {upper, upperOrigin, 0}}));
    probe.drawn.clear();
    // Now the picked staff is also the marked one, so the flag is added to the 0 that was passed.
    probe.DrawScreenItemsOf(upper, &d, upper, 0, 0);
    EXPECT_EQ(probe.drawn, (std::vector<D>{{upper, upperOrigin, DRAW_FULL_STRENGTH}, {upper, upperOrigin, DRAW_FULL_STRENGTH}}));
    // The drawer's line staff and x origin are as they were.
    EXPECT_EQ(d.GetCurrentLineStaff(), Canvas::Staff());
    EXPECT_EQ(d.m_xOrigin, 55);
    // The items must not keep the made-up staff addresses when the probe and the pool are
    // destroyed, since clean-up could follow them.
    for (const DWORD index : probe.GetScreenItems()) pool.Get(static_cast<int>(index))->lineStaff = nullptr;
}

TEST(ElementTools, BarlinesAndJumpsMatchTheToolsOfTheirKinds)
{
    struct Case {
        bool jump;
        DWORD flags;
        UINT tool;
        DWORD extra;
        bool matches;
    };
    // A barline between two bars with an ending starting at it; a Fine jump.
    const Case cases[] = {
        {false, 0, 0, 1, true},
        {false, TOOL_FLAG_PALETTE, 0, 0, true},
        {false, TOOL_FLAG_PALETTE, 16461, 0, true},
        {false, TOOL_FLAG_PALETTE, 16468, 0, true},
        {false, TOOL_FLAG_PALETTE, 16469, 0, false},
        {false, TOOL_FLAG_TOOL, 16472, 0, true},
        {false, TOOL_FLAG_TOOL, 16560, 0, true},
        {false, TOOL_FLAG_TOOL, 16473 + 1, 0, false},
        {false, 0x1000, 16447, 0, true},
        {false, 0x2000, 16447, 0, true},
        {false, TOOL_FLAG_ANY, 16447, 0, true},
        {false, TOOL_FLAG_TOOL | TOOL_FLAG_SYMBOLS, 0, 0, true},
        {false, 0, 0, 0, false},
        {true, 0, 5, 1, true},
        {true, TOOL_FLAG_PALETTE, 0, 0, true},
        {true, TOOL_FLAG_PALETTE, 16466, 0, true},
        {true, TOOL_FLAG_PALETTE, 16468, 0, false},
        {true, TOOL_FLAG_PALETTE, 16473, 0, false},
        {true, TOOL_FLAG_PALETTE, 16559, 0, true},
        {true, TOOL_FLAG_TOOL, 16466, 0, false},
        {true, TOOL_FLAG_TOOL | TOOL_FLAG_SYMBOLS, 0, 0, true},
        {true, 0x1000, 0, 0, false},
    };
    OneBar b;
    ASSERT_NE(b.bar, nullptr);
    CBarlineChunk barline(1, nullptr, BARLINE_DOUBLE);
    // The same bar on both sides is enough, as the tools only ask that there is one before and one
    // after.
    barline.SetBarBefore(b.bar);
    barline.SetBarAfter(b.bar);
    // Bit 0 of the mask stands for ending 1.
    barline.StoreEndingMask(1);
    CJumpChunk jump(2, JUMP_FINE);
    for (const Case& c : cases) {
        // The two element types have no common type of their own, so one branch is cast to the
        // base class. The result stays a reference, and neither element is copied.
        const CChunk& element = c.jump ? static_cast<const CChunk&>(jump) : barline;
        EXPECT_EQ(element.MatchesTool(c.flags, c.tool, c.extra), c.matches)
            << (c.jump ? "jump " : "barline ") << c.flags << ' ' << c.tool;
    }
    // Without a bar on both sides the barline tools do not apply.
    barline.SetBarAfter(nullptr);
    EXPECT_FALSE(barline.MatchesTool(TOOL_FLAG_PALETTE, 16456, 0));
    // Both links are cleared by now, so the barline does not refer to the bar any more when it is
    // destroyed.
    barline.SetBarBefore(nullptr);
}

TEST(ElementTools, ClefsSignaturesBarlinesAndJumpsShowNoFurtherAttributes)
{
    CClefChunk clef(1);
    CKeySignatureChunk key(2);
    CTimeSignatureChunk time(3);
    CBarlineChunk barline(4);
    CJumpChunk jump(5, JUMP_CODA);
    // The list type is spelled out because the five pointers have different types, from which it
    // could not be deduced.
    for (const CChunk* element : std::initializer_list<const CChunk*>{&clef, &key, &time, &barline, &jump}) {
        EXPECT_EQ(element->GetExtraToolId1(), 0u);
        EXPECT_EQ(element->GetExtraToolId2(), 0u);
        EXPECT_EQ(element->GetExtraToolId3(), 0u);
        EXPECT_EQ(element->GetExtraToolId4(), 0u);
    }
}

// Two staves over four bars on one page: bars 0-1 on the first line, 2-3 on the second. The part
// opens with a left repeat; the double repeat between bars 1 and 2 ends the first line, starts
// endings 1 and 2 and closes an ending; a double barline follows bar 2 and an ending barline with
// a Fine closes the part. The bars are numbered 1 to 4 from their start barlines on.
struct TwoLines {
    TwoLines() : s({line_parts::StaffRow{}, line_parts::StaffRow{}}, 4)
    {
        if (!s.part) return;
        auto page = std::make_unique<CScorePage>(line_parts::FormatOf(40000, 200000), 0, s.part);
        // The bars are given as first and last index, both included. Bars 1 and 2 end up on
        // different lines, so the barline between them belongs to two lines.
        for (const auto& [first, last] : {std::pair{0, 1}, std::pair{2, 3}}) {
            auto line = line_parts::LineOf(*s.part, first, last);
            EXPECT_TRUE(page->AddLine(line));
        }
        std::vector<std::unique_ptr<CScorePage>> pages;
        pages.push_back(std::move(page));
        s.part->SetPages(std::move(pages));
        // Four bars have five barlines. The index into this array is the one that Barline takes.
        const int kinds[] = {BARLINE_LEFT_REPEAT, BARLINE_SINGLE, BARLINE_DOUBLE_REPEAT, BARLINE_DOUBLE, BARLINE_ENDING};
        for (int j = 0; j < 5; ++j) {
            CBarlineChunk* b = Barline(j);
            b->SetParam(CBarlineChunk::PARAM_KIND, kinds[j]);
            b->SetBarNumber(j + 1);
        }
        // Mask 3 has bits 0 and 1 set, for endings 1 and 2.
        Barline(2)->StoreEndingMask(3);
        Barline(2)->StoreEndingEnd(true);
        Barline(4)->AddJump(std::make_unique<CJumpChunk>(900, JUMP_FINE));
        // The screen items are built last because they depend on what was set above: the left
        // repeat that opens the part, for example, takes two items on its line.
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 2; ++k) Line(i)->GetLineStaff(k)->BuildScreenItems(false);
    }
    // Barline j: the start barline of bar j, the last one the end barline of bar 3.
    CBarlineChunk* Barline(int j) const
    {
        CSystemManager* grid = s.Grid();
        // The start barline of bar j is also the one that ends bar j - 1, so only the last barline
        // has to be fetched from the end of a bar.
        return j < 4 ? grid->GetSystem(j)->GetStartBarline() : grid->GetSystem(3)->GetEndBarline();
    }
    CPageLine* Line(int i) const { return s.part->GetPage(0)->GetLine(i); }
    CScreenItem* Item(int index) { return s.score.GetScreenItemPool().Get(index); }
    line_parts::ScoreWithPart s;
};

// A drawing context on a recording DC with the frames of the score's pages.
struct PageCanvas {
    explicit PageCanvas(CScore& score)
    {
        d.SetZoomPercent(10.0);
        d.Reset(4);
        // Each canvas lays out the same score for its own drawer, which gives both equal frames.
        // This is done before the DC is attached.
        score.LayoutAll(d);
        d.Attach(&dc, false, false);
    }
    ~PageCanvas() { d.DetachDC(); }
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> out;
        for (const GdiCall& c : dc.GetCalls()) out.push_back(c.ToString(true) + " \"" + std::string(c.text.GetString()) + "\"");
        return out;
    }
    CRecordingDC dc;
    CScoreDrawer d;
};

TEST_F(StaffElementDraw, BarlinesChooseTheirStrokesNumbersAndEndingsByTheirPlaceOnTheLine)
{
    TwoLines t;
    ASSERT_NE(t.s.part, nullptr);
    PageCanvas drawn(t.s.score), expected(t.s.score);
    struct Case {
        int line, item;      // barline item of the line's bottom line staff, in list order
        int barline;
        int kind;
        bool atStart, atEnd;
        int number;
        int endings;
        bool closes;
    };
    // Barlines 1 and 3 pass on their numbers 2 and 4. The barlines at a line's start or end pass
    // 0, so the number 3 stored on the double repeat does not appear on either line.
    const Case cases[] = {
        // The left repeat opening the part: one thin line, no number on the first barline, then
        // the repeat after the line's signatures.
        {0, 0, 0, BARLINE_LEFT_REPEAT, true, false, 0, 0, false},
        {0, 1, 0, BARLINE_LEFT_REPEAT, false, false, 0, 0, false},
        {0, 2, 1, BARLINE_SINGLE, false, false, 2, 0, false},
        // The double repeat ends the line as a right repeat with its endings and the closing hook,
        // and opens the next one as a thin line whose endings wait for the repeat's second place.
        {0, 3, 2, BARLINE_DOUBLE_REPEAT, false, true, 0, 3, true},
        {1, 0, 2, BARLINE_DOUBLE_REPEAT, true, false, 0, 0, false},
        {1, 1, 2, BARLINE_LEFT_REPEAT, false, false, 0, 3, false},
        {1, 2, 3, BARLINE_DOUBLE, false, false, 4, 0, false},
        {1, 3, 4, BARLINE_ENDING, false, true, 0, 0, false},
    };
    // The barline is taken from the bottom line staff, since that is the one that draws for all
    // staves of the line. The item is checked to belong to the expected barline first, so that a
    // shift in the list is reported as such.
    for (const Case& c : cases) {
        CPageLine* line = t.Line(c.line);
        const CLineStaff* bottom = line->GetLastLineStaff();
        const std::vector<int>& items = bottom->GetBarlineItems();
        ASSERT_LT(c.item, static_cast<int>(items.size()));
        CScreenItem* item = t.Item(items[static_cast<size_t>(c.item)]);
        ASSERT_EQ(item->element, t.Barline(c.barline)) << c.line << ' ' << c.item;
        // Both drawers start from the same staff and origin, because item positions are relative
        // to that origin.
        for (PageCanvas* canvas : {&drawn, &expected}) {
            canvas->d.SetCurrentLineStaff(bottom);
            canvas->d.UseStaffOrigin();
            canvas->dc.ClearCalls();
        }
        item->Draw(&drawn.d, DRAW_FULL_STRENGTH, nullptr, 0);
        CScoreDrawer& d = expected.d;
        d.PushElementColor(DRAW_FULL_STRENGTH, -1, 0);
        // Although the bottom staff is asked to draw, the strokes start from the first staff of
        // the line. The origin is moved by the item's value, so that the primitives draw at x 0 of
        // the barline.
        d.SetCurrentLineStaff(line->GetFirstLineStaff());
        d.PushOrigin();
        d.m_xOrigin += item->value;
        d.DrawBarline(c.kind, c.atStart, c.atEnd);
        // Number and endings belong above the first staff that is shown, which need not be the
        // first one of the line.
        d.SetCurrentLineStaff(line->GetFirstShownLineStaff());
        d.DrawMeasureNumber(c.number);
        d.DrawVoltas(c.atStart, c.atEnd, c.endings, c.closes);
        d.PopOrigin();
        d.SetCurrentLineStaff(bottom);
        d.PopElementColor(1);
        EXPECT_EQ(drawn.Calls(), expected.Calls()) << "line " << c.line << " item " << c.item;
        // After drawing, the caller must find its own staff and origin again, even though both
        // were changed in between.
        EXPECT_EQ(drawn.d.GetCurrentLineStaff(), bottom);
        EXPECT_EQ(drawn.d.m_xOrigin, expected.d.m_xOrigin);
        EXPECT_EQ(drawn.d.PenDepth(), 0u);
    }
}

TEST_F(StaffElementDraw, OnlyTheBottomStaffsBarlineDrawsUnlessEveryStaffIsAskedWithItsJumps)
{
    TwoLines t;
    ASSERT_NE(t.s.part, nullptr);
    PageCanvas drawn(t.s.score), expected(t.s.score);
    CPageLine* line = t.Line(1);
    CLineStaff* top = line->GetFirstLineStaff();
    // The last barline item of the top line staff: the part's end barline with its Fine.
    const std::vector<int>& items = top->GetBarlineItems();
    ASSERT_FALSE(items.empty());
    CScreenItem* item = t.Item(items.back());
    ASSERT_EQ(item->element, t.Barline(4));
    drawn.d.SetCurrentLineStaff(top);
    drawn.d.UseStaffOrigin();
    drawn.dc.ClearCalls();
    // With a last argument of 0 a staff other than the bottom one leaves the barline alone, and
    // nothing may be recorded.
    item->Draw(&drawn.d, DRAW_FULL_STRENGTH, nullptr, 0);
    EXPECT_TRUE(drawn.Calls().empty());

    CJumpChunk* fine = t.Barline(4)->GetJump(0);
    ASSERT_FALSE(fine->GetScreenItems().empty());
    CScreenItem* jumpItem = t.Item(static_cast<int>(fine->GetScreenItems()[0]));
    ASSERT_NE(jumpItem, nullptr);
    // The Fine has its item on the top staff, so it has to appear when this staff draws its
    // barline together with the jumps.
    ASSERT_EQ(jumpItem->lineStaff, top);
    for (PageCanvas* canvas : {&drawn, &expected}) {
        canvas->d.SetCurrentLineStaff(top);
        canvas->d.UseStaffOrigin();
        canvas->dc.ClearCalls();
    }
    // With a last argument of 1 the staff draws its own barline although it is not the bottom one,
    // and the jumps of the barline follow.
    item->Draw(&drawn.d, DRAW_FULL_STRENGTH, nullptr, 1);
    CScoreDrawer& d = expected.d;
    const int origin = d.m_xOrigin;
    d.PushElementColor(DRAW_FULL_STRENGTH, -1, 0);
    d.SetCurrentLineStaff(top);
    d.m_xOrigin += item->value;
    // No measure number call is expected in this mode. The barline starts no ending and closes
    // none, hence the 0 and false for the endings.
    d.DrawBarline(BARLINE_ENDING, false, true);
    d.DrawVoltas(false, true, 0, false);
    // The origin goes back before the jump is drawn, because the jump item's value is measured
    // from the staff and not from the barline. Left shifted, the Fine would move right by the
    // barline's position.
    d.m_xOrigin = origin;
    d.PopElementColor(1);
    // The jump is an element of its own and pushes its own colour, after the barline has popped
    // the one it used.
    d.PushElementColor(DRAW_FULL_STRENGTH, -1, 0);
    d.DrawJumpAt(jumpItem->value, static_cast<int>(CJumpChunk::kDefaultPlacement), JUMP_FINE);
    d.PopElementColor(1);
    EXPECT_EQ(drawn.Calls(), expected.Calls());
    EXPECT_EQ(drawn.d.GetCurrentLineStaff(), top);
    EXPECT_EQ(drawn.d.m_xOrigin, origin);
}

} // namespace

}  // namespace staff_element_draw_test
