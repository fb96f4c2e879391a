#pragma once
// Building the property grids of the feed, view, item and settings dialogs: a group is a plain
// top-level item, a row a typed item under it.

#include "controls/PropertyItemKinds.h"
#include "controls/PropertyTree.h"

#include <memory>
#include <string>

inline CPropertyItem* AddPropertyGroup(CPropertyTree& tree, const std::u16string& label, const std::u16string& description)
{
    auto group = std::make_unique<CPropertyItem>();
    group->SetLabel(label);
    group->SetDescription(description);
    return tree.InsertItem(std::move(group));
}

template <class Kind>
Kind* AddPropertyRow(CPropertyTree& tree, CPropertyItem* group, const std::u16string& label, const std::u16string& description)
{
    auto row = std::make_unique<Kind>();
    row->SetLabel(label);
    row->SetDescription(description);
    return tree.InsertItem(std::move(row), group);
}

// A read-only text row.
inline CPropertyItemStatic* AddTextRow(CPropertyTree& tree, CPropertyItem* group, const std::u16string& label,
    const std::u16string& value, const std::u16string& description)
{
    auto* row = AddPropertyRow<CPropertyItemStatic>(tree, group, label, description);
    row->SetValue(TextValue(value.c_str()));
    return row;
}

// A drop-down row with its choices (text, stored value), showing value.
struct PropertyChoice {
    std::u16string text;
    int value = 0;
};
inline CPropertyItemCombo* AddChoiceRow(CPropertyTree& tree, CPropertyItem* group, const std::u16string& label,
    const std::vector<PropertyChoice>& choices, int value, const std::u16string& description)
{
    auto* row = AddPropertyRow<CPropertyItemCombo>(tree, group, label, description);
    row->CreateComboBox(CBS_DROPDOWNLIST);
    for (const PropertyChoice& choice : choices) {
        const LRESULT index = row->SendMessage(CB_ADDSTRING, 0, TextValue(choice.text.c_str()));
        row->SendMessage(CB_SETITEMDATA, WPARAM(index), LPARAM(choice.value));
    }
    row->SetValue(PropertyValue(value));
    return row;
}

// Expands, selects and focuses a group and gives the tree's list window the keyboard.
inline void FocusPropertyGroup(CPropertyTree& tree, CPropertyItem* group)
{
    if (!group)
        return;
    group->Expand(TRUE);
    group->Select(TRUE);
    tree.SetFocusedItem(group);
    tree.RebuildRowList();
    ::SetFocus(tree.GetListWindow().GetSafeHwnd());
}
