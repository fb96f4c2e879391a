#include "platform/ui/CommandBar.h"

#include "platform/ui/GdiQt.h"
#include "platform/ui/WindowsInternal.h"

#include <QHBoxLayout>
#include <QPixmap>
#include <QToolButton>

namespace ui {
namespace {

struct CommandBarData final : ControlData {
    QWidget* frame = nullptr;
    std::vector<CommandBarButton> buttons;
    std::vector<QImage> pictures;
    std::vector<QWidget*> widgets;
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
        auto* tool = new QToolButton(data.frame);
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
