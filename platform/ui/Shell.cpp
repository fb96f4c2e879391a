/*
 * Shows notification bubbles, moves text to and from the clipboard, and starts programs or opens
 * addresses and files on the desktop. A notification's HTML is split into body text and buttons;
 * pressing a button, by mouse or by PressNotificationButton, posts WM_COMMAND to the
 * notification's sink window. ShellExecuteEx, StartBrowser and StartMediaPlayer try an existing
 * program first where one is named, then the desktop opener. An installed ProgramStarter takes the
 * place of really starting anything. The starter and the failure reports are guarded by mutexes
 * because other threads may reach them; the bubble list has no lock and relies on its callers to
 * stay on one thread.
 */
#include "platform/ui/Shell.h"

#include "platform/core/Clock.h"
#include "platform/core/Files.h"
#include "platform/core/Process.h"
#include "platform/core/Strings.h"
#include "platform/ui/WindowsInternal.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <unistd.h>

namespace {

// --- Notification bubbles ----------------------------------------------------------------

struct Bubble {
    GUID clsid;
    NotificationInfo info;
    // Tick count in milliseconds at which the bubble is due; it counts only while expiring is
    // true.
    DWORD expires = 0;
    bool expiring = false;
    // Turns null by itself if Qt deletes the widget first, so RemoveBubbleAt can test it.
    QPointer<QWidget> widget;
};
std::vector<Bubble> g_bubbles;

bool SameClass(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// Collects the input tags whose name is "cmd:" and a number. For example, <input type=button
// name="cmd:100" value="Open"> gives command 100 with the label "Open". Tags with another name, or
// with a number outside 0 to 65535, are skipped.
std::vector<NotificationButton> ParseButtons(const QString& html)
{
    std::vector<NotificationButton> buttons;
    static const QRegularExpression input(QStringLiteral("<input\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attribute(
        QStringLiteral("(\\w+)\\s*=\\s*(?:'([^']*)'|\"([^\"]*)\"|([^\\s>]+))"));
    auto inputs = input.globalMatch(html);
    while (inputs.hasNext()) {
        QString tag = inputs.next().captured(0);
        NotificationButton button;
        auto attributes = attribute.globalMatch(tag);
        while (attributes.hasNext()) {
            auto match = attributes.next();
            // Only one of the three groups matches, depending on single, double or no quotes; the
            // others are empty, so joining them yields the value in each case.
            QString value = match.captured(2) + match.captured(3) + match.captured(4);
            QString name = match.captured(1).toLower();
            if (name == QLatin1String("name"))
                button.name = ui::FromQString(value);
            else if (name == QLatin1String("value"))
                button.label = ui::FromQString(value);
        }
        std::u16string prefix = u"cmd:";
        if (button.name.rfind(prefix, 0) != 0)
            continue;
        auto command = ParseLeadingInteger(std::u16string_view(button.name).substr(prefix.size()));
        if (!command || *command < 0 || *command > 0xFFFF)
            continue;
        button.command = UINT(*command);
        buttons.push_back(button);
    }
    return buttons;
}

// Removes the tags that MakeBubbleWidget replaces with real push buttons; text between form tags
// stays.
QString TextWithoutControls(const QString& html)
{
    QString text = html;
    static const QRegularExpression controls(QStringLiteral("<(input|form)\\b[^>]*>|</form>"),
        QRegularExpression::CaseInsensitiveOption);
    text.remove(controls);
    return text;
}

// Takes the first bubble with this id and does nothing if there is none. The command is posted,
// not sent, so the sink handles it after this returns, and the bubble stays up.
void PressButton(DWORD id, UINT command)
{
    for (const Bubble& bubble : g_bubbles) {
        if (bubble.info.id == id) {
            PostMessage(bubble.info.sink, WM_COMMAND, command, 0);
            return;
        }
    }
}

QWidget* MakeBubbleWidget(const NotificationInfo& info, const QString& html)
{
    auto* widget = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    widget->setStyleSheet(QStringLiteral("background: #FFFFE1;"));
    auto* layout = new QVBoxLayout(widget);
    auto* title = new QLabel(ui::ToQString(info.title), widget);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* body = new QTextBrowser(widget);
    // A click on a link must not make the text browser navigate away from the notification's text.
    body->setOpenLinks(false);
    body->setHtml(TextWithoutControls(html));
    layout->addWidget(body);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (const NotificationButton& button : info.buttons) {
        auto* push = new QPushButton(ui::ToQString(button.label), widget);
        // The handler keeps copies of the id and command, not a reference to the bubble, because
        // g_bubbles moves its elements as it grows and shrinks.
        DWORD id = info.id;
        UINT command = button.command;
        QObject::connect(push, &QPushButton::clicked, [id, command] { PressButton(id, command); });
        row->addWidget(push);
    }
    layout->addLayout(row);
    SIZE screen = GdiScreenSize();
    // The bubble sits in the top right corner, at most 240 wide: on a screen 800 wide it starts at
    // x 560.
    int width = std::min<int>(screen.cx, 240);
    widget->setGeometry(int(screen.cx) - width, 0, width, 140);
    return widget;
}

// The index must be valid, and later bubbles move down by one. deleteLater leaves the widget alive
// until the event loop runs, so a signal it is still handling can finish.
void RemoveBubbleAt(std::size_t index)
{
    if (g_bubbles[index].widget)
        g_bubbles[index].widget->deleteLater();
    g_bubbles.erase(g_bubbles.begin() + std::ptrdiff_t(index));
}

// --- Font smoothing, starting programs ----------------------------------------------------

std::atomic<BOOL> g_fontSmoothing { TRUE };
std::mutex g_starterMutex;
ProgramStarter g_starter;

// Returns a copy, so the starter is called without the lock held and may itself call
// SetProgramStarter.
ProgramStarter InstalledStarter()
{
    std::lock_guard lock(g_starterMutex);
    return g_starter;
}

// An installed starter's answer is final: if it returns false, StartProgram is not tried.
bool Start(const std::u16string& program, const std::vector<std::u16string>& arguments)
{
    if (ProgramStarter starter = InstalledStarter())
        return starter(program, arguments);
    return StartProgram(program, arguments);
}

// --- Telling the user that nothing could open an address ---------------------------------------

constexpr char16_t kDesktopOpener[] = u"xdg-open";
constexpr char16_t kOpenFailedCaption[] = u"Error";

// Addresses whose failure is being told now: a retry of the same address adds no second box.
// Never destroyed, since a reporting thread may still end while the process exits.
struct FailureReports {
    std::mutex mutex;
    std::set<std::u16string> addresses;
};
FailureReports& Reports()
{
    static auto* reports = new FailureReports;
    return *reports;
}

void ShowFailedOpen(const std::u16string& target, const std::u16string& text)
{
    // The address stays in the set for as long as the box is open, which is what holds back a
    // second one. The lock is taken only afterwards, so other threads can report meanwhile.
    MessageBox(0, text, kOpenFailedCaption, MB_OK | MB_ICONERROR);
    std::lock_guard lock(Reports().mutex);
    Reports().addresses.erase(target);
}

// Any thread; the box is shown on the user-interface thread. Asked there, it comes once the
// caller is done (so a caller that retries the address meanwhile adds no second box); asked
// on the thread that awaited the opener, that thread waits for it.
void ReportFailedOpen(const std::u16string& target, const std::u16string& reason)
{
    {
        std::lock_guard lock(Reports().mutex);
        // insert reports false in second when the address is already there.
        if (!Reports().addresses.insert(target).second)
            return;
    }
    std::u16string text = u"Nothing could be started to open\n" + target + u"\n\n" + reason;
    if (!IsUserInterfaceThread()) {
        ShowFailedOpen(target, text);
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), [target, text] { ShowFailedOpen(target, text); },
        Qt::QueuedConnection);
}

// Hands an address or a file to the desktop's opener, which finds the user's browser or the
// program for the file's type. It may run as long as the program it starts, so its end is
// awaited on a thread of its own; a failure there is told then.
bool OpenOnDesktop(const std::u16string& target)
{
    // With a starter installed its result is returned as it is, and no failure box is shown.
    if (ProgramStarter starter = InstalledStarter())
        return starter(kDesktopOpener, { target });
    // The callback runs after this function may have returned, so it holds its own copy of target.
    bool started = StartProgram(kDesktopOpener, { target }, [target](int status) {
        if (status != 0)
            ReportFailedOpen(target, u"No program on this desktop opens it (" + std::u16string(kDesktopOpener)
                    + u" ended with status " + IntegerToText(status) + u").");
    });
    // The opener could not be started at all, so no exit status will come and the failure is told
    // from here.
    if (!started)
        ReportFailedOpen(target, std::u16string(kDesktopOpener) + u" is not installed: install the package xdg-utils.");
    return started;
}

// Accepts only http and https, in upper or lower case and with space around them; other schemes
// are refused.
bool IsWebAddress(std::u16string_view text)
{
    std::u16string lower = ToLower(Trim(text));
    bool web = lower.rfind(u"http://", 0) == 0 || lower.rfind(u"https://", 0) == 0;
    if (!web)
        return false;
    // Checks the untrimmed text, so even a trailing line break, which trimming could have hidden,
    // makes the address invalid.
    for (char16_t c : text)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// The program a handheld name stands for here, when there is one.
std::optional<std::u16string> ExistingProgram(const std::u16string& name)
{
    if (Trim(name).empty())
        return std::nullopt;
    std::u16string mapped = MapModuleName(Replaced(Trim(name), u"\\", u"/"));
    // A result without a slash is a bare name, not a path, and counts as no program; the search
    // path is not consulted.
    if (mapped.find(u'/') == std::u16string::npos)
        return std::nullopt;
    // The file must also be executable by this process, so a plain document is never taken for a
    // program.
    if (FileExists(mapped) && ::access(NativePath(mapped).c_str(), X_OK) == 0)
        return mapped;
    return std::nullopt;
}

// Splits at spaces and tabs outside quotes, and drops the quotes. The text a "b c" "" gives three
// arguments: a, then b c, then an empty one. A backslash escapes nothing, and an unclosed quote
// runs to the end.
std::vector<std::u16string> SplitParameters(const std::u16string& parameters)
{
    std::vector<std::u16string> arguments;
    std::u16string current;
    bool quoted = false;
    // Tells an empty quoted argument, which is kept, from a run of spaces, which adds nothing.
    bool any = false;
    for (char16_t c : parameters) {
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if ((c == u' ' || c == u'\t') && !quoted) {
            if (any)
                arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        arguments.push_back(current);
    return arguments;
}

bool OpenDocument(const std::u16string& path)
{
    std::u16string native = Replaced(path, u"\\", u"/");
    // Checked first so that a missing path just returns false, without a failure box from the
    // opener.
    if (!FileExists(native) && !DirectoryExists(native))
        return false;
    return OpenOnDesktop(native);
}

} // namespace

namespace ui {

void RemoveExpiredNotifications()
{
    DWORD now = GetTickCount();
    // Goes from the last to the first, so that removing one does not shift those still to be
    // checked.
    for (std::size_t index = g_bubbles.size(); index-- > 0;) {
        // The signed difference stays right when the tick count wraps: with expires at 0xFFFFFFFB
        // and now at 5 it is 10, so the bubble is due. This holds for spans below 2^31 ms, about
        // 24 days.
        if (g_bubbles[index].expiring && std::int32_t(now - g_bubbles[index].expires) >= 0)
            RemoveBubbleAt(index);
    }
}

// Milliseconds until the next bubble is due, 0 if one is overdue, and no value when no bubble
// expires.
std::optional<std::int32_t> UntilNotificationExpires()
{
    const DWORD now = GetTickCount();
    std::optional<std::int32_t> nearest;
    for (const Bubble& bubble : g_bubbles) {
        if (!bubble.expiring)
            continue;
        const std::int32_t left = std::max<std::int32_t>(0, std::int32_t(bubble.expires - now));
        nearest = std::min(nearest.value_or(left), left);
    }
    return nearest;
}

void InstallWaitCursor()
{
    SetWaitCursorHandler([](bool on) {
        // Queued to the application object's thread, because the handler may be called from
        // elsewhere and the override cursor belongs to the interface.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [on] {
            // Qt stacks override cursors, so each one set needs one restore. Remembering the state
            // lets repeated calls with the same value change nothing.
            static bool shown = false;
            if (on == shown)
                return;
            shown = on;
            if (on)
                QApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QApplication::restoreOverrideCursor();
        }, Qt::QueuedConnection);
    });
}

} // namespace ui

BOOL SetClipboardText(const std::u16string& text)
{
    EnsureApplication();
    QApplication::clipboard()->setText(ui::ToQString(text));
    return TRUE;
}

std::optional<std::u16string> GetClipboardText()
{
    EnsureApplication();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // No value means that the clipboard holds no text, which differs from holding an empty string.
    if (!data || !data->hasText())
        return std::nullopt;
    return ui::FromQString(data->text());
}

BOOL IsClipboardTextAvailable()
{
    return GetClipboardText().has_value() ? TRUE : FALSE;
}

BOOL EmptyClipboard()
{
    EnsureApplication();
    QApplication::clipboard()->clear();
    return TRUE;
}

LONG SHNotificationAdd(const SHNOTIFICATIONDATA* notification)
{
    if (!notification)
        return 87;   // ERROR_INVALID_PARAMETER
    EnsureApplication();
    // A bubble with the same class and id is replaced rather than doubled. Finding none is the
    // normal case, so the result is ignored.
    SHNotificationRemove(&notification->clsid, notification->dwID);
    Bubble bubble;
    bubble.clsid = notification->clsid;
    bubble.info.id = notification->dwID;
    bubble.info.sink = notification->hwndSink;
    bubble.info.title = notification->pszTitle;
    bubble.info.html = notification->pszHTML;
    QString html = ui::ToQString(notification->pszHTML);
    bubble.info.buttons = ParseButtons(html);
    // A duration of 0 keeps the bubble until it is removed. Otherwise seconds become milliseconds:
    // 5 gives a deadline 5000 ticks from now.
    bubble.expiring = notification->csDuration > 0;
    bubble.expires = GetTickCount() + notification->csDuration * 1000;
    bubble.widget = MakeBubbleWidget(bubble.info, html);
    bubble.widget->show();
    g_bubbles.push_back(std::move(bubble));
    // Comes after push_back, so that UntilNotificationExpires already counts the new bubble.
    ui::ArmDeadlineWake();
    return 0;
}

// A null clsid matches the id under any class. At most one bubble, the oldest match, is removed
// per call.
LONG SHNotificationRemove(const GUID* clsid, DWORD id)
{
    for (std::size_t index = 0; index < g_bubbles.size(); ++index) {
        if (g_bubbles[index].info.id == id && (!clsid || SameClass(g_bubbles[index].clsid, *clsid))) {
            RemoveBubbleAt(index);
            ui::ArmDeadlineWake();
            return 0;
        }
    }
    return 2;   // ERROR_FILE_NOT_FOUND
}

// Drops overdue bubbles first, then returns copies that later changes to the list do not affect.
std::vector<NotificationInfo> ListNotifications()
{
    ui::RemoveExpiredNotifications();
    std::vector<NotificationInfo> list;
    for (const Bubble& bubble : g_bubbles)
        list.push_back(bubble.info);
    return list;
}

// The label must equal the tag's value attribute exactly, including case. TRUE means that the
// button was found and its command posted, not that the sink has handled it.
BOOL PressNotificationButton(DWORD id, const std::u16string& label)
{
    ui::RemoveExpiredNotifications();
    for (const Bubble& bubble : g_bubbles) {
        if (bubble.info.id != id)
            continue;
        for (const NotificationButton& button : bubble.info.buttons) {
            if (button.label == label) {
                PressButton(id, button.command);
                return TRUE;
            }
        }
    }
    return FALSE;
}

BOOL SHSipPreference(HWND, SIPSTATE)
{
    return TRUE;
}

BOOL GetFontSmoothing()
{
    return g_fontSmoothing.load();
}

void SetFontSmoothing(BOOL on)
{
    // Any nonzero value is stored as TRUE, so GetFontSmoothing returns only TRUE or FALSE.
    g_fontSmoothing = on ? TRUE : FALSE;
}

// An empty starter brings back the real StartProgram.
void SetProgramStarter(ProgramStarter starter)
{
    std::lock_guard lock(g_starterMutex);
    g_starter = std::move(starter);
}

// The named program is tried first; if it does not exist or fails to start, the desktop opener
// gets the trimmed address. TRUE means that something was started; a later failure of the opener
// is told in a box.
BOOL StartBrowser(const std::u16string& url, const std::u16string& browserProgram)
{
    if (!IsWebAddress(url))
        return FALSE;
    std::u16string address = Trim(url);
    if (auto program = ExistingProgram(browserProgram); program && Start(*program, { address }))
        return TRUE;
    return OpenOnDesktop(address) ? TRUE : FALSE;
}

BOOL StartMediaPlayer(const std::u16string& filePath, const std::u16string& player)
{
    std::u16string path = Replaced(filePath, u"\\", u"/");
    // Only existing files are accepted, so a stream address fails here even if the player could
    // open it.
    if (!FileExists(path))
        return FALSE;
    if (auto program = ExistingProgram(player); program && Start(*program, { path }))
        return TRUE;
    return OpenDocument(path) ? TRUE : FALSE;
}

// Supports only the open verb, which an empty verb also means. The cases go in order: a web
// address, an existing program with its arguments, an existing file or folder, and last the single
// argument of a program that is not here.
BOOL ShellExecuteEx(SHELLEXECUTEINFO* info)
{
    if (!info || (!info->lpVerb.empty() && !EqualsNoCase(info->lpVerb, u"open")))
        return FALSE;
    if (IsWebAddress(info->lpFile))
        return StartBrowser(info->lpFile);
    std::vector<std::u16string> arguments = SplitParameters(info->lpParameters);
    // Programs are tested before documents, since an executable file also exists as a file and
    // would otherwise go to the desktop opener.
    if (auto program = ExistingProgram(info->lpFile))
        return Start(*program, arguments) ? TRUE : FALSE;
    std::u16string document = Replaced(info->lpFile, u"\\", u"/");
    if (FileExists(document) || DirectoryExists(document))
        return OpenDocument(document) ? TRUE : FALSE;
    // A handheld program that does not exist here: its one argument says what it was for.
    if (arguments.size() == 1 && IsWebAddress(arguments[0]))
        return StartBrowser(arguments[0]);
    // A path with spaces must be quoted in lpParameters to count as one argument; unquoted, it
    // splits into several and the call returns FALSE.
    if (arguments.size() == 1)
        return OpenDocument(arguments[0]) ? TRUE : FALSE;
    return FALSE;
}
