/*
 * Gives the MIDI views their common behaviour: snapping of ticks, access to the document and song,
 * update routing, the shared menu commands and two edits made through dialogs. The song is not
 * cached but fetched through the document on each call, so the handlers test it for null. OnUpdate
 * and Refresh both end in the virtual OnMidiUpdate, where subclasses react to hints. The two edits
 * close their transaction before they tell the views to redraw.
 */
#include "midi/views/MidiViewMixins.h"

#include "app/settings/PropertiesOwner.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/events/MidiTempoEvents.h"
#include "midi/views/MidiViewDialogs.h"
#include "score/model/Score.h"
#include "undo/core/OperationTransaction.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiTrackEvent.h"
#include "midi/views/MidiViewDocument.h"

#include <cstdlib>

int CMidiView::GetSnapGrid() const
{
    const CMidi* song = GetMidi();
    return song ? song->GetSnapGrid() : 1;
}

// Rounds t to a grid line, then lets the anchor win if it is strictly nearer. With a grid of 120,
// t = 190 leaves r = 70, more than 60, so it snaps to 240, a distance of 50; an anchor of 200 is
// only 10 away and is answered instead. A remainder of exactly half stays on the lower line (180
// gives 120), and a tie with the anchor goes to the grid.
int CMidiView::SnapTime(int t, int anchor) const
{
    if (!GetMidi())
        return t;
    const int g = GetSnapGrid();
    // A grid of 0 or less means no snapping, and the test also keeps the modulo below from
    // dividing by zero.
    if (g <= 0)
        return t;
    const int r = t % g;  // the sign of t
    int snapped = t - r;
    if (r > (g >> 1))
        snapped += g;
    // Widened to 64 bits so that the difference of two distant ticks cannot overflow an int.
    const long long toAnchor = std::llabs(static_cast<long long>(t) - anchor);
    const long long toGrid = std::llabs(static_cast<long long>(t) - snapped);
    return toAnchor < toGrid ? anchor : snapped;
}

bool CMidiView::ShowsEvent(const CMidiTrackEvent* event) const { return event && event->IsShownInTimeMode(m_timeMode); }

IMPLEMENT_DYNAMIC(CMidiScrView, CScrView)

BEGIN_MESSAGE_MAP(CMidiScrView, CScrView)
    ON_COMMAND(ID_MIDI_SHOW_ACTUAL_PLAYBACK, OnShowActualPlayback)
    ON_UPDATE_COMMAND_UI(ID_MIDI_SHOW_ACTUAL_PLAYBACK, OnUpdateShowActualPlayback)
    ON_COMMAND_EX_RANGE(ID_MIDI_SNAP_FIRST, ID_MIDI_SNAP_LAST, OnSnapCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_MIDI_SNAP_FIRST, ID_MIDI_SNAP_LAST, OnUpdateSnapCommand)
    ON_COMMAND(ID_MIDI_SYNCHRONIZE, OnSynchronize)
    ON_UPDATE_COMMAND_UI(ID_MIDI_SYNCHRONIZE, OnUpdateSynchronize)
    ON_COMMAND(ID_MIDI_SELECT, OnSelect)
    ON_UPDATE_COMMAND_UI(ID_MIDI_SELECT, OnUpdateSelect)
    ON_UPDATE_COMMAND_UI(ID_MIDI_PROGRAM_CHANGE_SHARED, OnUpdateTrackViewCommand)
END_MESSAGE_MAP()

// Program Change works in a per-track view; the MIDI menu shows it greyed in the others.
void CMidiScrView::OnUpdateTrackViewCommand(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }

// Null both without a document and when the document does not implement the interface, so callers
// need only one test.
IMidiViewDocument* CMidiScrView::GetMidiDocument() const { return dynamic_cast<IMidiViewDocument*>(GetDocument()); }

CMidi* CMidiScrView::GetMidi() const
{
    IMidiViewDocument* doc = GetMidiDocument();
    return doc ? doc->GetMidiSong() : nullptr;
}

void CMidiScrView::Refresh(CView* sender, LPARAM hint, const CMidiHint* object) { OnMidiUpdate(sender, hint, object); }

// Calls the base class's OnUpdate by name; a plain OnUpdate call would come back here through the
// override below and never end.
void CMidiScrView::OnMidiUpdate(CView* sender, LPARAM hint, const CMidiHint*) { CScrView::OnUpdate(sender, hint, nullptr); }

// The framework's object is dropped because it is not a CMidiHint; hints that carry one arrive
// through Refresh.
void CMidiScrView::OnUpdate(CView* sender, LPARAM hint, CObject*) { OnMidiUpdate(sender, hint, nullptr); }

void CMidiScrView::OnShowActualPlayback()
{
    // Flips between the two time modes, which relies on their values being 0 and 1.
    SetTimeMode(1 - m_timeMode);
    OnMidiUpdate(nullptr, 0, nullptr);
}

void CMidiScrView::OnUpdateShowActualPlayback(CCmdUI* pCmdUI)
{
    IMidiViewDocument* doc = GetMidiDocument();
    pCmdUI->Enable(doc && doc->GetMidiSong() && doc->HasScore());
    pCmdUI->SetCheck(m_timeMode == MIDI_TIME_PLAYED ? 1 : 0);
}

BOOL CMidiScrView::OnSnapCommand(UINT id)
{
    if (CMidi* song = GetMidi())
        song->SetSnapCommand(static_cast<int>(id));
    return TRUE;
}

void CMidiScrView::OnUpdateSnapCommand(CCmdUI* pCmdUI)
{
    const CMidi* song = GetMidi();
    // Without a song the default snap entry gets the radio mark.
    const UINT current = song ? static_cast<UINT>(song->GetSnapCommand()) : ID_MIDI_SNAP_DEFAULT;
    pCmdUI->SetRadio(pCmdUI->m_nID == current);
}

void CMidiScrView::OnSynchronize()
{
    // The switch is an application property, not a member of the view, so toggling it here changes
    // it for all views that read it.
    if (IPropertiesOwner* app = GetApplicationProperties())
        app->SetHiddenBool(PROP_MIDI_SYNCHRONIZE, !app->GetHiddenBool(PROP_MIDI_SYNCHRONIZE));
}

void CMidiScrView::OnUpdateSynchronize(CCmdUI* pCmdUI) { pCmdUI->SetCheck(AppGetHiddenBool(PROP_MIDI_SYNCHRONIZE) ? 1 : 0); }

void CMidiScrView::OnSelect()
{
    // The factory is tested as well as the song, since calling an empty std::function throws.
    if (CMidi* song = GetMidi(); song && GetMidiSelectionDialogFactory())
        GetMidiSelectionDialogFactory()(*song, this);
}

void CMidiScrView::OnUpdateSelect(CCmdUI* pCmdUI) { pCmdUI->Enable(GetMidi() && GetMidiSelectionDialogFactory()); }

void CMidiScrView::EditFileSettings(CMidiPart* part, CMidiTrack* track)
{
    CMidi* song = GetMidi();
    IMidiViewDocument* doc = GetMidiDocument();
    COperationTransaction* transaction = doc ? doc->GetMidiTransaction() : nullptr;
    // Everything the edit depends on is checked before the dialog opens, so the user never fills
    // in values that cannot be applied.
    if (!part || !song || !transaction || !GetMidiFileDialogFactory())
        return;
    // Only the division and the identification are filled in here. The rest start at the struct's
    // defaults: numerator index 3 is 4, denominator index 2 is 1 << 2 = 4, and key index 7 is 0
    // fifths, until the factory sets them.
    SMidiBarSettings values;
    values.division = song->GetDivision();
    CScore* score = song->GetScore();
    if (score)
        values.identification = score->GetInstrumentTemplates().GetInstrumentSet();
    // Leaving on Cancel before Begin keeps an empty action from being recorded.
    if (!GetMidiFileDialogFactory()(*part, this, values))
        return;
    // All changes up to End form one action, so a single undo takes back metre, key, tempo,
    // division and instruments together.
    transaction->Begin(44201);
    if (CMidiSystem* bar = part->GetFirstSystem()) {
        // Lists left without a selection (a part that had no bar when the dialog opened) change nothing.
        if (values.numeratorIndex >= 0 && values.denominatorIndex >= 0)
            bar->ChangeTimeSignature(*transaction, values.Numerator(), values.Denominator());
        if (values.keyIndex >= 0 && values.minor >= 0) {
            // With a track that has a measure in the first bar, only that measure's key changes;
            // without a track, or without such a measure, the key of the whole bar does.
            if (CMidiMeasure* measure = track ? bar->GetTrackMeasure(track) : nullptr)
                measure->ChangeKeySignature(*transaction, values.Fifths(), values.minor);
            else
                bar->ChangeKeySignature(*transaction, values.Fifths(), values.minor);
        }
        if (values.bpm > 0)
            bar->ChangeTempo(*transaction, ConvertBpmMicroseconds(values.bpm));
    }
    // The division belongs to the song, so it is applied even when the part has no bar.
    if (values.division >= 1)
        song->ChangeDivision(*transaction, values.division);
    part->ReassignInstruments(*transaction);
    transaction->End();
    if (score) {
        score->Recalc(nullptr);
        // The name set is the score's own setting, kept outside the undoable action.
        if (GetMidiDocument() && GetMidiDocument()->HasScore())
            score->GetInstrumentTemplates().SetInstrumentSet(values.identification);
    }
    // The null sender includes this view, which is redrawn through OnUpdate like the others.
    if (CDocument* document = GetDocument())
        document->UpdateAllViews(nullptr, 0, nullptr);
}

// Takes over the closing of the given transaction: each of the three answers ends or cancels it,
// so the caller must have begun it and must not close it again. Without a transaction, only Delete
// opens one, the song's own.
EMidiEventDialogResult CMidiView::EditEventInDialog(CMidiTrackEvent& event, CWnd* parent, COperationTransaction* transaction,
                                                    bool allowDelete)
{
    const MidiEventDialogFactory& dialog = GetMidiEventDialogFactory();
    if (!dialog) {
        // A missing dialog counts as Cancel, so the action begun for it does not stay open.
        if (transaction) transaction->Cancel();
        return MIDI_EVENT_DIALOG_CANCEL;
    }
    const auto* change = dynamic_cast<const CMidiProgramChange*>(&event);
    // Delete is offered only for a program change that is not linked to an instrument, whatever
    // the caller allows.
    const bool allow = allowDelete && change && !change->IsLinkedToInstrument();
    // Fetched before the dialog runs, because after a cancelled transaction or a deletion the
    // event can no longer be relied on to answer for its song.
    CMidi* song = event.GetMidi();
    const EMidiEventDialogResult result = dialog(event, parent, allow, m_timeMode);
    switch (result) {
    case MIDI_EVENT_DIALOG_OK:
        if (transaction) transaction->End();
        if (IMidiDocument* doc = song ? song->GetDocument() : nullptr) doc->UpdateAllViewsWithHint(0, nullptr);
        break;
    case MIDI_EVENT_DIALOG_CANCEL:
        if (transaction) transaction->Cancel();
        break;
    case MIDI_EVENT_DIALOG_DELETE: {
        // An event the given transaction made goes with the cancelling; it is not there to delete.
        if (transaction) {
            transaction->Cancel();
        } else if (COperationTransaction* own = song ? song->GetTransaction() : nullptr) {
            own->Begin(kDeleteMidiEventLabel);
            event.Delete(*own);
            own->End();
        }
        if (IMidiDocument* doc = song ? song->GetDocument() : nullptr) doc->UpdateAllViewsWithHint(0, nullptr);
        break;
    }
    }
    return result;
}
