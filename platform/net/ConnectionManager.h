#pragma once
// The handheld's Connection Manager, as a stand-in on Linux.
//
// There is nothing to dial here: a connection request is "connected" while the machine has a
// non-loopback network interface up and running, and waits (status
// CONNMGR_STATUS_WAITINGCONNECTION) while it has none. A request's handle is signalled each
// time its status changes and is waited for with WaitForSingleObject (platform/core/Handle.h);
// the stand-in looks at the interfaces when it is waited for or asked, at most every
// kNetworkPollMs. The HTTP proxy of a connection is the one configured through
// ConnMgrConfigureProxy (the program's own settings), else http_proxy or https_proxy of the
// environment.

#include "platform/core/Handle.h"
#include "platform/core/Types.h"

#include <cstdint>
#include <string>
#include <string_view>

struct ifaddrs;

// --- Results ------------------------------------------------------------------------------

using HRESULT = LONG;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
constexpr bool FAILED(HRESULT result) { return result < 0; }

// --- Identifiers ----------------------------------------------------------------------------

// A 16-byte network or provider identifier.
struct ConnMgrIdentifier {
    DWORD Data1 = 0;
    WORD Data2 = 0;
    WORD Data3 = 0;
    BYTE Data4[8] = {};
    friend bool operator==(const ConnMgrIdentifier&, const ConnMgrIdentifier&) = default;
};

// The destination network of every http and https URL.
inline constexpr ConnMgrIdentifier IID_DestNetInternet = {
    0x436EF144, 0xB4FB, 0x4863, { 0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72 } };
// The provider that answers the proxy question of ConnMgrProviderMessage.
inline constexpr ConnMgrIdentifier IID_ConnPrv_Proxy = {
    0xAF96B0BD, 0xA481, 0x482C, { 0xA0, 0x94, 0xA8, 0x44, 0x87, 0x67, 0xA0, 0xC0 } };

// --- Connection requests ------------------------------------------------------------------

inline constexpr DWORD CONNMGR_PARAM_GUIDDESTNET = 0x1;
inline constexpr DWORD CONNMGR_PARAM_MAXCONNLATENCY = 0x8;
inline constexpr DWORD CONNMGR_FLAG_PROXY_HTTP = 0x1;
inline constexpr DWORD CONNMGR_PRIORITY_USERINTERACTIVE = 0x8000;

struct CONNMGR_CONNECTIONINFO {
    DWORD cbSize = sizeof(CONNMGR_CONNECTIONINFO);
    DWORD dwParams = 0;
    DWORD dwFlags = 0;
    DWORD dwPriority = 0;
    BOOL bExclusive = FALSE;
    BOOL bDisabled = FALSE;
    ConnMgrIdentifier guidDestNet;
    HWND hWnd = 0;
    UINT uMsg = 0;
    LPARAM lParam = 0;
    ULONG ulMaxCost = 0;
    ULONG ulMinRcvBw = 0;
    ULONG ulMaxConnLatency = 0;
};

inline constexpr DWORD CONNMGR_STATUS_UNKNOWN = 0x00;
inline constexpr DWORD CONNMGR_STATUS_CONNECTED = 0x10;
inline constexpr DWORD CONNMGR_STATUS_DISCONNECTED = 0x20;   // bit 0x20: ended or failed
inline constexpr DWORD CONNMGR_STATUS_CONNECTIONFAILED = 0x21;
inline constexpr DWORD CONNMGR_STATUS_WAITINGCONNECTION = 0x40;   // bit 0x40: waiting

// --- The proxy answer ----------------------------------------------------------------------

inline constexpr DWORD CONNMGR_PROXY_TYPE_HTTP = 1;

struct PROXY_CONFIG {
    DWORD dwType = 0;
    BOOL dwEnable = FALSE;
    char16_t szProxyServer[256] = {};    // "host" or "host:port"
    char16_t szUsername[32] = {};
    char16_t szPassword[32] = {};
    char16_t szProxyOverride[64] = {};
    char16_t szExtraInfo[256] = {};
};
static_assert(sizeof(PROXY_CONFIG) == 1288);

// --- Calls --------------------------------------------------------------------------------

// An event handle that is signalled once requests can be made (at once here); the caller
// closes it with CloseHandle.
HANDLE ConnMgrApiReadyEvent();
// destination: the network that url needs. E_INVALIDARG for anything but an http or https URL.
// index may be null.
HRESULT ConnMgrMapURL(std::u16string_view url, ConnMgrIdentifier* destination, DWORD* index);
// A connection request for info's destination; *connection is its waitable handle.
HRESULT ConnMgrEstablishConnection(const CONNMGR_CONNECTIONINFO* info, HANDLE* connection);
HRESULT ConnMgrConnectionStatus(HANDLE connection, DWORD* status);
// Lets a request go and closes its handle; cache is accepted and changes nothing here.
HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cache);
// Answers IID_ConnPrv_Proxy with a PROXY_CONFIG (params, paramsSize == sizeof PROXY_CONFIG).
// E_FAIL when the connection has no HTTP proxy.
HRESULT ConnMgrProviderMessage(HANDLE connection, const ConnMgrIdentifier* provider, DWORD* index,
    DWORD reserved1, DWORD reserved2, BYTE* params, ULONG paramsSize);

// --- This platform's own ------------------------------------------------------------------

// The proxy the program's settings give ("host:port", "" for none). Where none is given the
// connection reports the proxy of the environment.
void ConnMgrConfigureProxy(std::u16string_view server);

// How the stand-in learns whether the machine is on a network; tests install their own.
class NetworkStateProbe {
public:
    virtual ~NetworkStateProbe() = default;
    virtual bool IsNetworkUp() const = 0;
};
// Installs a probe (not owned); nullptr restores the one that reads the interfaces.
void SetNetworkStateProbe(const NetworkStateProbe* probe);

// TRUE when the list holds an interface that is up and running, is not a loopback and has
// an IPv4 or IPv6 address.
bool HasNonLoopbackInterfaceUp(const ifaddrs* interfaces);

// The proxy server text of an environment proxy value: "http://user:pw@host:3128/" gives
// "host:3128"; user and password go to the outputs, which are left alone when no server is
// found. "" for an empty value, a value without a host or a scheme other than http or https.
std::u16string ProxyServerOfEnvironmentValue(std::string_view value, std::u16string* user, std::u16string* password);

inline constexpr DWORD kNetworkPollMs = 200;
