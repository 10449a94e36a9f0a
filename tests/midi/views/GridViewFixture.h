// A headless grid view over a song built through the model: rows are the part's tracks, one item
// per note piece, in an 800 x 600 client; the document answers the MIDI views' services and
// records the hints it is asked to deliver.
#pragma once

#include "tests/midi/model/MidiTestDocument.h"

#include "app/settings/Catalogue.h"
#include "app/settings/PropertiesOwner.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/views/MidiViewBase.h"
#include "midi/views/MidiViewDocument.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/WinThread.h"

#include <gtest/gtest.h>

#include <vector>

namespace grid_test {

struct DeliveredHint {
    CView* sender;
    int code;
    int tick;  // a synchronise hint's tick, else -1
};

class CGridTestDocument : public CDocument, public IMidiViewDocument {
public:
    midi_test::TestMidiDocument model;
    bool hasScore = false;
    bool ownsSong = true;
    std::vector<DeliveredHint> delivered;
    CString title;

    CMidi* GetMidiSong() const override { return ownsSong ? const_cast<CMidi*>(&model.song) : nullptr; }
    bool HasScore() const override { return hasScore; }
    COperationTransaction* GetMidiTransaction() override { return &model.transaction; }
    COperationHistory* GetMidiHistory() override { return &model.history; }
    void DeliverMidiHint(CView* sender, int code, const CMidiHint* hint) override { Record(sender, code, hint); }
    void DeliverHintToAllViews(CView* sender, int code, const CMidiHint* hint) override { Record(sender, code, hint); }
    void SetMidiFrameTitle(CView*, const CString& text) override { title = text; }
    // The views asked for are recorded; none is made.
    struct Opened {
        int kind;
        CMidiPart* part;
        CMidiTrack* track;
    };
    std::vector<Opened> opened;
    CView* OpenMidiView(int kind, CMidiPart* p, CMidiTrack* t) override
    {
        opened.push_back({kind, p, t});
        return nullptr;
    }
    // Recording targets as the views set them.
    CView* targets[2] = {nullptr, nullptr};
    bool drumKit = false;
    bool canRecord = true;
    bool canRecordDrumKit = true;
    CView* GetRecordTarget(int slot) const override { return slot == 0 || slot == 1 ? targets[slot] : nullptr; }
    bool IsDrumKitTarget() const override { return drumKit; }
    void SetRecordTargets(CView* first, CView* second, bool kit) override
    {
        targets[0] = first;
        targets[1] = second;
        drumKit = kit;
    }
    bool CanRecordMidiInput() const override { return canRecord; }
    bool CanRecordDrumKit() override { return canRecordDrumKit; }

private:
    void Record(CView* sender, int code, const CMidiHint* hint)
    {
        const auto* sync = dynamic_cast<const CSynchronizeHint*>(hint);
        delivered.push_back({sender, code, sync ? static_cast<int>(sync->GetPosition()) : -1});
    }
};

// Rows are the part's tracks, 256 units each; one item per note piece, linked piece to piece.
class CTestGridView : public CMidiViewBase {
public:
    CTestGridView() = default;
public:
    int GetRowEnd() const override { return m_part ? m_part->GetTrackCount() : 0; }
    int GetRowLabelUnits() const override { return 128; }
    int GetRowHeight(int) const override { return 256; }
    CMidiObject* GetRowMeasure(CMidiSystem* system, int row) const override
    {
        CMidiTrack* track = m_part ? m_part->GetTrack(row) : nullptr;
        return track && system ? system->GetTrackMeasure(track) : nullptr;
    }
    void FillMeasureRect(CMidiMeasureRect& block, CMidiObject* object, int) override
    {
        auto* measure = static_cast<CMidiMeasure*>(object);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i));
            if (!note || !ShowsEvent(note))
                continue;
            auto item = std::make_unique<CMidiRect>(note);
            item->SetRect(note->GetPlayedPosition(), 64, note->GetPlayedPosition() + note->GetPlayedLength(), 192);
            CMidiRect* placed = block.AddItem(std::move(item));
            if (CMidiNote* prev = note->GetPreviousPiece())
                if (CMidiRect* before = GetViewItem(prev))
                    before->LinkNext(placed);
        }
    }
    CString GetItemTipText(CMidiRect* item) const override
    {
        CString text;
        text.Format("note %d", item->GetEvent() ? static_cast<CMidiNote*>(item->GetEvent())->GetKey() : -1);
        return text;
    }
};

// What every grid view test sets up: a headless display, the application's settings with
// synchronised scrolling off, a document, and views of 800 x 600 made in a parent window.
class GridTestBase : public ::testing::Test {
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    void SetUpSettings()
    {
        AfxSetDisplay(&display);
        BuildApplicationPreferencesSchema(app, {});
        RegisterApplicationHiddenSettings(app, {});
        app.SetHiddenBool(1444, false);  // synchronised scrolling starts off in every test
        SetApplicationProperties(&app);
    }
    void TearDownSettings()
    {
        AfxPumpPending();
        AfxSetDisplay(nullptr);
        SetApplicationProperties(nullptr);
    }
    // The view at kWidth x kHeight in the parent, one of the document's views.
    ::testing::AssertionResult CreateView(CScrView* view, CWnd* parent, const char* name, UINT id = 1)
    {
        view->InjectClientSize(CSize(kWidth, kHeight));
        doc.AddView(view);
        if (!view->Create(nullptr, name, WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), parent, id))
            return ::testing::AssertionFailure() << name << " not created";
        return ::testing::AssertionSuccess();
    }
    // A note in a track's measure of the part at a played position of that measure.
    CMidiNote* AddNote(int track, int measure, int position, int length, int key = 60, int velocity = 90)
    {
        auto note = std::make_unique<CMidiNote>(doc.model.song.NewObjectId(), key, velocity, position, length);
        return static_cast<CMidiNote*>(part->GetTrack(track)->GetMeasureByIndex(measure)->AddEvent(std::move(note)));
    }

    display::CHeadlessDisplay display;
    IPropertiesOwner app;
    CGridTestDocument doc;
    CMidiPart* part = nullptr;
};

class GridViewTest : public GridTestBase {
protected:
    void SetUp() override
    {
        SetUpSettings();
        ASSERT_TRUE(top.CreateEx(0, nullptr, "Top", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1000, 800), nullptr, 0));
        part = doc.model.AddPart(2, 4);
        view = new CTestGridView;
        ASSERT_TRUE(CreateView(view, &top, "Grid"));
    }
    void TearDown() override
    {
        top.DestroyWindow();
        TearDownSettings();
    }
    // The view's first update on the part: the song's snap command applied, the rows laid out.
    void ShowPart()
    {
        view->SetPart(part);
        view->OnInitialUpdate();
    }

    CWnd top;
    CTestGridView* view = nullptr;
};

}  // namespace grid_test
