// A tree of property items by id, with the dialog pages that show them. A registry-backed tree (the
// application's) writes an item to the profile whenever a setter changes it; a document's tree is
// written into the score file as a property record instead.
#pragma once

#include "app/settings/PropertyItem.h"
#include "app/settings/PropertySchema.h"

#include <map>
#include <memory>

class CQsnReadStream;
class CQsnWriteStream;
class CWnd;
class CPropertyTree;

// The Properties dialog over a tree: the user interface installs it (no dialog shows without one).
// Arguments: the tree, the window that receives the commands of command items (null: the main
// window), whether "Restore default" also reloads the registry, and the string id of the page to
// select (0 or less: the first page). Answers IDOK or IDCANCEL.
using PropertiesDialogRunner = int (*)(CPropertyTree& tree, CWnd* commandTarget, bool restoreReadsRegistry, int initialPage);
void SetPropertiesDialogRunner(PropertiesDialogRunner runner);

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
    // Whether a commit would change any value.
    bool HasEditChanges() const;

    // Copies every value into its edit copy and runs the installed Properties dialog on the tree;
    // IDCANCEL when none is installed.
    int ShowDialog(CWnd* commandTarget, bool restoreReadsRegistry, int initialPage);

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
