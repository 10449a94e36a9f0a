// The layout of the Properties dialog: pages of groups of items, and the builder that enters pages,
// groups, items and controls into a tree in registration order.
#pragma once

#include "app/settings/PropertyItem.h"
#include "platform/core/Geometry.h"

#include <map>
#include <memory>
#include <vector>

class CPropertyTree;
class CPropertySchemaPage;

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
