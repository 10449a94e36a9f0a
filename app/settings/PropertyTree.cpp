#include "app/settings/PropertyTree.h"

#include "app/settings/PropertyRecord.h"
#include "score/stream/QsnStream.h"

namespace {
PropertiesDialogRunner g_dialogRunner = nullptr;
constexpr int kDialogCancelled = 2;
}  // namespace

void SetPropertiesDialogRunner(PropertiesDialogRunner runner) { g_dialogRunner = runner; }

int CPropertyTree::ShowDialog(CWnd* commandTarget, bool restoreReadsRegistry, int initialPage)
{
    CommitOrRevertAll(false);
    return g_dialogRunner ? g_dialogRunner(*this, commandTarget, restoreReadsRegistry, initialPage) : kDialogCancelled;
}

bool CPropertyTree::HasEditChanges() const
{
    for (const auto& [id, item] : m_items)
        if (item->EditDiffers())
            return true;
    return false;
}

CPropertyItem* CPropertyTree::FindItem(int id) const
{
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second.get();
}

CPropertyItem* CPropertyTree::FindItem(int id, char type) const
{
    CPropertyItem* item = FindItem(id);
    return item && item->GetType() == type ? item : nullptr;
}

void CPropertyTree::CommitOrRevertAll(bool commit)
{
    for (auto& [id, item] : m_items) item->CommitOrRevert(commit);
}

void CPropertyTree::SaveAllToRegistry()
{
    if (!m_registryBacked) return;
    for (auto& [id, item] : m_items) item->SaveToRegistry();
}

void CPropertyTree::RestoreDefaults()
{
    for (auto& [id, item] : m_items) item->RestoreDefault();
}

void CPropertyTree::LoadAllFromRegistry(bool intoEdit)
{
    for (auto& [id, item] : m_items) item->LoadFromRegistry(intoEdit);
}

void CPropertyTree::WriteToStream(CQsnWriteStream& stream) const
{
    for (const auto& [id, item] : m_items) {
        stream.Write(static_cast<DWORD>(id), 4);
        item->WriteToFile(stream);
    }
    stream.Write(0, 4);
}

void CPropertyTree::ReadFromStream(CQsnReadStream& stream)
{
    // Every pass consumes the 4-byte id, so the loop ends at the end of the data at the latest.
    while (!stream.IsOverrun()) {
        const int id = static_cast<int>(stream.ReadDword());
        if (id == 0 || stream.IsOverrun()) return;
        CPropertyItem* item = FindItem(id);
        // A command entry is its id alone: the next byte starts the next id (or the end marker), a
        // zero byte for every id in use, so it consumes nothing below. A letter there means the id
        // carried a value in the build that wrote the file: that entry is skipped.
        const int letter = PeekPropertyByte(stream);
        if (item && PropertyEntryFitsItem(item->GetType(), letter)) {
            item->ReadFromFile(stream);
        } else if (IsKnownPropertyTypeLetter(letter)) {
            // An id this build does not know, or whose kind changed: skip the entry by its own
            // letter so that the entries after it stay in step.
            SkipPropertyEntry(stream);
        }
        // Any other byte: nothing is consumed; the next four bytes are taken as the next id.
    }
}
