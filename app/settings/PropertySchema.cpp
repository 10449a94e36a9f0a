/*
 * Fills a property tree in registration order, each call attaching to what the previous ones left
 * current: groups to the last page, items to the last group, controls to the last item. SetTarget
 * must come first, since without a target the calls add nothing. The tree owns pages and items,
 * while groups just point to items.
 */
#include "app/settings/PropertySchema.h"

#include "app/settings/PropertyTree.h"

void CPropertySchemaBuilder::SetTarget(CPropertyTree* tree)
{
    m_target = tree;
    m_page = nullptr;
    m_pageCounter = 0;
    m_group = nullptr;
    m_groupCounter = 0;
    m_lastItem = nullptr;
}

void CPropertySchemaBuilder::AddPage(UINT labelId)
{
    if (!m_target) return;
    auto page = std::make_unique<CPropertySchemaPage>(m_target, labelId);
    m_page = page.get();
    m_target->m_pages[m_pageCounter++] = std::move(page);
    // Items added before the next AddGroup belong to no group.
    m_group = nullptr;
}

void CPropertySchemaBuilder::AddGroup(UINT labelId, const CRect& rect)
{
    if (!m_page) return;
    auto group = std::make_unique<CPropertySchemaGroup>(m_page, labelId, rect);
    m_group = group.get();
    // The counter runs on across pages, so a group's number is unique in the whole tree.
    m_page->m_groups[m_groupCounter++] = std::move(group);
}

CPropertyItem* CPropertySchemaBuilder::AddItem(std::unique_ptr<CPropertyItem> item)
{
    if (!m_target) return nullptr;
    CPropertyItem* raw = item.get();
    raw->m_group = m_group;
    if (m_target->m_items.count(raw->GetId())) {
        raw->m_group = nullptr;
        m_rejected.push_back(std::move(item));
    } else {
        if (m_group) m_group->m_items[raw->GetId()] = raw;
        m_target->m_items[raw->GetId()] = std::move(item);
    }
    m_lastItem = raw;
    return raw;
}

void CPropertySchemaBuilder::AddControl(std::unique_ptr<CPropertyControl> control, int idMode)
{
    if (!m_lastItem) return;
    const int id = m_lastItem->GetId();
    if (idMode == PROPID_MAIN) {
        // Each radio button gets its own id: item 1552 with radio value 2 becomes 1554.
        control->m_controlId = control->m_kind == PROPCTRL_RADIO ? id + control->m_radioValue : id;
        m_lastItem->m_mainControlKind = control->m_kind;
    } else if (idMode == PROPID_DISPLAY && control->m_kind != PROPCTRL_RADIO) {
        control->m_controlId = id + PROPERTY_VALUE_DISPLAY_ID_OFFSET;
    } else {
        control->m_controlId = control->m_kind == PROPCTRL_LABEL ? 0 : 0xFFFF;
    }
    m_lastItem->m_controls.push_back(std::move(control));
}
