#pragma once
// The Feed Wizard: a chain of modal pages run one after another. The first page chooses a
// method; the next ones collect an address, a file, a listing entry or a search result; the
// feed-properties dialog is the last step for single feeds. Each page ends with 0 (Cancel:
// the wizard stops), 1 (Next) or 2 (Back). All pages live for the whole run, so going back
// and forth shows each page as it was left.

#include "app/dialogs/FeedPropertiesDlg.h"
#include "app/wizard/ListingPages.h"
#include "app/wizard/MethodPage.h"
#include "app/wizard/SubscriptionPages.h"
#include "app/wizard/UrlPage.h"

enum FeedWizardState : int {
    WizardFinished = 0,
    WizardMethod = 1,
    WizardUrl = 2,
    WizardProperties = 3,
    WizardListing = 4,
    WizardSubscription = 5,
    WizardReload = 6,
    WizardSearch = 7,
};

// One step of the state machine: where a page's end code leads.
struct WizardTransition {
    int next = WizardFinished;
    bool added = false;   // something was added or changed
};
// state: the page that ended; result: its end code; method: the chosen method; cameFrom:
// the page that led to the properties step (2, 4 or 7).
WizardTransition NextWizardState(int state, int result, int method, int cameFrom);

// What the wizard asks of the main view around its run.
class FeedWizardHost {
public:
    virtual ~FeedWizardHost() = default;
    // Before the first page: the D-pad keys are released and the current pane hidden.
    virtual void WizardStarting() {}
    // A subscription was added and its view made current: the panes read their settings again.
    virtual void ReloadPaneSettings() {}
    // After the last page: the hidden pane comes back; when added, the feed list and the item
    // pane list again (the headline model has reloaded); the D-pad keys are taken again.
    virtual void WizardFinished(bool added) { (void)added; }
};

class CFeedWizard final {
public:
    CFeedWizard(HWND parent, FeedWizardHost* host);

    // Runs the pages until one ends the wizard; true when something was added or changed.
    bool Run();

    CFeedWizardMethodPage m_methodPage;
    CFeedWizardUrlPage m_urlPage;
    CFeedPropertiesDlg m_propertiesPage;
    CFeedWizardListingPage m_listingPage;
    CFeedWizardSubscriptionPage m_subscriptionPage;
    CFeedWizardReloadPage m_reloadPage;
    CFeedWizardSearchPage m_searchPage;

private:
    // Runs the page of the state, hands its results on, and returns its end code.
    int RunPage(int state);
    int RunUrlPage();
    int RunPickPage(CFeedWizardPickPage& page);
    int RunProperties();
    int RunSubscription();
    void MakeSubscriptionViewCurrent(DWORD viewId);
    void Finish(bool added);

    FeedWizardHost* m_host;
    int m_method = MethodAddFeed;
    int m_cameFrom = WizardUrl;
    std::u16string m_url;
    std::unique_ptr<FeedRecord> m_pendingFeed;
    BYTE m_pendingLater = 0;
    std::unique_ptr<SubscriptionRecord> m_pendingSubscription;
};

// RunFeedWizard of the main view.
bool RunFeedWizard(HWND parent, FeedWizardHost* host);
