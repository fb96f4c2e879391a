#pragma once
// Building the property grids of the feed, view, item and settings dialogs: a group is a plain
// top-level item, a row a typed item under it.

#include "app/dialogs/DialogFrame.h"
#include "controls/PropertyItemKinds.h"
#include "controls/PropertyTree.h"
#include "engine/database/FeedDatabase.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// The grid fills the dialog below its caption bar.
inline void CreatePropertyTree(CPropertyTree& tree, const CWnd& dialog, UINT id, DWORD style)
{
    RECT client = dialog.GetClientRect();
    client.top += DialogCaptionHeight;
    tree.Create(WS_CHILD | WS_VISIBLE | style, client, dialog.m_hWnd, id);
}

// After the dialog's WM_SIZE: the grid keeps filling it below the caption bar.
inline void FitPropertyTree(CPropertyTree& tree, const CWnd& dialog)
{
    if (!tree.GetSafeHwnd())
        return;
    const RECT client = dialog.GetClientRect();
    tree.MoveWindow(0, DialogCaptionHeight, client.right, client.bottom - DialogCaptionHeight);
}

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

// The delays after which a shown item is marked read, for feeds and views alike.
inline const std::vector<PropertyChoice> ReadAfterChoices {
    {u"never mark read", 0}, {u"1 second", 1}, {u"2 seconds", 2}, {u"3 seconds", 3}, {u"4 seconds", 4},
    {u"5 seconds", 5}, {u"10 seconds", 10}, {u"20 seconds", 20},
};

// The identifiers stored with the selected entries of a multiple-selection list row.
inline IdList SelectedListData(const CPropertyItemList* row)
{
    IdList ids;
    if (!row || !row->m_hWnd)
        return ids;
    const LRESULT count = row->SendMessage(LB_GETCOUNT);
    for (LRESULT index = 0; index < count; ++index) {
        if (row->SendMessage(LB_GETSEL, WPARAM(index)) > 0)
            ids.push_back(DWORD(row->SendMessage(LB_GETITEMDATA, WPARAM(index))));
    }
    return ids;
}

// Whether two lists hold the same identifiers, in any order.
inline bool SameIds(const IdList& chosen, const IdList& stored)
{
    return chosen.size() == stored.size()
        && std::all_of(chosen.begin(), chosen.end(),
            [&](DWORD id) { return std::find(stored.begin(), stored.end(), id) != stored.end(); });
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
