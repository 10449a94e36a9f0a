// The in-place editors of the event list's cells: a drop-down list for a bounded value picked by
// name, the same in the channel colours for a channel or voice, and an edit box for anything
// typed. Each edits one parameter of the model (not owned) and tells its owner, by posting
// WM_MIDI_PARAM_COMMIT, when a value was committed; Escape takes the event's value again.
#pragma once

#include "midi/views/MidiPickers.h"
#include "platform/ui/Controls.h"

class CMidiParam;

// Posted by an editor to its owner: wParam 0, lParam the editor's CMidiParam.
constexpr UINT WM_MIDI_PARAM_COMMIT = WM_USER + 100;

// What the three editors share: the parameter and the commit message.
class CMidiParamEditorLink {
public:
    explicit CMidiParamEditorLink(CMidiParam* param) : m_param(param) {}
    virtual ~CMidiParamEditorLink() = default;
    CMidiParam* GetParam() const { return m_param; }
    // The control shows the parameter's value again.
    virtual void ShowValue() = 0;
    virtual CWnd* AsWindow() = 0;
    // Posts the commit message to the owner (else the parent) of the control.
    void PostCommitFrom();
    // The value is read from the event again and shown.
    void RevertValue();
    // Set by the owner before it destroys the control: losing the focus then checks nothing.
    void SetClosing() { m_closing = true; }
    bool IsClosing() const { return m_closing; }

private:
    CMidiParam* m_param;
    bool m_closing = false;
};

// Keys and focus of the two drop-down lists.
class CMidiParamCombo : public CComboBox, public CMidiParamEditorLink {
    DECLARE_DYNAMIC(CMidiParamCombo)
public:
    explicit CMidiParamCombo(CMidiParam* param) : CMidiParamEditorLink(param) {}
    void ShowValue() override;
    CWnd* AsWindow() override { return this; }
    // The list's selection changed (the owner forwards the notification).
    void OnSelChange();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CMidiColorParamCombo : public CColorCombo, public CMidiParamEditorLink {
    DECLARE_DYNAMIC(CMidiColorParamCombo)
public:
    explicit CMidiColorParamCombo(CMidiParam* param) : CMidiParamEditorLink(param) {}
    void ShowValue() override;
    CWnd* AsWindow() override { return this; }
    void OnSelChange();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CMidiParamEdit : public CEdit, public CMidiParamEditorLink {
    DECLARE_DYNAMIC(CMidiParamEdit)
public:
    explicit CMidiParamEdit(CMidiParam* param) : CMidiParamEditorLink(param) {}
    void ShowValue() override;
    CWnd* AsWindow() override { return this; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Makes the parameters' editors the views' controls above (idempotent).
void RegisterMidiParamEditors();
// Reads a drop-down list's selection or an edit box's text into the parameter.
bool ReadMidiParamEditor(CMidiParam& param, CWnd& editor);
