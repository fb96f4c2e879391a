#include "platform/ui/CommandBar.h"

#include "platform/ui/GdiQt.h"
#include "platform/ui/WindowsInternal.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>

namespace ui {
namespace {

struct CommandBarData final : ControlData {
    QWidget* frame = nullptr;
    std::vector<CommandBarButton> buttons;
    std::vector<QImage> pictures;
    std::vector<QWidget*> widgets;
    // While the keyboard is on the bar (F10 or Alt): where it came from, to give it back.
    QPointer<QWidget> keyboardFrom;
    QObject* keys = nullptr;
};

// A bar button that shows the keyboard with a frame of the highlight colour, which a picture
// button (a red "cancel") would hide under the style's faint one.
class BarButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QToolButton::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), kFocusFrameWidth));
        painter.setBrush(Qt::NoBrush);
        const int inset = kFocusFrameWidth / 2;
        painter.drawRect(rect().adjusted(inset, inset, -inset - 1, -inset - 1));
    }

private:
    static constexpr int kFocusFrameWidth = 2;
};

// Keys on the bar's buttons, as on a menu bar: Left and Right go round the buttons; Enter,
// Space, Up or Down press the one with the focus (a menu button opens its menu); Escape, F10
// or Alt give the keyboard back to where it was. The bar keeps every other key.
class BarKeys final : public QObject {
public:
    explicit BarKeys(HWND bar)
        : QObject(nullptr)
        , m_bar(bar)
    {
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    HWND m_bar;
};

void Press(HWND bar, std::size_t index)
{
    auto* data = ControlOf<CommandBarData>(bar);
    HWND owner = GetParent(bar);
    if (!data || index >= data->buttons.size() || !owner)
        return;
    const CommandBarButton& button = data->buttons[index];
    UINT command = button.command;
    if (button.menu) {
        RECT place {};
        GetWindowRect(bar, &place);
        int left = place.left;
        if (index < data->widgets.size() && data->widgets[index])
            left += data->widgets[index]->x();
        command = TrackPopupMenu(button.menu, TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD, left, place.top, 0, owner, nullptr);
    }
    if (command)
        SendMessage(owner, WM_COMMAND, command, 0);
}

// The index of the button with the keyboard, or the count when none has it.
std::size_t FocusedButton(const CommandBarData& data)
{
    // The window's focus child, which a window not yet active keeps too.
    const QWidget* focus = data.frame->window()->focusWidget();
    std::size_t index = 0;
    while (index < data.widgets.size() && !(focus && data.widgets[index] == focus))
        ++index;
    return index;
}

void FocusButton(CommandBarData& data, std::size_t index)
{
    if (index < data.widgets.size() && data.widgets[index])
        data.widgets[index]->setFocus(Qt::ShortcutFocusReason);
}

// The next button from index one way round (a separator is none), or index when it is the only one.
std::size_t NextButton(const CommandBarData& data, std::size_t index, bool forward)
{
    const std::size_t count = data.widgets.size();
    for (std::size_t step = 1; step <= count; ++step) {
        std::size_t next = forward ? (index + step) % count : (index + count - step % count) % count;
        if (data.widgets[next] && data.widgets[next]->isEnabled())
            return next;
    }
    return index;
}

void GiveKeyboardBack(CommandBarData& data)
{
    QPointer<QWidget> from = data.keyboardFrom;
    data.keyboardFrom = nullptr;
    if (from)
        from->setFocus(Qt::ShortcutFocusReason);
    else if (QWidget* focus = data.frame->window()->focusWidget(); focus && focus->parentWidget() == data.frame)
        focus->clearFocus();
}

bool BarKeys::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // A click elsewhere took the keyboard: the bar no longer gives it back.
        auto* data = ControlOf<CommandBarData>(m_bar);
        if (data && static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
            data->keyboardFrom = nullptr;
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* data = ControlOf<CommandBarData>(m_bar);
    if (!data || object->parent() != data->frame)
        return false;
    if (event->type() == QEvent::KeyRelease)
        return true;
    const std::size_t index = FocusedButton(*data);
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        FocusButton(*data, NextButton(*data, index, static_cast<QKeyEvent*>(event)->key() == Qt::Key_Right));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The command acts with the keyboard where it was, as after a tap on the button.
        GiveKeyboardBack(*data);
        Press(m_bar, index);
        return true;
    }
    case Qt::Key_Escape:
    case Qt::Key_F10:
    case Qt::Key_Alt:
        GiveKeyboardBack(*data);
        return true;
    default:
        return true;
    }
}

void Rebuild(HWND bar, CommandBarData& data)
{
    for (QWidget* widget : data.widgets)
        if (widget)
            widget->deleteLater();
    data.widgets.clear();
    auto* layout = static_cast<QHBoxLayout*>(data.frame->layout());
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;
    for (std::size_t index = 0; index < data.buttons.size(); ++index) {
        const CommandBarButton& button = data.buttons[index];
        if (button.command == 0 && !button.menu) {
            layout->addSpacing(6);
            data.widgets.push_back(nullptr);
            continue;
        }
        auto* tool = new BarButton(data.frame);
        // Only F10 or Alt bring the keyboard here; a tap leaves it where it is.
        tool->setFocusPolicy(Qt::NoFocus);
        tool->installEventFilter(data.keys);
        tool->setAutoRaise(true);
        tool->setCheckable(true);
        tool->setChecked(button.pressed);
        tool->setToolTip(ToQString(button.toolTip));
        if (!data.pictures[index].isNull()) {
            tool->setIcon(QIcon(QPixmap::fromImage(data.pictures[index])));
            tool->setIconSize(QSize(button.width, button.height));
        } else {
            tool->setText(ToQString(button.label));
        }
        QObject::connect(tool, &QToolButton::clicked, [bar, index, tool, pressed = button.pressed] {
            tool->setChecked(pressed);
            Press(bar, index);
        });
        layout->addWidget(tool);
        // Shown now, not when the event loop gets to it, so the bar's measure counts it at once.
        tool->show();
        data.widgets.push_back(tool);
    }
    layout->addStretch();
}

QImage PictureOf(const CommandBarButton& button)
{
    QImage* image = GdiBitmapImage(button.picture);
    if (!image)
        return {};
    QImage copy = image->convertToFormat(QImage::Format_ARGB32);
    if (button.transparent != CLR_INVALID) {
        QRgb key = RgbFromColorRef(button.transparent) & 0xFFFFFF;
        for (int y = 0; y < copy.height(); ++y)
            for (int x = 0; x < copy.width(); ++x)
                if ((copy.pixel(x, y) & 0xFFFFFF) == key)
                    copy.setPixel(x, y, 0);
    }
    return copy;
}

LRESULT CommandBarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        if (WindowRecord* owner = FindRecord(GetParent(window)))
            owner->bottomReserved = 0;
    }
    return ControlDefault(window, message, wParam, lParam);
}

QWidget* MakeCommandBar(WindowRecord& record, QWidget* parent)
{
    auto data = std::make_unique<CommandBarData>();
    data->frame = new QWidget(parent);
    data->frame->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(data->frame);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(2);
    data->keys = new BarKeys(record.handle);
    data->keys->setParent(data->frame);
    QWidget* frame = data->frame;
    record.control = std::move(data);
    return frame;
}

void RegisterCommandBarClass()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterBuiltinClass(BuiltinClass { WC_COMMANDBAR, 0, CommandBarProcedure, MakeCommandBar });
}

} // namespace

void LayoutCommandBar(WindowRecord& owner)
{
    HWND bar = CommandBar_Of(owner.handle);
    if (!bar || !owner.widget)
        return;
    QSize size = owner.widget->size();
    MoveWindow(bar, 0, size.height() - kCommandBarHeight, size.width(), kCommandBarHeight, TRUE);
}

} // namespace ui

using namespace ui;

HWND CommandBar_Create(HWND owner, UINT id)
{
    WindowRecord* record = FindRecord(owner);
    if (!record || CommandBar_Of(owner))
        return 0;
    RegisterCommandBarClass();
    RECT client {};
    GetClientRect(owner, &client);
    HWND bar = CreateWindowEx(0, WC_COMMANDBAR, {}, WS_CHILD | WS_VISIBLE, 0, client.bottom - kCommandBarHeight,
        int(record->widget->width()), kCommandBarHeight, owner, id);
    if (!bar)
        return 0;
    if ((record = FindRecord(owner)) != nullptr) {
        record->bottomReserved = kCommandBarHeight;
        ResizeBacking(*record);
        GetClientRect(owner, &client);
        SendMessage(owner, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(client.right), WORD(client.bottom)));
    }
    return bar;
}

int CommandBar_GetMinimumWidth(HWND bar)
{
    auto* data = ControlOf<CommandBarData>(bar);
    return data && data->frame->layout() ? data->frame->layout()->minimumSize().width() : 0;
}

HWND CommandBar_Of(HWND owner)
{
    for (HWND child = GetWindow(owner, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ControlOf<CommandBarData>(child))
            return child;
    return 0;
}

BOOL CommandBar_SetButtons(HWND bar, const std::vector<CommandBarButton>& buttons)
{
    auto* data = ControlOf<CommandBarData>(bar);
    if (!data)
        return FALSE;
    data->buttons = buttons;
    data->pictures.clear();
    for (const CommandBarButton& button : buttons)
        data->pictures.push_back(PictureOf(button));
    for (CommandBarButton& button : data->buttons)
        button.picture = nullptr;   // the copy above is what the bar keeps
    Rebuild(bar, *data);
    // The owner's minimum may hang on the bar's buttons.
    const HWND owner = GetParent(bar);
    if (owner && !(GetWindowLong(owner, GWL_STYLE) & WS_CHILD)) {
        ApplyMinimumTrackSize(owner);
        NoteTopLevelResized(owner);
    }
    return TRUE;
}

std::vector<CommandBarButton> CommandBar_GetButtons(HWND bar)
{
    auto* data = ControlOf<CommandBarData>(bar);
    return data ? data->buttons : std::vector<CommandBarButton> {};
}

BOOL CommandBar_PressButton(HWND bar, UINT command)
{
    auto* data = ControlOf<CommandBarData>(bar);
    if (!data)
        return FALSE;
    for (std::size_t index = 0; index < data->buttons.size(); ++index) {
        if (data->buttons[index].command == command && command != 0) {
            Press(bar, index);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CommandBar_TakeKeyboard(HWND bar)
{
    auto* data = ControlOf<CommandBarData>(bar);
    if (!data || data->widgets.empty() || !IsWindowVisible(bar) || !IsWindowEnabled(bar))
        return FALSE;
    const std::size_t first = NextButton(*data, data->widgets.size() - 1, true);
    if (!data->widgets[first] || !data->widgets[first]->isEnabled())
        return FALSE;
    data->keyboardFrom = data->frame->window()->focusWidget();
    FocusButton(*data, first);
    return TRUE;
}
