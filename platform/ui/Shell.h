#pragma once
// The handheld's shell services: tap-and-hold, the clipboard, the notification bubble, the
// soft input panel, font smoothing, and starting the browser, the media player or another
// program.

#include "platform/ui/Windows.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// --- Tap-and-hold ------------------------------------------------------------------------

inline constexpr DWORD GN_CONTEXTMENU = 1000;
// Called while handling WM_LBUTTONDOWN: waits (the window keeps painting) until the pen is
// lifted or moved, or has been held about 500 ms on the process clock. Returns
// GN_CONTEXTMENU for a hold, else 0; pen events of a tap reach their windows afterwards.
// A right press reaches the window as a pen press for which it returns GN_CONTEXTMENU at once.
DWORD SHRecognizeGesture(HWND window, POINT point);
// Whether the pen press being handled is held already (a right-click, the Menu key), so that
// SHRecognizeGesture answers GN_CONTEXTMENU at once. A window whose taps must act at
// pen-down asks the recogniser only then, and its taps stay immediate.
BOOL IsHeldPress();
// A pen press at point (client coordinates) that is held already: how a window answers
// WM_CONTEXTMENU from the keyboard at a place of its own (its focused row, its caret). A
// window whose press asks the recogniser gets GN_CONTEXTMENU at once; any other gets a tap.
void PressAndHold(HWND window, POINT point);

// --- Clipboard (Unicode text) ------------------------------------------------------------

BOOL SetClipboardText(const std::u16string& text);
std::optional<std::u16string> GetClipboardText();
BOOL IsClipboardTextAvailable();
// Leaves the clipboard holding nothing.
BOOL EmptyClipboard();

// --- Notification bubble ---------------------------------------------------------------------

struct GUID {
    DWORD Data1 = 0;
    WORD Data2 = 0;
    WORD Data3 = 0;
    BYTE Data4[8] = {};
};

inline constexpr UINT SHNP_INFORM = 0x1B1;
inline constexpr UINT SHNP_ICONIC = 0;

struct SHNOTIFICATIONDATA {
    DWORD cbStruct = sizeof(SHNOTIFICATIONDATA);
    DWORD dwID = 0;
    UINT npPriority = SHNP_INFORM;
    DWORD csDuration = 0;   // seconds; 0 stays until removed
    DWORD grfFlags = 0;
    GUID clsid;
    HWND hwndSink = 0;
    // HTML-ish text; a button <input type=button name='cmd:N' value='Label'> posts
    // WM_COMMAND N to hwndSink when pressed.
    std::u16string pszHTML;
    std::u16string pszTitle;
    LPARAM lParam = 0;
};

// 0 (ERROR_SUCCESS) when shown; a bubble with the same class and id is replaced.
LONG SHNotificationAdd(const SHNOTIFICATIONDATA* notification);
LONG SHNotificationRemove(const GUID* clsid, DWORD id);

struct NotificationButton {
    std::u16string name;    // "cmd:10"
    std::u16string label;   // "Download Now"
    UINT command = 0;
};
struct NotificationInfo {
    DWORD id = 0;
    HWND sink = 0;
    std::u16string title;
    std::u16string html;
    std::vector<NotificationButton> buttons;
};
// The bubbles shown now (for tests and hosts).
std::vector<NotificationInfo> ListNotifications();
// Presses the button with this label on bubble id; FALSE when there is none.
BOOL PressNotificationButton(DWORD id, const std::u16string& label);

// --- Soft input panel ----------------------------------------------------------------------

enum SIPSTATE { SIP_UP = 0, SIP_DOWN, SIP_FORCEDOWN, SIP_UNCHANGED, SIP_INPUTDIALOG };
// There is no soft input panel here; the request is accepted and nothing happens.
BOOL SHSipPreference(HWND window, SIPSTATE state);

// --- Font smoothing ----------------------------------------------------------------------

// A flag of this process that the drawing follows; the desktop's settings are never touched.
BOOL GetFontSmoothing();
void SetFontSmoothing(BOOL on);

// --- Starting programs ---------------------------------------------------------------------

// The desktop's browser and the desktop's program for a file are reached through xdg-open,
// given the address or the path as its one argument. When xdg-open is missing, or ends
// with a failure because nothing opens the address, the user is told in a message box
// (caption "Error") that names it. The box comes once the caller is back in the message
// loop (or, for an opener that failed later, when it ended), so the caller is never held
// up, and a retry of an address whose box is still to come or up adds no second one.

// Starts the browser on an http or https address only (any other address is refused):
// browserProgram when it names a program that exists here and starts, else the desktop's
// browser. FALSE when the address is refused or xdg-open could not be started.
BOOL StartBrowser(const std::u16string& url, const std::u16string& browserProgram = {});
// Plays an existing file: with player when it names a program that exists here and starts,
// else with the program the desktop has for the file's type.
BOOL StartMediaPlayer(const std::u16string& filePath, const std::u16string& player = {});

inline constexpr DWORD SEE_MASK_NOCLOSEPROCESS = 0x00000040;
inline constexpr DWORD SEE_MASK_FLAG_NO_UI = 0x00000400;

struct SHELLEXECUTEINFO {
    DWORD cbSize = sizeof(SHELLEXECUTEINFO);
    DWORD fMask = 0;
    HWND hwnd = 0;
    std::u16string lpVerb;        // "open" (the only verb)
    std::u16string lpFile;        // a program, a document or an http(s) address
    std::u16string lpParameters;  // split at blanks, double quotes group; no shell
    std::u16string lpDirectory;
    int nShow = SW_SHOWNORMAL;
};
// "open": a program (handheld names mapped, e.g. "X.exe") is started with the parameters;
// an http(s) address goes to the browser; an existing document to the desktop's program
// for it. A program that does not exist here whose parameters are an http(s) address or an
// existing file stands for the browser or the player, and the desktop's is used.
BOOL ShellExecuteEx(SHELLEXECUTEINFO* info);

// How programs are started; tests install one that records instead (nullptr restores).
using ProgramStarter = std::function<bool(const std::u16string& program, const std::vector<std::u16string>& arguments)>;
void SetProgramStarter(ProgramStarter starter);
