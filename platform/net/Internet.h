#pragma once
// The HTTP client in the handheld's WinInet vocabulary, on libcurl.
//
// An internet handle (InternetOpen) holds the user agent, the access type and the options;
// a request handle (InternetOpenUrl) is one GET whose body is read chunk by chunk with
// InternetReadFile. Only http and https are fetched; redirects are followed (at most 10,
// and only to http or https); TLS certificates and host names are always verified. The
// scheme of the URL decides on TLS: INTERNET_FLAG_SECURE is accepted but changes nothing.
//
// The receive time-out is a limit on silence, not on the whole transfer: a read fails when
// no byte has arrived for that long. Before the first response byte the server has the
// connect time-out plus the receive time-out.
//
// Handles are checked against a table: a closed or unknown handle gives FALSE with
// ERROR_INVALID_HANDLE. Closing a request from another thread while a read waits on it
// makes that read fail at once (ERROR_INTERNET_OPERATION_CANCELLED). Text results are
// UTF-16; buffer lengths are in bytes, as in the wide-character calls of WinInet.

#include "platform/core/Errors.h"
#include "platform/core/Types.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

struct InternetObject;
using HINTERNET = InternetObject*;
using DWORD_PTR = std::uintptr_t;

// --- Access types (InternetOpen) --------------------------------------------------------

// The machine's own set-up: the proxy of the environment (http_proxy, https_proxy,
// no_proxy), else direct.
inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
// No proxy, whatever the environment says.
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
// Through the proxy "host:port" given to InternetOpen.
inline constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

// --- Options (InternetSetOption, InternetQueryOption) -----------------------------------

inline constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;        // DWORD ms
inline constexpr DWORD INTERNET_OPTION_CONNECT_RETRIES = 3;        // DWORD, attempts to connect
inline constexpr DWORD INTERNET_OPTION_DATA_RECEIVE_TIMEOUT = 8;   // DWORD ms of silence
inline constexpr DWORD INTERNET_OPTION_READ_BUFFER_SIZE = 12;      // DWORD bytes
inline constexpr DWORD INTERNET_OPTION_URL = 34;                   // text: the request's final URL

// --- Request flags (InternetOpenUrl) ----------------------------------------------------

// Nothing is cached here, so the two cache flags are always satisfied.
inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
inline constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;

// --- Queries (HttpQueryInfo) ------------------------------------------------------------

inline constexpr DWORD HTTP_QUERY_CONTENT_TYPE = 1;
inline constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD HTTP_QUERY_STATUS_TEXT = 20;
inline constexpr DWORD HTTP_QUERY_RAW_HEADERS_CRLF = 22;
inline constexpr DWORD HTTP_QUERY_LOCATION = 33;
inline constexpr DWORD HTTP_QUERY_HOST = 55;
// Modifiers: the answer as a DWORD; the header of the request instead of the response.
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;
inline constexpr DWORD HTTP_QUERY_FLAG_REQUEST_HEADERS = 0x80000000;

// --- Errors (InternetLastError; ERROR_INVALID_HANDLE is in platform/core/Errors.h) ------

inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INTERNET_OUT_OF_HANDLES = 12001;
inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
inline constexpr DWORD ERROR_INTERNET_BAD_OPTION_LENGTH = 12010;
inline constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr DWORD ERROR_INTERNET_SECURE_FAILURE = 12175;
inline constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;

// --- Calls -------------------------------------------------------------------------------

// A new internet handle; nullptr when the access type is unknown or a proxy handle has no
// proxy host. The bypass list and flags are accepted; no_proxy of the environment applies
// to the preconfigured type.
HINTERNET InternetOpen(std::u16string_view agent, DWORD accessType, std::u16string_view proxy,
    std::u16string_view proxyBypass, DWORD flags);

// Options are DWORDs (bufferLength 4). Set on an internet handle they apply to the requests
// opened from it afterwards.
BOOL InternetSetOption(HINTERNET handle, DWORD option, const void* buffer, DWORD bufferLength);
// INTERNET_OPTION_URL of a request as UTF-16 with a terminating zero; the DWORD options of
// either kind of handle. Too small a buffer: FALSE, ERROR_INSUFFICIENT_BUFFER, and
// *bufferLength holds the bytes needed. On success *bufferLength holds the bytes written
// (for text, without the terminator).
BOOL InternetQueryOption(HINTERNET handle, DWORD option, void* buffer, DWORD* bufferLength);

// Sends the GET and blocks until the final response's headers are in (redirects followed),
// the silence limit passes, or the transfer fails. headers: extra request header lines,
// separated by CRLF. nullptr on failure (InternetLastError tells why): a scheme other than
// http or https, no connection, a certificate that does not verify, too many redirects.
// Any HTTP status is a success here; the caller asks HttpQueryInfo. Blanks in url are sent
// as %20.
HINTERNET InternetOpenUrl(HINTERNET internet, std::u16string_view url, std::u16string_view headers,
    DWORD flags, DWORD_PTR context);

// Header queries on a request. Numbers need a 4-byte buffer; text is UTF-16 with a terminating
// zero, sized as for InternetQueryOption. A null buffer asks for the size only.
// index: nullptr or 0 for the first header of that name. Missing: ERROR_HTTP_HEADER_NOT_FOUND.
BOOL HttpQueryInfo(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD* index);

// A header as a number (HttpQueryInfo with HTTP_QUERY_FLAG_NUMBER), or nothing when it is
// missing or not a number.
std::optional<DWORD> HttpQueryNumber(HINTERNET request, DWORD infoLevel);

// Reads up to bytesToRead bytes of the body; fewer only at its end. *bytesRead 0 with TRUE
// is the end of the body. FALSE on a broken transfer, when no byte came for the receive
// time-out, or when the request's cancel flag was seen set while waiting. Blocks the
// calling thread.
BOOL InternetReadFile(HINTERNET request, void* buffer, DWORD bytesToRead, DWORD* bytesRead);

// Closes either kind of handle. Requests opened from an internet handle keep working after it
// is closed.
BOOL InternetCloseHandle(HINTERNET handle);

// The error of the last failed call of this layer on the calling thread.
DWORD InternetLastError();

// A flag (owned by the caller, outliving the request) that makes a waiting InternetOpenUrl
// or InternetReadFile of this request give up as soon as it reads TRUE; nullptr for none.
// On an internet handle it applies to the requests opened from it afterwards.
BOOL InternetSetCancelFlag(HINTERNET handle, const std::atomic<BOOL>* cancelFlag);

// Makes the HTTP library's process-wide state now; otherwise the first InternetOpen makes it.
// That state goes at the process's exit (its TLS library cleans itself up then), after every
// exit step registered after this call and before every one registered before it. Code whose
// threads may still be in a transfer at exit calls this first and then registers the step
// that stops and joins them, so they are gone before what they use.
void InternetPrepareProcess();
