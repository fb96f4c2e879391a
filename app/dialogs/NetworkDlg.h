#pragma once
// CNetworkDlg: how the program reaches the internet — directly or through a proxy, or through
// the connection manager with or without dialling on demand. "Test Connection" tries the
// chosen way at once by fetching a small test document and checking its version.

#include "app/dialogs/DialogFrame.h"
#include "controls/ContextEdit.h"

inline constexpr UINT NetworkDirectId = 1004;
inline constexpr UINT NetworkConnectionManagerId = 1005;
inline constexpr UINT NetworkAutoConnectId = 1030;
inline constexpr UINT NetworkUseProxyId = 1044;
inline constexpr UINT NetworkProxyAddressId = 1046;
inline constexpr UINT NetworkProxyPortId = 1048;
inline constexpr UINT NetworkTestId = 1052;
inline constexpr UINT NetworkProxyGroupId = 1053;

class CNetworkDlg final : public CFramedDialog {
public:
    explicit CNetworkDlg(HWND parent);
    ~CNetworkDlg() override;

    BOOL OnInitDialog() override;
    // Runs the connection test with the controls as they are now; reports in a message box.
    void TestConnection();

protected:
    BOOL OnControlCommand(UINT id, UINT code) override;
    void WriteBack() override;

private:
    void ReportTestResult(const std::u16string& url, const std::u16string& file) const;

    CContextEdit m_proxyAddress;
    CContextEdit m_proxyPort;
};
