#pragma once
// CRssMappingDialog: per feed format, the element names the feed readers take an item's
// title, link, date and content from instead of the defaults, and whether the content element
// holds markup. Edits RSSMap\Map0 to Map6 (RSS 0.90 ... Atom 0.3); nothing is written before
// Done, which saves all seven.

#include "app/dialogs/DialogFrame.h"
#include "controls/ContextEdit.h"

#include <array>
#include <string>

inline constexpr UINT MappingFormatComboId = 1061;
inline constexpr UINT MappingTitleDefaultId = 1062;
inline constexpr UINT MappingLinkDefaultId = 1063;
inline constexpr UINT MappingDateDefaultId = 1064;
inline constexpr UINT MappingContentDefaultId = 1065;
inline constexpr UINT MappingTitleEditId = 1004;
inline constexpr UINT MappingLinkEditId = 1005;
inline constexpr UINT MappingDateEditId = 1007;
inline constexpr UINT MappingContentEditId = 1008;
inline constexpr UINT MappingXmlChildrenId = 1066;

class CRssMappingDialog final : public CFramedDialog {
public:
    static constexpr int kFormatCount = 7;

    explicit CRssMappingDialog(HWND parent);
    ~CRssMappingDialog() override;

    BOOL OnInitDialog() override;

    int currentPage = 0;

protected:
    BOOL OnControlCommand(UINT id, UINT code) override;
    void WriteBack() override;

private:
    void Load();
    void ShowPage(int page);
    void StorePage(int page);
    void Save() const;

    std::array<std::u16string, kFormatCount> titles;
    std::array<std::u16string, kFormatCount> links;
    std::array<std::u16string, kFormatCount> dates;
    std::array<std::u16string, kFormatCount> contents;
    std::array<int, kFormatCount> xmlChildrenFlags {};
    std::array<CContextEdit, 4> m_edits;
};
