#pragma once
// CDatabaseSearchDialog: searches the stored items for a term; OK keeps the result by turning
// the built-in view 2 ("Search Results") into a keyword view for the term searched.

#include "app/dialogs/DialogFrame.h"
#include "controls/ContextEdit.h"
#include "engine/database/FeedDatabase.h"

#include <string>
#include <vector>

inline constexpr UINT SearchTitleCheckId = 1000;
inline constexpr UINT SearchKeywordsCheckId = 1001;
inline constexpr UINT SearchTermId = 1002;
inline constexpr UINT SearchGoId = 1015;
inline constexpr UINT SearchStatusId = 1024;
inline constexpr UINT SearchResultListId = 1073;
inline constexpr UINT SearchDescriptionCheckId = 1074;
inline constexpr DWORD SearchResultsViewId = 2;

class CDatabaseSearchDialog final : public CFramedDialog {
public:
    explicit CDatabaseSearchDialog(HWND parent);
    ~CDatabaseSearchDialog() override;

    BOOL OnInitDialog() override;
    // The "Go" button.
    void Search();

    std::u16string m_term;
    BOOL m_inDescription = FALSE;
    BOOL m_inKeywords = FALSE;
    BOOL m_inTitle = FALSE;
    std::vector<std::u16string> m_titles;

protected:
    BOOL ReadAndCheck() override;
    BOOL OnControlCommand(UINT id, UINT code) override;
    void WriteBack() override;
    void OnClosing() override;

private:
    // A search as "Go" ran it: the term and the fields it looked in.
    struct SearchRequest {
        std::u16string term;
        BOOL inTitle = FALSE;
        BOOL inKeywords = FALSE;
        BOOL inDescription = FALSE;
        bool operator==(const SearchRequest&) const = default;
    };

    void ReadControls();
    SearchRequest RequestInControls() const;

    CContextEdit m_termEdit;
    // The search whose hits the list shows; OK keeps exactly that one.
    SearchRequest m_searched;
};
