// How the grid view answers the document's hints, and the synchronised scroll it sends.
#include "tests/midi/views/GridViewFixture.h"

#include "app/settings/PropertyIds.h"
#include "midi/model/MidiIterator.h"
#include "platform/ui/Frame.h"
#include "platform/ui/FrameIds.h"
#include "playback/PlayHints.h"

namespace grid_test {
namespace {

tagMidiPosition At(CMidiTrackEvent* event)
{
    tagMidiPosition position;
    position.event = event;
    return position;
}

TEST_F(GridViewTest, ARebuildKeepsTheHoverItemOfTheSameEvent)
{
    CMidiNote* note = AddNote(1, 0, 0, 120);
    ShowPart();
    CMidiRect* item = view->GetViewItem(note);
    ASSERT_NE(nullptr, item);
    // Highlights are counted, and the hover item carries one count that the rebuild has to hand
    // on.
    item->Highlight(true);
    view->SetHoverItem(item);
    view->OnMidiUpdate(nullptr, 0, nullptr);
    // The item is looked up again by its note, as the rebuild may have replaced the rectangle
    // behind the old pointer.
    CMidiRect* rebuilt = view->GetViewItem(note);
    ASSERT_NE(nullptr, rebuilt);
    EXPECT_EQ(rebuilt, view->GetHoverItem());
    EXPECT_EQ(1, rebuilt->GetHighlightCount());
}

TEST_F(GridViewTest, PlayHighlightsLightTheEventsItemOfThisPartOnly)
{
    CMidiNote* note = AddNote(1, 0, 400, 200);  // split over the bar line into two pieces
    // 400 + 200 = 600 passes the bar end at 480, which gives pieces of 80 and 120 ticks. This runs
    // before ShowPart so that both pieces have items.
    ASSERT_TRUE(part->GetTrack(1)->SetNoteLength(note, 200));
    ShowPart();
    CMidiNote* second = note->GetContinuation();
    ASSERT_NE(nullptr, second);
    // In notated mode a played piece stands for its first piece, whose chain lights up.
    CPlayHighlight on(At(second), true);
    view->OnMidiUpdate(nullptr, MIDI_HINT_PLAY_HIGHLIGHT, &on);
    EXPECT_EQ(1, view->GetViewItem(note)->GetHighlightCount());
    EXPECT_EQ(1, view->GetViewItem(second)->GetHighlightCount());
    CPlayHighlight off(At(second), false);
    view->OnMidiUpdate(nullptr, MIDI_HINT_PLAY_HIGHLIGHT, &off);
    EXPECT_EQ(0, view->GetViewItem(note)->GetHighlightCount());

    CMidiPart* other = doc.model.AddPart(1, 2);
    auto foreign = std::make_unique<CMidiNote>(doc.model.song.NewObjectId(), 60, 90, 0, 60);
    auto* elsewhere = static_cast<CMidiNote*>(other->GetTrack(1)->GetMeasureByIndex(0)->AddEvent(std::move(foreign)));
    CPlayHighlight outside(At(elsewhere), true);
    view->OnMidiUpdate(nullptr, MIDI_HINT_PLAY_HIGHLIGHT, &outside);
    EXPECT_EQ(0, view->GetViewItem(note)->GetHighlightCount());
}

TEST_F(GridViewTest, PlayTimeHintsMoveTheLineOnlyWhilePlaying)
{
    ShowPart();
    CPlayTimeHint stopped(&doc.model.song, {480}, 480, false);
    view->OnMidiUpdate(nullptr, MIDI_HINT_PLAY_TIME, &stopped);
    // -1 is the position without a line; the last argument of the hint, false here, is what keeps
    // the line from moving.
    EXPECT_EQ(-1, view->GetPlayPosition());
    CPlayTimeHint playing(&doc.model.song, {480}, 480, true);
    view->OnMidiUpdate(nullptr, MIDI_HINT_PLAY_TIME, &playing);
    EXPECT_EQ(480, view->GetPlayPosition());
    // A negative part time (played to the end) takes the line away.
    CPlayTimeHint ended(&doc.model.song, {-2}, 960, true);
    view->OnMidiUpdate(nullptr, MIDI_HINT_PLAY_TIME, &ended);
    // The negative part time is kept as sent, so this is -2 and not the -1 of a view whose line
    // was erased.
    EXPECT_EQ(-2, view->GetPlayPosition());
    // A refresh while the song is stopped erases the line.
    view->OnMidiUpdate(nullptr, MIDI_HINT_PLAY_TIME, &playing);
    // The hint before it has put the line back at 480, so the -1 below can come from the refresh
    // alone.
    view->OnMidiUpdate(nullptr, MIDI_HINT_PLAY_REFRESH, nullptr);
    EXPECT_EQ(-1, view->GetPlayPosition());
}

TEST_F(GridViewTest, ARemovedPartIsReplacedByTheNextOrThePreviousPart)
{
    CMidiPart* second = doc.model.AddPart(1, 2);
    CMidiPart* third = doc.model.AddPart(1, 2);
    view->SetPart(second);
    // The hint announces a removal that the test never carries out, so second stays in the model
    // and can be chosen again when third goes.
    CMidiPartRemoveHint removeSecond(MIDI_HINT_PART_REMOVING, second, second->GetId());
    view->OnMidiUpdate(nullptr, MIDI_HINT_PART_REMOVING, &removeSecond);
    EXPECT_EQ(third, view->GetPart());
    EXPECT_EQ(third->GetDisplayName(false), doc.title);
    CMidiPartRemoveHint removeThird(MIDI_HINT_PART_REMOVING, third, third->GetId());
    // third is the last part, so with no next one the view falls back to the previous.
    view->OnMidiUpdate(nullptr, MIDI_HINT_PART_REMOVING, &removeThird);
    EXPECT_EQ(second, view->GetPart());
    // Another part's removal leaves the view alone.
    view->OnMidiUpdate(nullptr, MIDI_HINT_PART_REMOVING, &removeThird);
    EXPECT_EQ(second, view->GetPart());
}

TEST_F(GridViewTest, SynchronizeHintsScrollTheViewOfTheSamePartOnly)
{
    while (part->GetSystemCount() < 60) part->AppendSystem(true);
    ShowPart();
    CMidiPart* other = doc.model.AddPart(1, 2);
    CSynchronizeHint foreign(other, 4800);
    view->OnMidiUpdate(nullptr, MIDI_HINT_SYNCHRONIZE, &foreign);
    EXPECT_EQ(0, view->GetScrollPosition().x);
    CSynchronizeHint same(part, 4800);
    view->OnMidiUpdate(nullptr, MIDI_HINT_SYNCHRONIZE, &same);
    // 4800 ticks at the default 0.175 pixels a tick are 840 pixels. The 60 bars make the song 5040
    // pixels long, so the position is not cut off at the end.
    EXPECT_EQ(840, view->GetScrollPosition().x);
}

TEST_F(GridViewTest, AHorizontalScrollWithSynchronizeOnSendsTheLeftEdgesTick)
{
    while (part->GetSystemCount() < 60) part->AppendSystem(true);
    ShowPart();
    // The synchronize setting is not yet on, so this scroll must leave the delivered list empty;
    // otherwise the count of 1 below would not hold.
    view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0);
    EXPECT_TRUE(doc.delivered.empty());
    app.SetHiddenBool(PROP_MIDI_VIEWS_SYNCHRONIZED, true);
    view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), 0);
    ASSERT_EQ(1u, doc.delivered.size());
    EXPECT_EQ(view, doc.delivered[0].sender);
    EXPECT_EQ(MIDI_HINT_SYNCHRONIZE, doc.delivered[0].code);
    // The expected tick is read at the right edge of the left band, where the grid begins; x = 0
    // would lie under the band.
    EXPECT_EQ(view->PointToUnits(view->GetLeftBand(), 0).x, doc.delivered[0].tick);
    EXPECT_GT(doc.delivered[0].tick, 0);
}

TEST_F(GridViewTest, WithoutAPartEveryHintIsIgnored)
{
    AddNote(1, 0, 0, 120);
    view->OnMidiUpdate(nullptr, 0, nullptr);
    // The document has a part and a note, but neither ShowPart nor SetPart has given them to the
    // view, so the rebuild finds no rows.
    EXPECT_TRUE(view->GetRows().empty());
    CPlayTimeHint playing(&doc.model.song, {480}, 480, true);
    view->OnMidiUpdate(nullptr, MIDI_HINT_PLAY_TIME, &playing);
    EXPECT_EQ(-1, view->GetPlayPosition());
}

}  // namespace
}  // namespace grid_test

namespace grid_test {
namespace {

TEST_F(GridViewTest, RemovingTheOnlyPartClosesTheViewsFrame)
{
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->CreateEx(0, nullptr, "Overview", WS_OVERLAPPEDWINDOW, CRect(0, 0, 800, 600), nullptr, 0));
    auto* framed = new CTestGridView;
    framed->InjectClientSize(CSize(kWidth, kHeight));
    doc.AddView(framed);
    ASSERT_TRUE(framed->Create(nullptr, "Grid", WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), frame, AFX_IDW_PANE_FIRST));
    framed->SetPart(part);
    // The handle is copied first, because closing the frame may delete the object that frame
    // points to.
    const HWND hwnd = frame->m_hWnd;
    CMidiPartRemoveHint removal(MIDI_HINT_PART_REMOVING, part, part->GetId());
    framed->OnMidiUpdate(nullptr, MIDI_HINT_PART_REMOVING, &removal);
    // The closing may still wait in the message queue, so the queue is emptied before the handle
    // is tested.
    AfxPumpPending();
    EXPECT_FALSE(::IsWindow(hwnd));
}

}  // namespace
}  // namespace grid_test
