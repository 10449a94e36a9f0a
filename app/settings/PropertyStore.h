// The property store: typed settings addressed by 32-bit ids.
//
// An owner (the application, each document) keeps a schema tree (the properties its Properties
// dialog shows, with the dialog layout) and a hidden tree (plain values no dialog shows). Every
// item holds three copies of its value: the value (what getters return and persistence writes),
// the edit copy (what an open dialog shows and changes) and the default (fixed at registration).
//
// Persistence: a registry-backed tree (the application's) writes an item to the application
// profile, section "Settings", value name = the id in lower-case hexadecimal, whenever a setter
// changes it. Document trees are not registry-backed; they are written into the score file by
// WriteToStream and read back by ReadFromStream. Items registered "from registry" start with the
// registry value whatever their tree, so a document starts from the application's preference for
// the same id.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Geometry.h"

#include <map>
#include <memory>
#include <vector>

class CQsnReadStream;
class CQsnWriteStream;
class CPropertyTree;
class CPropertySchemaPage;
class CPropertySchemaGroup;

// Registry section of the application properties.
constexpr const char* PROPERTY_REGISTRY_SECTION = "Settings";
// Document property ids start here; application ids lie below.
constexpr int FIRST_DOCUMENT_PROPERTY_ID = 0x2000;
// Window id offset of a control that displays (does not edit) an item's value.
constexpr int PROPERTY_VALUE_DISPLAY_ID_OFFSET = 0x4000;

// Control kinds of the Properties dialog layout.
constexpr int PROPCTRL_LABEL = 1;
constexpr int PROPCTRL_BUTTON = 2;
constexpr int PROPCTRL_CHECKBOX = 3;
constexpr int PROPCTRL_RADIO = 4;
constexpr int PROPCTRL_EDIT = 6;
constexpr int PROPCTRL_COMBO = 8;
constexpr int PROPCTRL_SLIDER = 9;

// Edit box variants: with a push button beside it, with a spin button. Slider variant 1 has a
// value label.
constexpr int PROPEDIT_PLAIN = 0;
constexpr int PROPEDIT_BUTTON = 2;
constexpr int PROPEDIT_SPIN = 7;
constexpr int PROPSLIDER_VALUE_LABEL = 1;

// Id modes of the control adders: the item's main control, a value display, or neither.
constexpr int PROPID_NONE = 0;
constexpr int PROPID_MAIN = 1;
constexpr int PROPID_DISPLAY = 2;

// The registry value name of a property: "%x" of the id ("610" for 1552).
CString PropertyRegistryName(int id);

// A double is stored as its hundredths in a 32-bit integer, truncated toward zero (out-of-range
// values saturate); reading divides the signed integer by 100.
LONG DoubleToHundredths(double value);
double HundredthsToDouble(LONG stored);

// The 60 bytes of a font description in the registry: five 32-bit little-endian numbers, eight
// bytes, the 32-byte face name.
constexpr size_t LOGFONT_RECORD_SIZE = 60;
void LogFontToBytes(const LOGFONT& font, BYTE (&bytes)[LOGFONT_RECORD_SIZE]);
// Reads the first min(size, 60) bytes; missing bytes count as zero; the face name always ends.
LOGFONT LogFontFromBytes(const BYTE* bytes, size_t size);

class CPropertyControl {
public:
    int m_kind = 0;
    int m_variant = 0;
    bool m_sorted = false;
    int m_radioValue = 0;
    int m_minimum = 0;
    int m_maximum = 0;
    std::vector<CString> m_texts;
    CRect m_rect;
    CRect m_secondRect;
    int m_controlId = 0;
    bool m_filled = false;
    COLORREF m_fillColour = 0;
};

class CPropertyItem {
public:
    CPropertyItem(int id, char type) : m_id(id), m_type(type) {}
    virtual ~CPropertyItem();
    CPropertyItem(const CPropertyItem&) = delete;
    CPropertyItem& operator=(const CPropertyItem&) = delete;

    // Writes the value to the application profile.
    virtual void SaveToRegistry() = 0;
    // commit: value := edit copy; revert: edit copy := value.
    virtual void CommitOrRevert(bool commit) = 0;
    // edit copy := default.
    virtual void RestoreDefault() = 0;
    // Reads the profile (the default where it holds nothing) into the edit copy or the value.
    virtual void LoadFromRegistry(bool intoEdit) = 0;
    // Reads one file entry (type letter and body) into the value / writes the type letter and body.
    virtual void ReadFromFile(CQsnReadStream& stream);
    virtual void WriteToFile(CQsnWriteStream& stream);

    int GetId() const { return m_id; }
    char GetType() const { return m_type; }
    CString GetRegistryName() const { return PropertyRegistryName(m_id); }

    CPropertySchemaGroup* m_group = nullptr;
    int m_mainControlKind = 0;
    std::vector<std::unique_ptr<CPropertyControl>> m_controls;

protected:
    int m_id;
    char m_type;
};

class CPropertyItem_bool : public CPropertyItem {
public:
    explicit CPropertyItem_bool(int id) : CPropertyItem(id, 'b') {}
    void SaveToRegistry() override;
    void CommitOrRevert(bool commit) override;
    void RestoreDefault() override;
    void LoadFromRegistry(bool intoEdit) override;
    void ReadFromFile(CQsnReadStream& stream) override;
    void WriteToFile(CQsnWriteStream& stream) override;

    BYTE m_value = 0;
    int m_edit = 0;
    BYTE m_default = 0;
};

class CPropertyItem_int : public CPropertyItem {
public:
    explicit CPropertyItem_int(int id) : CPropertyItem(id, 'i') {}
    void SaveToRegistry() override;
    void CommitOrRevert(bool commit) override;
    void RestoreDefault() override;
    void LoadFromRegistry(bool intoEdit) override;
    void ReadFromFile(CQsnReadStream& stream) override;
    void WriteToFile(CQsnWriteStream& stream) override;

    int m_value = 0;
    int m_edit = 0;
    int m_default = 0;

protected:
    CPropertyItem_int(int id, char type) : CPropertyItem(id, type) {}
};

// Shares the int kind's registry and copy operations and its writer; reads 4 bytes at every
// file version.
class CPropertyItem_dword : public CPropertyItem_int {
public:
    explicit CPropertyItem_dword(int id) : CPropertyItem_int(id, '2') {}
    void ReadFromFile(CQsnReadStream& stream) override;

    DWORD GetValue() const { return static_cast<DWORD>(m_value); }
};

class CPropertyItem_double : public CPropertyItem {
public:
    explicit CPropertyItem_double(int id) : CPropertyItem(id, 'd') {}
    void SaveToRegistry() override;
    void CommitOrRevert(bool commit) override;
    void RestoreDefault() override;
    void LoadFromRegistry(bool intoEdit) override;
    void ReadFromFile(CQsnReadStream& stream) override;
    void WriteToFile(CQsnWriteStream& stream) override;

    double m_value = 0;
    double m_edit = 0;
    double m_default = 0;
};

class CPropertyItem_string : public CPropertyItem {
public:
    explicit CPropertyItem_string(int id) : CPropertyItem(id, 's') {}
    void SaveToRegistry() override;
    void CommitOrRevert(bool commit) override;
    void RestoreDefault() override;
    void LoadFromRegistry(bool intoEdit) override;
    void ReadFromFile(CQsnReadStream& stream) override;
    void WriteToFile(CQsnWriteStream& stream) override;

    CString m_value;
    CString m_edit;
    CString m_default;

protected:
    CPropertyItem_string(int id, char type) : CPropertyItem(id, type) {}
};

class CPropertyItem_filepath : public CPropertyItem_string {
public:
    explicit CPropertyItem_filepath(int id) : CPropertyItem_string(id, 'p') {}
};

class CPropertyItem_font : public CPropertyItem {
public:
    explicit CPropertyItem_font(int id) : CPropertyItem(id, 'f') {}
    void SaveToRegistry() override;
    void CommitOrRevert(bool commit) override;
    void RestoreDefault() override;
    void LoadFromRegistry(bool intoEdit) override;
    void ReadFromFile(CQsnReadStream& stream) override;
    void WriteToFile(CQsnWriteStream& stream) override;

    LOGFONT m_value{};
    LOGFONT m_edit{};
    LOGFONT m_default{};
};

// A push button that sends its command id; no value.
class CPropertyItem_command : public CPropertyItem {
public:
    CPropertyItem_command(int id, UINT command) : CPropertyItem(id, 'c'), m_command(command) {}
    void SaveToRegistry() override {}
    void CommitOrRevert(bool) override {}
    void RestoreDefault() override {}
    void LoadFromRegistry(bool) override {}
    void ReadFromFile(CQsnReadStream&) override {}
    void WriteToFile(CQsnWriteStream&) override {}

    UINT m_command;
};

class CPropertySchemaGroup {
public:
    CPropertySchemaGroup(CPropertySchemaPage* page, UINT labelId, const CRect& rect) : m_page(page), m_labelId(labelId), m_rect(rect) {}
    CPropertySchemaPage* m_page;
    UINT m_labelId;
    CRect m_rect;
    std::map<int, CPropertyItem*> m_items;  // not owned
};

class CPropertySchemaPage {
public:
    CPropertySchemaPage(CPropertyTree* tree, UINT labelId) : m_tree(tree), m_labelId(labelId) {}
    CPropertyTree* m_tree;
    UINT m_labelId;
    std::map<int, std::unique_ptr<CPropertySchemaGroup>> m_groups;  // by group number
};

class CPropertyTree {
public:
    explicit CPropertyTree(bool registryBacked) : m_registryBacked(registryBacked) {}

    bool IsRegistryBacked() const { return m_registryBacked; }
    CPropertyItem* FindItem(int id) const;
    // The item with this id when it has the type letter, else null.
    CPropertyItem* FindItem(int id, char type) const;

    void CommitOrRevertAll(bool commit);
    // Writes every item to the registry; does nothing unless the tree is registry-backed.
    void SaveAllToRegistry();
    void RestoreDefaults();
    void LoadAllFromRegistry(bool intoEdit);

    // Entries in ascending id order, then a 32-bit zero.
    void WriteToStream(CQsnWriteStream& stream) const;
    // Reads entries up to the 32-bit zero (or the end of the data); ids without an item of a matching
    // kind are skipped by the entry's own type letter.
    void ReadFromStream(CQsnReadStream& stream);

    CString m_title;
    std::map<int, std::unique_ptr<CPropertySchemaPage>> m_pages;
    std::map<int, std::unique_ptr<CPropertyItem>> m_items;

private:
    bool m_registryBacked;
};

class CPropertySchemaBuilder {
public:
    // Makes the tree the target and clears every other field.
    void SetTarget(CPropertyTree* tree);

    void AddPage(UINT labelId);
    void AddGroup(UINT labelId, const CRect& rect);
    // Enters a new item (the first item of an id wins); returns the item that is now the last one
    // (the new item even when its id was taken, so that its controls attach to nothing visible).
    CPropertyItem* AddItem(std::unique_ptr<CPropertyItem> item);

    void AddControl(std::unique_ptr<CPropertyControl> control, int idMode);

    CPropertyTree* m_target = nullptr;
    CPropertySchemaPage* m_page = nullptr;
    int m_pageCounter = 0;
    CPropertySchemaGroup* m_group = nullptr;
    int m_groupCounter = 0;
    CPropertyItem* m_lastItem = nullptr;
    // Items whose id was already taken: kept alive for the controls added after them.
    std::vector<std::unique_ptr<CPropertyItem>> m_rejected;
};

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

    // value := default for every item of both trees.
    void RestoreAllDefaults();
    // value := registry value (default where it holds none) for every item of both trees.
    void ReloadAllFromRegistry();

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
