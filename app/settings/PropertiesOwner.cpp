/*
 * Fills two property trees through one shared builder and gives typed access to their items by id.
 * The adders put each item or control into the tree created last, so a tree has to be created
 * before its contents are added. Getters and setters find an item by id and a type character; a
 * setter stores the value, saves it if the tree is registry-backed, and then tells the write
 * observer. Restoring, reloading and streaming work on whole trees and skip an absent one. The
 * free functions forward to one application-wide owner, or give fallback values when none is set.
 */
#include "app/settings/PropertiesOwner.h"

#include "platform/core/StringTable.h"
#include "score/stream/QsnStream.h"

// Members are destroyed in reverse order of declaration, so the builder goes before the trees it
// may still point to.
IPropertiesOwner::~IPropertiesOwner() = default;

void IPropertiesOwner::CreateTree(std::unique_ptr<CPropertyTree>& tree, bool registryBacked)
{
    // The assignment below destroys any earlier tree, so the builder lets go of it first and never
    // holds a dangling target.
    m_builder.SetTarget(nullptr);
    tree = std::make_unique<CPropertyTree>(registryBacked);
    m_builder.SetTarget(tree.get());
}

// Creating either tree redirects the builder. Schema items and controls must therefore be added
// before CreateHiddenTree is called, or they land in the hidden tree.
void IPropertiesOwner::CreateSchemaTree(bool registryBacked) { CreateTree(m_schema, registryBacked); }
void IPropertiesOwner::CreateHiddenTree(bool registryBacked) { CreateTree(m_hidden, registryBacked); }

void IPropertiesOwner::SetDialogTitle(const CString& title)
{
    // The title lives in the tree itself: set before CreateSchemaTree it is dropped, and creating
    // the schema tree again loses it.
    if (m_schema) m_schema->m_title = title;
}

void IPropertiesOwner::AddPage(UINT labelId) { m_builder.AddPage(labelId); }
void IPropertiesOwner::AddGroup(UINT labelId, const CRect& rect) { m_builder.AddGroup(labelId, rect); }

// Shared by the adders of items that hold a value. The default is kept apart from the value, so a
// registry value read here replaces only the latter and RestoreAllDefaults can still return to the
// caller's default.
template <class Item, class Value>
void IPropertiesOwner::AddValueItem(int id, bool fromRegistry, const Value& defaultValue)
{
    auto item = std::make_unique<Item>(id);
    item->m_default = defaultValue;
    item->m_value = defaultValue;
    // Has to come before the move into the builder, which leaves the local pointer empty.
    if (fromRegistry) item->LoadFromRegistry(false);
    m_builder.AddItem(std::move(item));
}

void IPropertiesOwner::AddBool(int id, bool fromRegistry, bool defaultValue)
{
    AddValueItem<CPropertyItem_bool, BYTE>(id, fromRegistry, defaultValue ? 1 : 0);
}
void IPropertiesOwner::AddInt(int id, bool fromRegistry, int defaultValue) { AddValueItem<CPropertyItem_int>(id, fromRegistry, defaultValue); }
void IPropertiesOwner::AddDword(int id, bool fromRegistry, DWORD defaultValue)
{
    // The item holds its number as an int, so the unsigned default is cast: 0xFFFFFFFF is held as
    // -1. SetDword and SetHiddenDword cast the same way.
    AddValueItem<CPropertyItem_dword, int>(id, fromRegistry, static_cast<int>(defaultValue));
}
void IPropertiesOwner::AddDouble(int id, bool fromRegistry, double defaultValue)
{
    AddValueItem<CPropertyItem_double>(id, fromRegistry, defaultValue);
}
void IPropertiesOwner::AddString(int id, bool fromRegistry, const CString& defaultValue)
{
    AddValueItem<CPropertyItem_string>(id, fromRegistry, defaultValue);
}
void IPropertiesOwner::AddFilePath(int id, bool fromRegistry, const CString& defaultValue)
{
    AddValueItem<CPropertyItem_filepath>(id, fromRegistry, defaultValue);
}
void IPropertiesOwner::AddFont(int id, bool fromRegistry, const LOGFONT& defaultValue)
{
    AddValueItem<CPropertyItem_font>(id, fromRegistry, defaultValue);
}
// A command item has no value, default or registry entry, so it bypasses AddValueItem.
void IPropertiesOwner::AddCommand(int id, UINT command) { m_builder.AddItem(std::make_unique<CPropertyItem_command>(id, command)); }

namespace {

// Sets only what the control kinds have in common; fields an adder does not fill keep the defaults
// of CPropertyControl.
std::unique_ptr<CPropertyControl> MakeControl(int kind, const CRect& rect)
{
    auto c = std::make_unique<CPropertyControl>();
    c->m_kind = kind;
    c->m_rect = rect;
    return c;
}

}  // namespace

void IPropertiesOwner::AddLabel(UINT textId, const CRect& rect, int idMode, bool filled, COLORREF fillColour)
{
    // Id 0 means an empty label and skips the string lookup.
    AddLabelText(textId ? LoadStringText(textId) : CString(), rect, idMode, filled, fillColour);
}

void IPropertiesOwner::AddLabelText(const CString& text, const CRect& rect, int idMode, bool filled, COLORREF fillColour)
{
    auto c = MakeControl(PROPCTRL_LABEL, rect);
    // The use of m_texts depends on the kind: one caption for labels, buttons, check boxes and
    // radio buttons, the button caption for one edit variant, the entries of a combo box, and the
    // value format of a slider.
    c->m_texts.push_back(text);
    c->m_filled = filled;
    c->m_fillColour = fillColour;
    m_builder.AddControl(std::move(c), idMode);
}

void IPropertiesOwner::AddButton(UINT captionId, const CRect& rect, int idMode)
{
    auto c = MakeControl(PROPCTRL_BUTTON, rect);
    c->m_texts.push_back(LoadStringText(captionId));
    m_builder.AddControl(std::move(c), idMode);
}

void IPropertiesOwner::AddCheckBox(UINT captionId, const CRect& rect, int idMode)
{
    auto c = MakeControl(PROPCTRL_CHECKBOX, rect);
    c->m_texts.push_back(captionId ? LoadStringText(captionId) : CString());
    m_builder.AddControl(std::move(c), idMode);
}

void IPropertiesOwner::AddRadioButton(UINT captionId, const CRect& rect, int idMode, int radioValue)
{
    auto c = MakeControl(PROPCTRL_RADIO, rect);
    c->m_texts.push_back(LoadStringText(captionId));
    c->m_radioValue = radioValue;
    // A radio button is never a value display.
    m_builder.AddControl(std::move(c), idMode == PROPID_DISPLAY ? PROPID_NONE : idMode);
}

void IPropertiesOwner::AddEdit(const CRect& rect, int idMode, int variant, int minimum, int maximum, const CRect* secondRect,
                               UINT buttonCaptionId)
{
    auto c = MakeControl(PROPCTRL_EDIT, rect);
    c->m_variant = variant;
    c->m_minimum = minimum;
    c->m_maximum = maximum;
    if (secondRect) c->m_secondRect = *secondRect;
    // Other variants ignore buttonCaptionId and leave m_texts empty, so code that reads the
    // caption must check the variant first.
    if (variant == PROPEDIT_BUTTON) c->m_texts.push_back(LoadStringText(buttonCaptionId));
    m_builder.AddControl(std::move(c), idMode);
}

void IPropertiesOwner::AddComboBox(const std::vector<CString>& entries, const CRect& rect, int idMode, bool sorted)
{
    auto c = MakeControl(PROPCTRL_COMBO, rect);
    c->m_texts = entries;
    c->m_sorted = sorted;
    m_builder.AddControl(std::move(c), idMode);
}

void IPropertiesOwner::AddComboBoxFromIds(const std::vector<UINT>& entryIds, const CRect& rect, int idMode)
{
    std::vector<CString> entries;
    for (UINT id : entryIds) entries.push_back(LoadStringText(id));
    // Passed as unsorted, so the entries stay in the order of the given ids.
    AddComboBox(entries, rect, idMode, false);
}

void IPropertiesOwner::AddSlider(const CRect& rect, int minimum, int maximum, int idMode, int variant, const CRect& secondRect,
                                 const CString& valueFormat)
{
    auto c = MakeControl(PROPCTRL_SLIDER, rect);
    c->m_minimum = minimum;
    c->m_maximum = maximum;
    c->m_variant = variant;
    c->m_secondRect = secondRect;
    // Stored for each variant, also when the slider has no value label, as is the second
    // rectangle.
    c->m_texts.push_back(valueFormat);
    m_builder.AddControl(std::move(c), idMode);
}

// ---- access ----

namespace {

template <class Item>
Item* Find(const std::unique_ptr<CPropertyTree>& tree, int id, char type)
{
    // The cast is unchecked: the type character is the only guard, so each caller must pass the
    // one that belongs to Item, such as 'i' with CPropertyItem_int.
    return tree ? static_cast<Item*>(tree->FindItem(id, type)) : nullptr;
}

}  // namespace

bool IPropertiesOwner::GetBool(int id) const
{
    auto* item = Find<CPropertyItem_bool>(m_schema, id, 'b');
    return item && item->m_value != 0;
}

int IPropertiesOwner::GetInt(int id) const
{
    // Find returns null both for an absent tree and for a missing item, so the tree is tested
    // separately to give 0 for the first and -1 for the second. A stored -1 looks the same as a
    // missing item.
    if (!m_schema) return 0;
    auto* item = Find<CPropertyItem_int>(m_schema, id, 'i');
    return item ? item->m_value : -1;
}

double IPropertiesOwner::GetDouble(int id) const
{
    if (!m_schema) return 0.0;
    auto* item = Find<CPropertyItem_double>(m_schema, id, 'd');
    return item ? item->m_value : -1.0;
}

CString IPropertiesOwner::GetString(int id) const
{
    if (!m_schema) return CString();
    auto* item = Find<CPropertyItem_string>(m_schema, id, 's');
    // Callers get "error" as ordinary text, so a stored string with that content cannot be told
    // apart from a missing item.
    return item ? item->m_value : CString("error");
}

DWORD IPropertiesOwner::GetDword(int id) const
{
    auto* item = Find<CPropertyItem_dword>(m_schema, id, '2');
    return item ? item->GetValue() : 0;
}

// The hidden getters repeat the schema getters on m_hidden. An id is looked up in one tree only,
// with no fallback to the other.
bool IPropertiesOwner::GetHiddenBool(int id) const
{
    auto* item = Find<CPropertyItem_bool>(m_hidden, id, 'b');
    return item && item->m_value != 0;
}

int IPropertiesOwner::GetHiddenInt(int id) const
{
    if (!m_hidden) return 0;
    auto* item = Find<CPropertyItem_int>(m_hidden, id, 'i');
    return item ? item->m_value : -1;
}

CString IPropertiesOwner::GetHiddenString(int id) const
{
    if (!m_hidden) return CString();
    auto* item = Find<CPropertyItem_string>(m_hidden, id, 's');
    return item ? item->m_value : CString("error");
}

DWORD IPropertiesOwner::GetHiddenDword(int id) const
{
    auto* item = Find<CPropertyItem_dword>(m_hidden, id, '2');
    return item ? item->GetValue() : 0;
}

bool IPropertiesOwner::GetFont(int id, LOGFONT& font) const
{
    auto* item = Find<CPropertyItem_font>(m_schema, id, 'f');
    if (!item) return false;
    font = item->m_value;
    return true;
}

namespace {

// False when the tree holds no item of the id and kind.
template <class Item, class Value>
bool SetValue(const std::unique_ptr<CPropertyTree>& tree, int id, char type, const Value& value)
{
    auto* item = Find<Item>(tree, id, type);
    if (!item) return false;
    item->m_value = value;
    // Saving follows the assignment so that the new value is written. In a tree that is not
    // registry-backed the registry keeps its old value.
    if (tree->IsRegistryBacked()) item->SaveToRegistry();
    return true;
}

}  // namespace

void IPropertiesOwner::SetBool(int id, bool value)
{
    // The observer runs after the store and any registry save, so it can already read the new
    // value. It is also called when the new value equals the old one, but not when the item is
    // missing.
    if (SetValue<CPropertyItem_bool, BYTE>(m_schema, id, 'b', value ? 1 : 0) && m_writeObserver) m_writeObserver(id);
}
void IPropertiesOwner::SetInt(int id, int value)
{
    if (SetValue<CPropertyItem_int>(m_schema, id, 'i', value) && m_writeObserver) m_writeObserver(id);
}
void IPropertiesOwner::SetDword(int id, DWORD value)
{
    if (SetValue<CPropertyItem_dword>(m_schema, id, '2', static_cast<int>(value)) && m_writeObserver) m_writeObserver(id);
}
void IPropertiesOwner::SetHiddenBool(int id, bool value)
{
    if (SetValue<CPropertyItem_bool, BYTE>(m_hidden, id, 'b', value ? 1 : 0) && m_writeObserver) m_writeObserver(id);
}
void IPropertiesOwner::SetHiddenInt(int id, int value)
{
    if (SetValue<CPropertyItem_int>(m_hidden, id, 'i', value) && m_writeObserver) m_writeObserver(id);
}
void IPropertiesOwner::SetHiddenString(int id, const CString& value)
{
    if (SetValue<CPropertyItem_string>(m_hidden, id, 's', value) && m_writeObserver) m_writeObserver(id);
}
void IPropertiesOwner::SetHiddenDword(int id, DWORD value)
{
    if (SetValue<CPropertyItem_dword>(m_hidden, id, '2', static_cast<int>(value)) && m_writeObserver) m_writeObserver(id);
}

void IPropertiesOwner::RestoreAllDefaults()
{
    // Works on the trees directly and not through SetValue, so the write observer hears nothing of
    // these changes. The same holds for ReloadAllFromRegistry.
    for (CPropertyTree* tree : {m_schema.get(), m_hidden.get()}) {
        if (!tree) continue;
        tree->RestoreDefaults();
        tree->CommitOrRevertAll(true);
    }
}

void IPropertiesOwner::ReloadAllFromRegistry()
{
    for (CPropertyTree* tree : {m_schema.get(), m_hidden.get()}) {
        if (!tree) continue;
        // Not limited to registry-backed trees: a document's items are reloaded from the registry
        // too.
        tree->LoadAllFromRegistry(true);
        tree->CommitOrRevertAll(true);
    }
}

void IPropertiesOwner::WriteToStream(CQsnWriteStream& stream) const
{
    // An absent tree leaves no marker in the stream, so the reading owner must have created the
    // same trees as the writing one. With only a hidden tree, it would take the schema entries for
    // its own.
    if (m_schema) m_schema->WriteToStream(stream);
    if (m_hidden) m_hidden->WriteToStream(stream);
}

bool IPropertiesOwner::ReadFromStream(CQsnReadStream& stream)
{
    if (m_schema) m_schema->ReadFromStream(stream);
    if (m_hidden) m_hidden->ReadFromStream(stream);
    // Checked once, after both trees have read; this method does not roll them back when it
    // returns false.
    return !stream.IsOverrun();
}

// ---- the application's properties ----

namespace {
// Not owned. Whoever registers an owner must set this back to null before destroying it, because
// the destructor does not.
IPropertiesOwner* g_application = nullptr;
}

void SetApplicationProperties(IPropertiesOwner* owner) { g_application = owner; }
IPropertiesOwner* GetApplicationProperties() { return g_application; }
bool AppGetBool(int id) { return g_application && g_application->GetBool(id); }
// The 0 stands for a missing application only. With one set, GetInt decides: AppGetInt(48) is -1
// if its schema tree has no int item 48.
int AppGetInt(int id) { return g_application ? g_application->GetInt(id) : 0; }
double AppGetDouble(int id) { return g_application ? g_application->GetDouble(id) : 0.0; }
CString AppGetString(int id) { return g_application ? g_application->GetString(id) : CString(); }
DWORD AppGetDword(int id) { return g_application ? g_application->GetDword(id) : 0; }
bool AppGetHiddenBool(int id) { return g_application && g_application->GetHiddenBool(id); }
int AppGetHiddenInt(int id) { return g_application ? g_application->GetHiddenInt(id) : 0; }
CString AppGetHiddenString(int id) { return g_application ? g_application->GetHiddenString(id) : CString(); }
DWORD AppGetHiddenDword(int id) { return g_application ? g_application->GetHiddenDword(id) : 0; }

int IPropertiesOwner::ShowPropertiesDialog(CWnd* commandTarget, bool restoreReadsRegistry, int initialPage)
{
    // Equals the Windows IDCANCEL, so a caller handles a missing schema tree like a cancelled
    // dialog.
    constexpr int kCancelled = 2;
    return m_schema ? m_schema->ShowDialog(commandTarget, restoreReadsRegistry, initialPage) : kCancelled;
}
