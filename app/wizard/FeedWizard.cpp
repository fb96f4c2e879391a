/*
 * Runs the wizard's modal pages as a small state machine. CFeedWizard::Run shows the page of the
 * current state, and NextWizardState turns its end code into the next state until WizardFinished.
 * The pages do not know each other: what one yields is kept in the wizard's members (method,
 * address, pending feed or subscription) and copied into the next page before it is shown. Finish
 * then reloads the model and reports to the host, in that order.
 */
#include "app/wizard/FeedWizard.h"

#include "app/AppGlobals.h"
#include "engine/model/HeadlineModel.h"

namespace {

int StateOfMethod(int method)
{
    switch (method) {
    case MethodOnlineListing: return WizardListing;
    case MethodReloadSubscription: return WizardReload;
    case MethodFeedSearch: return WizardSearch;
    default: return WizardUrl;   // a feed address, a web or a file subscription
    }
}

short UrlModeOfMethod(int method)
{
    switch (method) {
    case MethodWebSubscription: return UrlModeWebSubscription;
    case MethodFileSubscription: return UrlModeFileSubscription;
    default: return UrlModeFeed;
    }
}

} // namespace

// Works from its arguments alone. Back from the properties page returns to cameFrom: after a
// search the path is 1, 7, 3, and Back with cameFrom 7 leads to 7 again. Back on the method page
// shows that page again.
WizardTransition NextWizardState(int state, int result, int method, int cameFrom)
{
    if (result == kDialogBack) {
        switch (state) {
        case WizardMethod: return { WizardMethod };
        case WizardProperties: return { cameFrom };
        case WizardSubscription: return { WizardUrl };
        default: return { WizardMethod };
        }
    }
    // Cancel and any unknown code stop the wizard with added false; Run still keeps an earlier
    // true.
    if (result != kDialogAccepted)
        return { WizardFinished };
    switch (state) {
    case WizardMethod: return { StateOfMethod(method) };
    // Only a single feed has properties to edit; web and file subscriptions go on to the
    // subscription page.
    case WizardUrl: return { method == MethodAddFeed ? WizardProperties : WizardSubscription };
    case WizardListing:
    case WizardSearch: return { WizardProperties };
    case WizardProperties:
    case WizardSubscription:
    case WizardReload: return { WizardFinished, true };
    default: return { WizardFinished };
    }
}

CFeedWizard::CFeedWizard(HWND parent, FeedWizardHost* host)
    : m_methodPage(parent)
    , m_urlPage(parent)
    , m_propertiesPage(parent)
    , m_listingPage(parent)
    , m_subscriptionPage(parent)
    , m_reloadPage(parent)
    , m_searchPage(parent)
    , m_host(host)
{
    m_propertiesPage.m_wizardMode = TRUE;
}

// The host calls form a pair: there is no return between WizardStarting and Finish, so a cancelled
// run also gives the host its WizardFinished.
bool CFeedWizard::Run()
{
    if (m_host)
        m_host->WizardStarting();
    bool added = false;
    int state = WizardMethod;
    while (state != WizardFinished) {
        int result = RunPage(state);
        // Changes made on the reload page count even if it then ends with Cancel or Back, for
        // which NextWizardState reports nothing added.
        if (state == WizardReload && m_reloadPage.m_changed)
            added = true;
        WizardTransition step = NextWizardState(state, result, m_method, m_cameFrom);
        // Remembered on entry so that Back finds the way: listing (4) to properties (3) stores 4.
        if (step.next == WizardProperties && state != WizardProperties)
            m_cameFrom = state;
        added = added || step.added;
        state = step.next;
    }
    Finish(added);
    return added;
}

int CFeedWizard::RunPage(int state)
{
    switch (state) {
    case WizardMethod: {
        m_methodPage.m_method = m_method;
        int result = m_methodPage.DoModal();
        // The choice and the address page's mode are taken over together and only on Next, so they
        // cannot disagree after Cancel.
        if (result == kDialogAccepted) {
            m_method = m_methodPage.m_method;
            m_urlPage.m_mode = UrlModeOfMethod(m_method);
        }
        return result;
    }
    case WizardUrl: return RunUrlPage();
    case WizardProperties: return RunProperties();
    case WizardListing: return RunPickPage(m_listingPage);
    case WizardSubscription: return RunSubscription();
    case WizardReload: return m_reloadPage.DoModal();
    case WizardSearch: return RunPickPage(m_searchPage);
    default: return kDialogCancelled;
    }
}

int CFeedWizard::RunUrlPage()
{
    m_urlPage.m_url = m_url;
    int result = m_urlPage.DoModal();
    if (result != kDialogAccepted)
        return result;
    m_url = m_urlPage.m_url;
    // The method decides which record the page has filled; RunProperties or RunSubscription later
    // reads the matching pending member.
    if (m_method == MethodAddFeed) {
        m_pendingFeed = std::move(m_urlPage.m_newFeed);
        m_pendingLater = m_urlPage.m_downloadLater;
    } else {
        m_pendingSubscription = std::move(m_urlPage.m_newSubscription);
    }
    return result;
}

int CFeedWizard::RunPickPage(CFeedWizardPickPage& page)
{
    int result = page.DoModal();
    if (result == kDialogAccepted) {
        // The feed was downloaded: the properties step stores its items.
        m_pendingFeed = std::move(page.m_newFeed);
        m_pendingLater = 0;
    }
    return result;
}

int CFeedWizard::RunProperties()
{
    // Each run gets its own copy, so that going back and forth keeps the page's record.
    m_propertiesPage.m_feedId = 0;
    m_propertiesPage.m_feed = m_pendingFeed ? std::make_unique<FeedRecord>(*m_pendingFeed) : nullptr;
    m_propertiesPage.m_downloadLater = m_pendingLater;
    return m_propertiesPage.DoModal();
}

int CFeedWizard::RunSubscription()
{
    m_subscriptionPage.m_subscription =
        m_pendingSubscription ? std::make_unique<SubscriptionRecord>(*m_pendingSubscription) : nullptr;
    int result = m_subscriptionPage.DoModal();
    // Only an accepted page makes its view current.
    if (result == kDialogAccepted)
        MakeSubscriptionViewCurrent(m_subscriptionPage.m_viewId);
    return result;
}

// The settings must be written before the host is called, since ReloadPaneSettings makes the panes
// read them again.
void CFeedWizard::MakeSubscriptionViewCurrent(DWORD viewId)
{
    theSettings.SetInt(Setting::ItemViewCurrentViewID, int(viewId));
    theSettings.SetInt(Setting::FeedViewCurrentViewID, int(viewId));
    theSettings.SetInt(Setting::ItemViewCurrentFeedID, 0);
    if (m_host)
        m_host->ReloadPaneSettings();
}

void CFeedWizard::Finish(bool added)
{
    // The model reloads first because the host lists the feeds and items again from it.
    if (added && g_pHeadlineModel) {
        g_pHeadlineModel->LoadViews();
        g_pHeadlineModel->LoadFeeds();
    }
    if (m_host)
        m_host->WizardFinished(added);
}

bool RunFeedWizard(HWND parent, FeedWizardHost* host)
{
    CFeedWizard wizard(parent, host);
    return wizard.Run();
}
