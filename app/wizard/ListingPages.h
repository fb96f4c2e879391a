#pragma once
// The two Feed Wizard pages that pick a feed instead of typing its address: the online
// listing (feeds grouped in categories, from the listing the method page downloaded) and
// the feed search. Both end like the Enter Url page: the chosen feed is downloaded, parsed
// and becomes a new record for the feed-properties step.

#include "app/dialogs/DialogFrame.h"
#include "controls/ContextEdit.h"
#include "engine/storage/Records.h"

#include <memory>
#include <string>
#include <vector>

inline constexpr UINT PickPageListId = 1067;
inline constexpr UINT PickPageDescriptionId = 1024;
inline constexpr UINT ListingPageCategoryId = 1068;
inline constexpr UINT SearchPageTermId = 1002;
inline constexpr UINT SearchPageGoId = 1015;
inline constexpr UINT SearchPageLabelId = 1069;
inline constexpr UINT SearchPageNoteId = 1070;

// What both pages share: a list of feeds with their addresses and descriptions, the
// description line, and Next (AddSelectedFeed).
class CFeedWizardPickPage : public CFramedDialog {
public:
    std::u16string m_description;
    std::vector<std::u16string> m_urls;           // parallel to the list box
    std::vector<std::u16string> m_descriptions;   // parallel to the list box
    std::unique_ptr<FeedRecord> m_newFeed;

    BOOL AddSelectedFeed();

protected:
    CFeedWizardPickPage(DialogTemplate dialogTemplate, HWND parent, std::u16string caption);

    BOOL ReadAndCheck() override { return AddSelectedFeed(); }
    BOOL OnControlCommand(UINT id, UINT code) override;
    void OnClosing() override;
    void ShowDescription(std::u16string_view text);
    void ClearFeeds();
    void AddFeedRow(const std::u16string& label, const std::u16string& url, const std::u16string& description);
    HWND List() const { return GetDlgItem(int(PickPageListId)); }
};

class CFeedWizardListingPage final : public CFeedWizardPickPage {
public:
    explicit CFeedWizardListingPage(HWND parent);
    BOOL OnInitDialog() override;

protected:
    BOOL OnControlCommand(UINT id, UINT code) override;

private:
    void ListCategory();
};

class CFeedWizardSearchPage final : public CFeedWizardPickPage {
public:
    explicit CFeedWizardSearchPage(HWND parent);

    std::u16string m_term;

    BOOL OnInitDialog() override;
    void RunFeedsterSearch();

protected:
    BOOL OnControlCommand(UINT id, UINT code) override;

private:
    // The results of feedster.xml, without repeats; FALSE when it cannot be read.
    BOOL ListResults(const std::u16string& file);

    CContextEdit m_termEdit;
};
