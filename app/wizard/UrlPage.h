#pragma once
// CFeedWizardUrlPage: the Feed Wizard's Enter Url page in its three modes: the address of a
// new feed (downloaded and parsed here, or left for later), the address of an OPML
// subscription (downloaded and parsed here), or the path of an OPML subscription file.

#include "app/dialogs/DialogFrame.h"
#include "controls/ContextEdit.h"
#include "engine/storage/Records.h"

#include <memory>
#include <string>

inline constexpr UINT UrlPageLaterCheckId = 1000;
inline constexpr UINT UrlPageButtonId = 1016;
inline constexpr UINT UrlPageEditId = 1014;
inline constexpr UINT UrlPageExplanationId = 1024;
inline constexpr UINT UrlPageLabelId = 1071;

enum UrlPageMode : short {
    UrlModeFeed = 0,
    UrlModeWebSubscription = 1,
    UrlModeFileSubscription = 2,
};

class CFeedWizardUrlPage final : public CFramedDialog {
public:
    explicit CFeedWizardUrlPage(HWND parent);

    std::u16string m_explanation;
    std::u16string m_url;
    std::u16string m_label;
    int m_later = 0;
    std::unique_ptr<FeedRecord> m_newFeed;                   // mode 0, handed to the properties step
    std::unique_ptr<SubscriptionRecord> m_newSubscription;   // modes 1 and 2, handed to the subscription page
    short m_mode = UrlModeFeed;
    BYTE m_downloadLater = 0;   // the new feed was made without a download

    BOOL OnInitDialog() override;

    BOOL AddFeedFromUrl();

    // The title of a feed made without a download: the address cut before its last
    // backslash, else before its last slash, at most 100 characters.
    static std::u16string TitleFromUrl(const std::u16string& url);

protected:
    BOOL ReadAndCheck() override;
    BOOL OnControlCommand(UINT id, UINT code) override;

private:
    // The subscription actions: the duplicate test, the fetch and the new record.
    BOOL AddSubscription(bool fromFile);
    void PasteOrBrowse();
    void ShowExplanation(std::u16string_view text);

    CContextEdit m_edit;
};
