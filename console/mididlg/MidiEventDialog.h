// One MIDI event of any kind edited in a dialog with the editors of the event list's columns: the
// event names its columns and makes an editor per editable column; each sits in a slot of the
// template, and OK applies the edited values as one undoable action.
#pragma once

#include "platform/ui/Dialog.h"

#include <memory>
#include <vector>

class CMidiParam;
class CMidiTrackEvent;
enum EMidiEventDialogResult : int;

class CMidiEventDialog : public CDialog {
public:
    enum { IDD = 20600 };
    // The result of "Delete": the opener deletes the event.
    static constexpr int kDelete = 2016;
    static constexpr int kSlots = 10;

    CMidiEventDialog(CMidiTrackEvent* event, CWnd* parent, bool allowDelete);
    ~CMidiEventDialog() override;

    // 1: notated times and lengths; any other value: played.
    int m_timeMode = 1;

    CWnd* GetEditor(int column) const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDelete();
    DECLARE_MESSAGE_MAP()

private:
    void DropEditors();

    CMidiTrackEvent* m_event;
    bool m_allowDelete;
    std::vector<std::unique_ptr<CWnd>> m_editors;
    std::vector<std::unique_ptr<CMidiParam>> m_params;
};

// The MIDI views' event dialog: the dialog over the parent in the time mode; its result as the
// views take it.
EMidiEventDialogResult RunMidiEventDialog(CMidiTrackEvent& event, CWnd* parent, bool allowDelete, int timeMode);
