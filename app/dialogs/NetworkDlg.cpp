/*
 * Edits the connection settings and can try them out before they are saved. OnInitDialog fills the
 * controls from theSettings and WriteBack stores them again, while TestConnection works from the
 * controls themselves, so a test changes no setting. The test picks a route, downloads a small
 * document into the install folder and hands that file to ReportTestResult. The address to fetch
 * and the version to expect come from the settings, not from this dialog.
 */
#include "app/dialogs/NetworkDlg.h"

#include "app/AppGlobals.h"
#include "engine/download/ConnectionSetup.h"
#include "engine/download/HttpDownload.h"
#include "engine/system/HelpPages.h"
#include "engine/xml/XmlDocument.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"
#include "platform/ui/Controls.h"

namespace {

const std::u16string kCaption = u"Network Connection";
const std::u16string kHelpPage { HelpPageName(HelpPage::Network) };
// The leading slash belongs here, because the name is appended directly to InstallFolder.
const std::u16string kTestFile = u"/workspace.htm";
const std::u16string kTestRoot = u"webTest";

const std::u16string kNotAvailable = u"A connection to the Internet is not available.";
const std::u16string kCannotReach = u"Could not connect to the Internet location... ";
const std::u16string kWorking = u"The Internet Connection is OK.";

DialogTemplate NetworkTemplate()
{
    DialogTemplate dialog;
    dialog.width = 155;
    dialog.height = 162;
    // WS_GROUP stands on the first radio button alone, so both radio buttons share one group
    // although the proxy controls lie between them. Giving a control in between WS_GROUP would
    // split them, and choosing one would no longer clear the other.
    dialog.items = {
        DialogItem { WC_BUTTON, u"Use Direct (not recommended)", NetworkDirectId, 6, 20, 143, 10,
            BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP },
        DialogItem { WC_BUTTON, u"Proxy Settings", NetworkProxyGroupId, 6, 32, 143, 56, BS_GROUPBOX },
        DialogItem { WC_BUTTON, u"Use Proxy Server", NetworkUseProxyId, 12, 43, 120, 10, BS_AUTOCHECKBOX | WS_TABSTOP },
        DialogItem { WC_STATIC, u"Address", 0, 12, 58, 30, 8, SS_LEFT },
        DialogItem { WC_EDIT, u"", NetworkProxyAddressId, 44, 56, 99, 12, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP },
        DialogItem { WC_STATIC, u"Port", 0, 12, 73, 30, 8, SS_LEFT },
        DialogItem { WC_EDIT, u"", NetworkProxyPortId, 44, 71, 40, 12, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP },
        DialogItem { WC_BUTTON, u"Use Built-in Connection Manager", NetworkConnectionManagerId, 6, 94, 143, 10,
            BS_AUTORADIOBUTTON | WS_TABSTOP },
        DialogItem { WC_BUTTON, u"Attempt Auto-Connection", NetworkAutoConnectId, 16, 107, 133, 10,
            BS_AUTOCHECKBOX | WS_TABSTOP },
        DialogItem { WC_STATIC, u"when disconnected", 0, 28, 118, 110, 8, SS_LEFT },
        DialogItem { WC_BUTTON, u"Test Connection", NetworkTestId, 6, 134, 80, 14, BS_PUSHBUTTON | WS_TABSTOP },
    };
    return dialog;
}

// The way the test reaches the internet: a proxy or none.
struct TestRoute {
    BOOL useProxy = FALSE;
    std::u16string proxy;
};

}   // namespace

CNetworkDlg::CNetworkDlg(HWND parent)
    : CFramedDialog(NetworkTemplate(), parent, DialogFrameStyle { kCaption, CaptionColorTools, ToolbarCancelOkHelp, kHelpPage })
{
}

CNetworkDlg::~CNetworkDlg() = default;

BOOL CNetworkDlg::OnInitDialog()
{
    CFramedDialog::OnInitDialog();
    m_proxyAddress.SubclassDlgItem(NetworkProxyAddressId, m_hWnd);
    m_proxyPort.SubclassDlgItem(NetworkProxyPortId, m_hWnd);
    SetControlChecked(NetworkUseProxyId, theSettings.GetInt(Setting::SettingsUseProxy) == 1);
    SetControlText(NetworkProxyAddressId, theSettings.GetString(Setting::SettingsProxyAddress));
    SetControlText(NetworkProxyPortId, theSettings.GetString(Setting::SettingsProxyPort));
    // One setting drives both radio buttons, so exactly one of them starts checked; any stored
    // value other than 1 means direct.
    const bool useConnectionManager = theSettings.GetInt(Setting::SettingsUseCM) == 1;
    SetControlChecked(NetworkConnectionManagerId, useConnectionManager);
    SetControlChecked(NetworkDirectId, !useConnectionManager);
    SetControlChecked(NetworkAutoConnectId, theSettings.GetInt(Setting::SettingsUseAutoConnect) == 1);
    return TRUE;
}

BOOL CNetworkDlg::OnControlCommand(UINT id, UINT code)
{
    // Only a click on the test button is taken here; FALSE reports other commands as not handled.
    if (id != NetworkTestId || code != BN_CLICKED)
        return FALSE;
    TestConnection();
    return TRUE;
}

void CNetworkDlg::TestConnection()
{
    WaitCursor wait;
    const std::u16string url = theSettings.GetString(Setting::SettingsWebCheckUrl);
    // Each test downloads to this same file name.
    const std::u16string file = InstallFolder + kTestFile;
    const std::u16string address = ControlText(NetworkProxyAddressId);
    // An empty port leaves the proxy text without a colon.
    TestRoute route { IsControlChecked(NetworkUseProxyId) && !address.empty(),
        JoinProxy(address, ControlText(NetworkProxyPortId)) };

    // Declared outside the branch so that the connection object still exists while the download
    // runs.
    CConnectionManager connection;
    bool dialled = false;
    if (IsControlChecked(NetworkConnectionManagerId)) {
        // The synchronous attempt comes first. Only if it fails and auto-connection is checked is
        // ConnectAsync tried, thanks to the short-circuit of ||. With the box cleared, a failed
        // first attempt ends the test.
        if (connection.ConnectSync(kConnectionProbeUrl, TRUE) != S_OK) {
            if (!IsControlChecked(NetworkAutoConnectId) || connection.ConnectAsync(kConnectionProbeUrl, TRUE) != S_OK) {
                connection.StopStatusThread();
                Ask(kNotAvailable, u"Failure", MB_OK | MB_ICONERROR);
                return;
            }
            // Records that the second way was needed, so the status thread is stopped after the
            // download and not before it.
            dialled = true;
        }
        // With the connection manager chosen, its proxy replaces the one typed in the dialog, even
        // when it reports none.
        route.useProxy = connection.hasProxy;
        route.proxy = connection.hasProxy ? connection.ProxyServer() : std::u16string();
    }
    const BOOL downloaded = DownloadUrlToFile(url, file, route.useProxy, route.proxy, FALSE);
    if (dialled)
        connection.StopStatusThread();
    if (!downloaded) {
        Ask(kCannotReach + url, u"Failure", MB_OK | MB_ICONERROR);
        return;
    }
    ReportTestResult(url, file);
}

// The captions tell the stages apart: "Failure" means no connection or no download, "Failure - 1"
// a file that does not load as XML, and "Failure - 2" a document with another root. The last two
// can occur when something other than the wanted page answered, for instance a network's sign-in
// page.
void CNetworkDlg::ReportTestResult(const std::u16string& url, const std::u16string& file) const
{
    CXmlDocument document;
    if (!document.LoadFile(file)) {
        Ask(kCannotReach + url, u"Failure - 1", MB_OK | MB_ICONERROR);
        return;
    }
    const CXmlNode* root = document.GetRoot();
    if (!root || root->Name != kTestRoot) {
        Ask(kCannotReach + url, u"Failure - 2", MB_OK | MB_ICONERROR);
        return;
    }
    // A version without a readable number counts as 0.
    const int version = int(ParseLeadingInteger(CXmlDocument::GetAttribute(root, u"version")).value_or(0));
    // A different version still proves that the connection works, so only the caption changes.
    // With 2 stored and 3 in the document, the user sees the same message under "Success - 1".
    const bool expected = version == theSettings.GetInt(Setting::SettingsWebCheckVersion);
    Ask(kWorking, expected ? u"Success" : u"Success - 1", MB_OK | MB_ICONINFORMATION);
}

void CNetworkDlg::WriteBack()
{
    const std::u16string address = ControlText(NetworkProxyAddressId);
    theSettings.SetInt(Setting::SettingsUseProxy, IsControlChecked(NetworkUseProxyId) ? 1 : 0);
    theSettings.SetString(Setting::SettingsProxyAddress, address);
    // Without an address there is no proxy to use, so the flag just written is set back to 0 even
    // if the box is checked. TestConnection applies the same rule to its route.
    if (address.empty())
        theSettings.SetInt(Setting::SettingsUseProxy, 0);
    theSettings.SetString(Setting::SettingsProxyPort, ControlText(NetworkProxyPortId));
    // The direct choice has no setting of its own; 0 here stands for it.
    theSettings.SetInt(Setting::SettingsUseCM, IsControlChecked(NetworkConnectionManagerId) ? 1 : 0);
    theSettings.SetInt(Setting::SettingsUseAutoConnect, IsControlChecked(NetworkAutoConnectId) ? 1 : 0);
    MarkTodayChanged(theSettings);
}
