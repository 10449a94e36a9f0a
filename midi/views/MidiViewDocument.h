// What the MIDI views reach of their document: the song, the score flag, the undo recorder and
// history, the delivery of hints to the other MIDI views and the frame title. The application's
// document implements it; tests give a small one of their own.
#pragma once

#include "platform/core/CString.h"

class CMidi;
class CMidiHint;
class CMidiPart;
class CMidiTrack;
class COperationHistory;
class COperationTransaction;
class CView;

class IMidiViewDocument {
public:
    virtual ~IMidiViewDocument() = default;
    // The song the document owns; null without one.
    virtual CMidi* GetMidiSong() const = 0;
    virtual bool HasScore() const = 0;
    virtual COperationTransaction* GetMidiTransaction() = 0;
    virtual COperationHistory* GetMidiHistory() = 0;
    // Delivers a hint to every MIDI view but the sender (and the playback console).
    virtual void DeliverMidiHint(CView* sender, int code, const CMidiHint* hint) = 0;
    // Delivers a hint to every view of the document but the sender.
    virtual void DeliverHintToAllViews(CView* sender, int code, const CMidiHint* hint) = 0;
    // The view's child-frame title gets " : " and the text; an empty text leaves the plain title.
    virtual void SetMidiFrameTitle(CView* view, const CString& text) = 0;
    // The jukebox is playing (a shuttle press then starts nothing).
    virtual bool IsJukeboxPlaying() const { return false; }
    // A MIDI view became active: the main frame arranges its bars for it.
    virtual void OnMidiViewActivated() {}
    // Opens a MIDI view frame of the kind (0 piano roll) on the part and track; the new view or null.
    virtual CView* OpenMidiView(int /*kind*/, CMidiPart* /*part*/, CMidiTrack* /*track*/) { return nullptr; }

    // Recording targets: the first and second per-track view a take records into, and whether
    // the take comes from the virtual drum kit. Without recording none is ever set.
    virtual CView* GetRecordTarget(int /*slot*/) const { return nullptr; }
    virtual bool IsDrumKitTarget() const { return false; }
    // Sets both targets and the drum-kit flag; the consoles show the change.
    virtual void SetRecordTargets(CView* /*first*/, CView* /*second*/, bool /*drumKit*/) {}
    // MIDI input can be recorded into the song.
    virtual bool CanRecordMidiInput() const { return false; }
    // The drum kit can be recorded: a song without a score and a loaded engine (the playback
    // window is made when missing).
    virtual bool CanRecordDrumKit() { return false; }
};
