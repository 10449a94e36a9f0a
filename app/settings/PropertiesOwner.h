// The owner of a set of properties (the application, each document): a schema tree (the properties
// its Properties dialog shows, with the dialog layout) and a hidden tree (plain values no dialog
// shows), built through the owner's adders and read through its typed getters.
//
// Items registered "from registry" start with the registry value whatever their tree, so a document
// starts from the application's preference for the same id.
#pragma once

#include "app/settings/PropertySchema.h"
#include "app/settings/PropertyTree.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CQsnReadStream;
class CQsnWriteStream;

class IPropertiesOwner {
public:
    IPropertiesOwner() = default;
    virtual ~IPropertiesOwner();
    IPropertiesOwner(const IPropertiesOwner&) = delete;
    IPropertiesOwner& operator=(const IPropertiesOwner&) = delete;

    void CreateSchemaTree(bool registryBacked);
    void CreateHiddenTree(bool registryBacked);
    void SetDialogTitle(const CString& title);

    CPropertyTree* GetSchemaTree() const { return m_schema.get(); }
    CPropertyTree* GetHiddenTree() const { return m_hidden.get(); }
    CPropertySchemaBuilder& GetBuilder() { return m_builder; }

    // Builder operations (a rect is left, top, right, bottom).
    void AddPage(UINT labelId);
    void AddGroup(UINT labelId, const CRect& rect);
    void AddBool(int id, bool fromRegistry, bool defaultValue);
    void AddInt(int id, bool fromRegistry, int defaultValue);
    void AddDword(int id, bool fromRegistry, DWORD defaultValue);
    void AddDouble(int id, bool fromRegistry, double defaultValue);
    void AddString(int id, bool fromRegistry, const CString& defaultValue);
    void AddFilePath(int id, bool fromRegistry, const CString& defaultValue);
    void AddFont(int id, bool fromRegistry, const LOGFONT& defaultValue);
    void AddCommand(int id, UINT command);

    void AddLabel(UINT textId, const CRect& rect, int idMode, bool filled = false, COLORREF fillColour = 0);
    void AddLabelText(const CString& text, const CRect& rect, int idMode, bool filled = false, COLORREF fillColour = 0);
    void AddButton(UINT captionId, const CRect& rect, int idMode);
    void AddCheckBox(UINT captionId, const CRect& rect, int idMode);
    void AddRadioButton(UINT captionId, const CRect& rect, int idMode, int radioValue);
    void AddEdit(const CRect& rect, int idMode, int variant, int minimum, int maximum, const CRect* secondRect = nullptr,
                 UINT buttonCaptionId = 0);
    void AddComboBox(const std::vector<CString>& entries, const CRect& rect, int idMode, bool sorted);
    void AddComboBoxFromIds(const std::vector<UINT>& entryIds, const CRect& rect, int idMode);
    void AddSlider(const CRect& rect, int minimum, int maximum, int idMode, int variant, const CRect& secondRect,
                   const CString& valueFormat);

    // Schema tree access. A missing id or an item of another kind gives the failure value (false,
    // -1, -1.0, "error", 0); an absent tree gives false, 0, 0.0, "", 0.
    bool GetBool(int id) const;
    int GetInt(int id) const;
    double GetDouble(int id) const;
    CString GetString(int id) const;
    DWORD GetDword(int id) const;
    // Hidden tree access, with the same failure values.
    bool GetHiddenBool(int id) const;
    int GetHiddenInt(int id) const;
    CString GetHiddenString(int id) const;
    DWORD GetHiddenDword(int id) const;
    // The font of a schema item ('f'); false (font untouched) when there is none.
    bool GetFont(int id, LOGFONT& font) const;

    // Setters change the value only; a registry-backed tree writes the item at once. A missing
    // tree, id or kind does nothing.
    void SetBool(int id, bool value);
    void SetInt(int id, int value);
    void SetDword(int id, DWORD value);
    void SetHiddenBool(int id, bool value);
    void SetHiddenInt(int id, int value);
    void SetHiddenString(int id, const CString& value);
    void SetHiddenDword(int id, DWORD value);

    // Called with the id after each setter above stored a value, in the order of the writes (a
    // caller that must store its values in a fixed order is checked through it). Empty: none.
    void SetWriteObserver(std::function<void(int id)> observer) { m_writeObserver = std::move(observer); }

    // value := default for every item of both trees.
    void RestoreAllDefaults();
    // value := registry value (default where it holds none) for every item of both trees.
    void ReloadAllFromRegistry();

    // Runs the Properties dialog on the schema tree (CPropertyTree::ShowDialog); IDCANCEL without
    // a schema tree.
    int ShowPropertiesDialog(CWnd* commandTarget, bool restoreReadsRegistry, int initialPage);

    // The document record: schema tree entries, 0, hidden tree entries, 0. An absent tree writes
    // and reads nothing. ReadFromStream is false when the data ended early (the stream's overrun).
    void WriteToStream(CQsnWriteStream& stream) const;
    bool ReadFromStream(CQsnReadStream& stream);

private:
    void CreateTree(std::unique_ptr<CPropertyTree>& tree, bool registryBacked);
    template <class Item, class Value>
    void AddValueItem(int id, bool fromRegistry, const Value& defaultValue);

    std::unique_ptr<CPropertyTree> m_schema;
    std::unique_ptr<CPropertyTree> m_hidden;
    CPropertySchemaBuilder m_builder;
    std::function<void(int id)> m_writeObserver;
};

// The application's properties, for code below the application object (the score model, the
// drawing code). Null until the application sets it; readers accept a null application and then
// get the values of an absent tree.
void SetApplicationProperties(IPropertiesOwner* owner);
IPropertiesOwner* GetApplicationProperties();
bool AppGetBool(int id);
int AppGetInt(int id);
double AppGetDouble(int id);
CString AppGetString(int id);
DWORD AppGetDword(int id);
bool AppGetHiddenBool(int id);
int AppGetHiddenInt(int id);
CString AppGetHiddenString(int id);
DWORD AppGetHiddenDword(int id);
