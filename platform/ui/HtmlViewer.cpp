#include "platform/ui/HtmlViewer.h"

#include "platform/core/Clock.h"
#include "platform/ui/GdiQt.h"
#include "platform/ui/HtmlBounds.h"
#include "platform/ui/HtmlImageLoader.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WindowsInternal.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <map>

namespace ui {
namespace {

const QString kImageScheme = QStringLiteral("lumenfeed-image");
constexpr UINT kImageLayoutTimer = 0x2A1;

class ViewerBrowser final : public QTextBrowser {
public:
    explicit ViewerBrowser(QWidget* parent) : QTextBrowser(parent)
    {
        setOpenLinks(false);
        setOpenExternalLinks(false);
        setFrameShape(QFrame::NoFrame);
        setContextMenuPolicy(Qt::NoContextMenu);
        setUndoRedoEnabled(false);
        // Every change the document reports makes its layout lay the changed blocks out again.
        connect(document(), &QTextDocument::contentsChange, this, [this] { ++documentChanges; });
    }

    std::map<DWORD, QImage> images;
    std::size_t documentChanges = 0;

    QVariant loadResource(int type, const QUrl& name) override
    {
        // Nothing is ever fetched: images come from the parent, everything else is absent.
        if (type == QTextDocument::ImageResource && name.scheme() == kImageScheme) {
            auto found = images.find(DWORD(name.path().toUInt()));
            if (found != images.end())
                return found->second;
        }
        QImage nothing(1, 1, QImage::Format_ARGB32);
        nothing.fill(Qt::transparent);
        return nothing;
    }
};

struct ViewerData final : ControlData {
    ViewerBrowser* browser = nullptr;
    QString source;          // text added since the viewer was cleared, up to kHtmlPageSourceLimit
    HtmlSourceEnd sourceEnd = HtmlSourceEnd::Whole;
    QString shown;           // the page as handed to Qt (image sources replaced)
    std::vector<QString> imageSources;   // by cookie - 1
    QColor background = Qt::white;
    QColor text = Qt::black;
    QColor link = Qt::blue;
    int zoom = 1;
    bool shrink = false;
    bool clearType = false;
    QString pressedAnchor;
    HtmlImageConnection imageConnection;
    std::size_t imagesFetched = 0;
    std::size_t imagesTaken = 0;     // images of the page that arrived
    std::size_t imagesShown = 0;     // of those, the ones the page was last laid out with
    std::size_t layouts = 0;
    bool imagesLaidOut = false;      // the page was laid out for an image since it was set
    bool imageLayoutPending = false;
    DWORD lastImageLayout = 0;
    std::unique_ptr<HtmlImageLoader> imageLoader;
};

QString TextParameter(LPARAM lParam)
{
    return lParam ? QString::fromUtf16(reinterpret_cast<const char16_t*>(lParam)) : QString();
}

QString AttributeValue(const QString& tag, const QString& name)
{
    QRegularExpression attribute(QStringLiteral("\\b%1\\s*=\\s*(?:'([^']*)'|\"([^\"]*)\"|([^\\s>]+))").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    auto match = attribute.match(tag);
    if (!match.hasMatch())
        return {};
    return match.captured(1) + match.captured(2) + match.captured(3);
}

QColor ColorAttribute(const QString& tag, const QString& name, const QColor& fallback)
{
    QString value = AttributeValue(tag, name).trimmed();
    if (value.isEmpty())
        return fallback;
    QColor color = QColor::fromString(value);
    if (!color.isValid() && !value.startsWith(u'#'))
        color = QColor::fromString(QStringLiteral("#") + value);
    return color.isValid() ? color : fallback;
}

void ReadBodyColors(ViewerData& data)
{
    static const QRegularExpression body(QStringLiteral("<body(?:\\s[^>]*)?>"), QRegularExpression::CaseInsensitiveOption);
    QString tag = body.match(data.source).captured(0);
    data.background = ColorAttribute(tag, QStringLiteral("bgcolor"), Qt::white);
    data.text = ColorAttribute(tag, QStringLiteral("text"), Qt::black);
    data.link = ColorAttribute(tag, QStringLiteral("link"), Qt::blue);
}

// Gives every image a cookie and a source that only the viewer can resolve.
void NumberImages(ViewerData& data)
{
    static const QRegularExpression image(QStringLiteral("<img(?:\\s[^>]*)?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression source(QStringLiteral("(\\bsrc\\s*=\\s*)(?:'[^']*'|\"[^\"]*\"|[^\\s>]+)"),
        QRegularExpression::CaseInsensitiveOption);
    data.imageSources.clear();
    QString result;
    qsizetype last = 0;
    auto images = image.globalMatch(data.source);
    while (images.hasNext()) {
        auto match = images.next();
        QString tag = match.captured(0);
        data.imageSources.push_back(AttributeValue(tag, QStringLiteral("src")));
        QString cookie = QString::number(data.imageSources.size());
        tag.replace(source, QStringLiteral("\\1\"%1:%2\"").arg(kImageScheme, cookie));
        result += data.source.mid(last, match.capturedStart() - last) + tag;
        last = match.capturedEnd();
    }
    result += data.source.mid(last);
    data.shown = result;
}

int PointSizeOf(int zoom)
{
    static const int sizes[] = { 7, 8, 9, 11, 13 };
    return sizes[std::clamp(zoom, -1, 3) + 1];
}

// Whether the face Qt picks for this font really has an italic, or Qt slants the upright one.
bool HasItalicFace(const QFont& font)
{
    const QFontInfo info(font);
    return QFontDatabase::italic(info.family(), info.styleName());
}

// The spacing that gives the slant of this font back after a run, or 0 where the face has an
// italic of its own or the text stands upright.
int SlantSpacing(const QFont& font)
{
    if (!font.italic() || HasItalicFace(font))
        return 0;
    return (QFontMetrics(font).ascent() + 3) / 4;
}

// The bundled face has no italic, so Qt slants its upright letters, whose tops then lean
// into the blank after them ("txt into" read as "txtinto"). The last letter of each slanted
// run gets the slant back as spacing after it.
// All the runs are marked in one edit block: the document is laid out again once, at its end.
// Outside one, each change lays its whole paragraph out again, and so does the cursor's next
// move, which made a paragraph of many runs cost runs times its length.
void KeepBlanksAfterSlantedText(QTextDocument& document)
{
    std::map<QString, int> spacingOfFont;   // by QFont::key(): a page uses a few fonts
    std::vector<std::pair<int, int>> runEnds;   // position of the last letter, spacing
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextFragment fragment = piece.fragment();
            if (fragment.length() == 0)
                continue;
            const QFont font = fragment.charFormat().font().resolve(document.defaultFont());
            auto known = spacingOfFont.try_emplace(font.key(), 0);
            if (known.second)
                known.first->second = SlantSpacing(font);
            if (known.first->second > 0)
                runEnds.emplace_back(fragment.position() + fragment.length() - 1, known.first->second);
        }
    }
    if (runEnds.empty())
        return;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const auto& [position, slant] : runEnds) {
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        QTextCharFormat spacing;
        spacing.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        spacing.setFontLetterSpacing(slant);
        cursor.mergeCharFormat(spacing);
    }
    cursor.endEditBlock();
}

void Render(ViewerData& data)
{
    ViewerBrowser* browser = data.browser;
    int scroll = browser->verticalScrollBar()->value();
    QPalette palette = browser->palette();
    palette.setColor(QPalette::Base, data.background);
    palette.setColor(QPalette::Text, data.text);
    browser->setPalette(palette);
    QFont font = browser->document()->defaultFont();
    font.setPointSize(PointSizeOf(data.zoom));
    font.setStyleStrategy(
        QFont::StyleStrategy((data.clearType ? QFont::PreferAntialias : QFont::NoAntialias) | QFont::PreferNoShaping));
    browser->document()->setDefaultFont(font);
    browser->document()->setDefaultStyleSheet(QStringLiteral("body { color: %1; } a { color: %2; }")
                                                  .arg(data.text.name(), data.link.name()));
    browser->documentChanges = 0;
    browser->setHtml(data.shown);
    KeepBlanksAfterSlantedText(*browser->document());
    browser->verticalScrollBar()->setValue(scroll);
    ++data.layouts;
    data.imagesShown = data.imagesTaken;
}

// The width images are decoded at when wider: the page's, less the vertical scroll bar that the
// images are likely to bring.
int WidestImage(const QTextBrowser& browser)
{
    const QScrollBar* scrollBar = browser.verticalScrollBar();
    return browser.viewport()->width() - (scrollBar->isVisible() ? 0 : scrollBar->sizeHint().width());
}

void AskForImages(HWND window, ViewerData& data)
{
    HWND parent = GetParent(window);
    if (!parent)
        return;
    std::vector<QString> sources = data.imageSources;
    std::vector<HtmlImageRequest> leftToViewer;
    for (std::size_t index = 0; index < sources.size(); ++index) {
        std::u16string target = FromQString(sources[index]);
        NM_HTMLVIEW notify;
        notify.hdr = NMHDR { window, std::uintptr_t(GetDlgCtrlID(window)), int(NM_INLINE_IMAGE) };
        notify.szTarget = target.c_str();
        notify.szData = u"";
        notify.dwCookie = DWORD(index + 1);
        const LRESULT handled = SendMessage(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID(window)), reinterpret_cast<LPARAM>(&notify));
        if (!ControlOf<ViewerData>(window))
            return;
        if (handled == 0)
            leftToViewer.push_back(HtmlImageRequest { notify.dwCookie, target });
    }
    ViewerData* still = ControlOf<ViewerData>(window);
    still->imagesFetched = still->imageLoader->Load(leftToViewer, still->imageConnection, WidestImage(*still->browser));
}

void NotifyHotSpot(HWND window, const QString& link)
{
    HWND parent = GetParent(window);
    if (!parent)
        return;
    std::u16string target = FromQString(link);
    NM_HTMLVIEW notify;
    notify.hdr = NMHDR { window, std::uintptr_t(GetDlgCtrlID(window)), int(NM_HOTSPOT) };
    notify.szTarget = target.c_str();
    notify.szData = u"";
    SendMessage(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID(window)), reinterpret_cast<LPARAM>(&notify));
}

void SetImage(ViewerData& data, const INLINEIMAGEINFO* info)
{
    if (!info)
        return;
    QImage* image = GdiBitmapImage(info->hbm);
    if (image && info->dwCookie >= 1 && info->dwCookie <= data.imageSources.size()) {
        data.browser->images[info->dwCookie] = image->copy();
        Render(data);
    }
    if (info->bOwnBitmap && info->hbm)
        DeleteObject(info->hbm);
}

// Leaving a page never waits for its image worker: it stops on its own.
void Clear(HWND window, ViewerData& data)
{
    data.imageLoader->Cancel();
    KillTimer(window, kImageLayoutTimer);
    data.imagesFetched = 0;
    data.imagesTaken = 0;
    data.imagesShown = 0;
    data.layouts = 0;
    data.imagesLaidOut = false;
    data.imageLayoutPending = false;
    data.source.clear();
    data.sourceEnd = HtmlSourceEnd::Whole;
    data.shown.clear();
    data.imageSources.clear();
    data.browser->images.clear();
    data.browser->clear();
}

LRESULT OnViewerSetText(HWND window, ViewerData& data, LPARAM text)
{
    Clear(window, data);
    data.source = TextParameter(text);
    return TRUE;
}

// Copied once, straight from the sender's text, and only as far as the source may go: a page
// can be megabytes long, and its end is not even looked for.
LRESULT OnViewerAddText(ViewerData& data, LPARAM text)
{
    if (!text)
        return TRUE;
    const auto* added = reinterpret_cast<const char16_t*>(text);
    const std::size_t room = kHtmlPageSourceLimit - std::min<std::size_t>(std::size_t(data.source.size()), kHtmlPageSourceLimit);
    std::size_t length = 0;
    while (length <= room && added[length] != 0)
        ++length;
    if (length > room) {
        length = HtmlSourcePrefixLength(std::u16string_view(added, length), room);
        data.sourceEnd = HtmlSourceEnd::CutShort;
    }
    data.source.append(QStringView(added, qsizetype(length)));
    return TRUE;
}

LRESULT OnViewerSourceCutShort(ViewerData& data)
{
    data.sourceEnd = HtmlSourceEnd::CutShort;
    return TRUE;
}

LRESULT OnViewerEndOfSource(HWND window, ViewerData& data)
{
    // Every page, from whichever window, is laid out on the window's thread: bound it first.
    // The page can be megabytes long: it is read where it lies, and let go before its bounded
    // form is copied in.
    std::u16string bounded = BoundHtmlPage(std::u16string_view(reinterpret_cast<const char16_t*>(data.source.utf16()),
        std::size_t(data.source.size())), kHtmlPageBudget, data.sourceEnd);
    data.source = QString();
    data.source = ToQString(bounded);
    bounded = std::u16string();
    ReadBodyColors(data);
    NumberImages(data);
    Render(data);
    AskForImages(window, data);
    return TRUE;
}

LRESULT OnViewerSetImage(ViewerData& data, LPARAM info)
{
    SetImage(data, reinterpret_cast<const INLINEIMAGEINFO*>(info));
    return TRUE;
}

void LayOutImagesNow(HWND window, ViewerData& data)
{
    KillTimer(window, kImageLayoutTimer);
    data.imageLayoutPending = false;
    data.imagesLaidOut = true;
    data.lastImageLayout = GetTickCount();
    Render(data);
}

// Laying the page out costs the window's thread more than anything else, so images that
// arrive one after the other share layouts: the first of a page is laid out at once, later
// ones at most once in kHtmlImageLayoutIntervalMs, the last of them by the timer.
void LayOutArrivedImages(HWND window, ViewerData& data)
{
    if (data.imageLayoutPending)
        return;
    const DWORD since = GetTickCount() - data.lastImageLayout;
    if (!data.imagesLaidOut || since >= kHtmlImageLayoutIntervalMs) {
        LayOutImagesNow(window, data);
        return;
    }
    data.imageLayoutPending = SetTimer(window, kImageLayoutTimer, kHtmlImageLayoutIntervalMs - since, nullptr) != 0;
}

// Each image takes its place in the page at once; the page shows it at its next layout.
LRESULT OnViewerImagesArrived(HWND window, ViewerData& data)
{
    std::vector<HtmlArrivedImage> arrived = data.imageLoader->TakeArrived();
    if (arrived.empty())
        return 0;
    for (const HtmlArrivedImage& image : arrived) {
        for (DWORD cookie : image.cookies) {
            if (cookie >= 1 && cookie <= data.imageSources.size())
                data.browser->images[cookie] = image.image;
        }
    }
    data.imagesTaken += arrived.size();
    LayOutArrivedImages(window, data);
    return 0;
}

LRESULT OnViewerTimer(HWND window, ViewerData& data, WPARAM id, LPARAM lParam)
{
    if (id != kImageLayoutTimer)
        return ControlDefault(window, WM_TIMER, id, lParam);
    LayOutImagesNow(window, data);
    return 0;
}

LRESULT OnViewerAnchor(ViewerData& data, LPARAM anchor)
{
    data.browser->scrollToAnchor(TextParameter(anchor));
    return TRUE;
}

LRESULT OnViewerEnableShrink(ViewerData& data, LPARAM enable)
{
    data.shrink = enable != 0;
    data.browser->setLineWrapMode(data.shrink ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    return TRUE;
}

LRESULT OnViewerEnableContextMenu(ViewerData& data, LPARAM enable)
{
    data.browser->setContextMenuPolicy(enable ? Qt::DefaultContextMenu : Qt::NoContextMenu);
    data.browser->setProperty(kOwnContextMenuProperty, enable != 0);
    data.browser->viewport()->setProperty(kOwnContextMenuProperty, enable != 0);
    return TRUE;
}

LRESULT OnViewerEnableClearType(ViewerData& data, LPARAM enable)
{
    data.clearType = enable != 0;
    return TRUE;
}

LRESULT OnViewerZoomLevel(ViewerData& data, LPARAM level)
{
    data.zoom = int(level);
    return TRUE;
}

LRESULT OnViewerSelectAll(ViewerData& data)
{
    data.browser->selectAll();
    return TRUE;
}

LRESULT OnViewerGetSelectedText(ViewerData& data, LPARAM textOut)
{
    QString selected = data.browser->textCursor().selectedText();
    selected.replace(QChar(0x2029), QStringLiteral("\r\n"));
    if (auto* out = reinterpret_cast<std::u16string*>(textOut))
        *out = FromQString(selected);
    return selected.size();
}

void NotifyContextMenu(HWND window)
{
    HWND parent = GetParent(window);
    if (!parent)
        return;
    NM_HTMLVIEW notify;
    notify.hdr = NMHDR { window, std::uintptr_t(GetDlgCtrlID(window)), int(NM_CONTEXTMENU) };
    SendMessage(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID(window)), reinterpret_cast<LPARAM>(&notify));
}

LRESULT OnViewerButtonDown(HWND window, ViewerData& data, WPARAM wParam, LPARAM lParam)
{
    // A held press with the viewer's own menu off is the parent's to answer.
    const bool ownMenu = data.browser->contextMenuPolicy() != Qt::NoContextMenu;
    if (!ownMenu && IsHeldPress()
        && SHRecognizeGesture(window, POINT { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) }) == GN_CONTEXTMENU) {
        data.pressedAnchor.clear();
        NotifyContextMenu(window);
        return 0;
    }
    data.pressedAnchor = data.browser->anchorAt(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    return ControlDefault(window, WM_LBUTTONDOWN, wParam, lParam);
}

// A link is followed when the button goes up over the link it went down on.
LRESULT OnViewerButtonUp(HWND window, ViewerData& data, WPARAM wParam, LPARAM lParam)
{
    QString pressed = data.pressedAnchor;
    data.pressedAnchor.clear();
    ControlDefault(window, WM_LBUTTONUP, wParam, lParam);
    const ViewerData* still = ControlOf<ViewerData>(window);
    if (still && !pressed.isEmpty() && still->browser->anchorAt(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) == pressed)
        NotifyHotSpot(window, pressed);
    return 0;
}

// The Menu key holds the pen at the text cursor, as a right-click there would.
LRESULT OnViewerContextMenu(HWND window, const ViewerData& data, LPARAM origin)
{
    if (origin != kContextMenuFromKeyboard)
        return 0;
    const QRect cursor = data.browser->cursorRect();
    const QPoint at = data.browser->viewport()->mapTo(data.browser, cursor.bottomLeft());
    PressAndHold(window, POINT { at.x(), at.y() });
    return 0;
}

LRESULT ViewerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* data = ControlOf<ViewerData>(window);
    if (!data)
        return DefWindowProc(window, message, wParam, lParam);
    switch (message) {
    case WM_SETTEXT: return OnViewerSetText(window, *data, lParam);
    case DTM_ADDTEXTW: return OnViewerAddText(*data, lParam);
    case DTM_SOURCECUTSHORT: return OnViewerSourceCutShort(*data);
    case DTM_ENDOFSOURCE: return OnViewerEndOfSource(window, *data);
    case DTM_SETIMAGE: return OnViewerSetImage(*data, lParam);
    case DTM_IMAGEFAIL: return TRUE;   // the image keeps its empty frame
    case kHtmlImagesArrived: return OnViewerImagesArrived(window, *data);
    case WM_TIMER: return OnViewerTimer(window, *data, wParam, lParam);
    case DTM_ANCHORW: return OnViewerAnchor(*data, lParam);
    case DTM_ENABLESHRINK: return OnViewerEnableShrink(*data, lParam);
    case DTM_ENABLECONTEXTMENU: return OnViewerEnableContextMenu(*data, lParam);
    case DTM_ENABLECLEARTYPE: return OnViewerEnableClearType(*data, lParam);
    case DTM_ZOOMLEVEL: return OnViewerZoomLevel(*data, lParam);
    case DTM_SELECTALL: return OnViewerSelectAll(*data);
    case DTM_GETSELECTEDTEXT: return OnViewerGetSelectedText(*data, lParam);
    case WM_LBUTTONDOWN: return OnViewerButtonDown(window, *data, wParam, lParam);
    case WM_LBUTTONUP: return OnViewerButtonUp(window, *data, wParam, lParam);
    case WM_CONTEXTMENU: return OnViewerContextMenu(window, *data, lParam);
    default: return ControlDefault(window, message, wParam, lParam);
    }
}

QWidget* MakeViewer(WindowRecord& record, QWidget* parent)
{
    auto data = std::make_unique<ViewerData>();
    data->browser = new ViewerBrowser(parent);
    ViewerBrowser* browser = data->browser;
    data->imageLoader = std::make_unique<HtmlImageLoader>(record.handle);
    record.control = std::move(data);
    AdoptInnerWidget(record.handle, browser->viewport());
    return browser;
}

ViewerData* ViewerOf(HWND viewer)
{
    return ControlOf<ViewerData>(viewer);
}

} // namespace
} // namespace ui

using namespace ui;

BOOL InitHTMLControl()
{
    EnsureApplication();
    static bool registered = false;
    if (!registered) {
        registered = true;
        RegisterBuiltinClass(BuiltinClass { WC_HTML, 0, ViewerProcedure, MakeViewer });
    }
    return TRUE;
}

BOOL SetHtmlImageConnection(HWND viewer, const std::u16string& userAgent, const std::u16string& proxy)
{
    ViewerData* data = ViewerOf(viewer);
    if (!data)
        return FALSE;
    data->imageConnection = HtmlImageConnection { userAgent, proxy };
    return TRUE;
}

std::size_t GetHtmlImagesFetched(HWND viewer)
{
    ViewerData* data = ViewerOf(viewer);
    return data ? data->imagesFetched : 0;
}

HtmlImageProgress GetHtmlImageProgress(HWND viewer)
{
    ViewerData* data = ViewerOf(viewer);
    if (!data)
        return {};
    return HtmlImageProgress { data->imagesFetched, data->imageLoader->Settled(), data->imageLoader->Decoded(),
        data->imagesShown, data->layouts };
}

BOOL GetHtmlLinkRect(HWND viewer, const std::u16string& href, RECT* rect)
{
    ViewerData* data = ViewerOf(viewer);
    if (!data || !rect)
        return FALSE;
    QString wanted = ToQString(href);
    QTextDocument* document = data->browser->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            QTextFragment part = fragment.fragment();
            if (!part.isValid() || !part.charFormat().isAnchor() || part.charFormat().anchorHref() != wanted)
                continue;
            QTextCursor start(document);
            start.setPosition(part.position());
            QTextCursor end(document);
            end.setPosition(part.position() + part.length());
            QRect first = data->browser->cursorRect(start);
            QRect last = data->browser->cursorRect(end);
            *rect = RECT { first.left(), first.top(), std::max(last.right(), first.left() + 1), std::max(first.bottom(), last.bottom()) };
            return TRUE;
        }
    }
    return FALSE;
}

std::size_t GetHtmlDocumentChanges(HWND viewer)
{
    ViewerData* data = ViewerOf(viewer);
    return data ? data->browser->documentChanges : 0;
}

std::u16string GetHtmlLaidOutPage(HWND viewer)
{
    ViewerData* data = ViewerOf(viewer);
    return data ? FromQString(data->source) : std::u16string();
}

namespace ui {
namespace {

void AddFrameShape(QTextFrame* frame, std::size_t depth, std::size_t tables, HtmlPageShape& shape)
{
    shape.depth = std::max(shape.depth, depth);
    auto* table = qobject_cast<QTextTable*>(frame);
    tables += table != nullptr;
    shape.tableNesting = std::max(shape.tableNesting, tables);
    if (table)
        shape.tableCells += std::size_t(table->rows()) * std::size_t(table->columns());
    for (QTextFrame* child : frame->childFrames())
        AddFrameShape(child, depth + 1, tables, shape);
}

} // namespace
} // namespace ui

HtmlPageShape GetHtmlDocumentShape(HWND viewer)
{
    ViewerData* data = ViewerOf(viewer);
    if (!data)
        return {};
    HtmlPageShape shape;
    QTextDocument* document = data->browser->document();
    AddFrameShape(document->rootFrame(), 0, 0, shape);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        ++shape.elements;
        if (QTextList* list = block.textList())
            shape.listItems = std::max(shape.listItems, std::size_t(list->count()));
        for (auto piece = block.begin(); !piece.atEnd(); ++piece)
            shape.images += piece.fragment().charFormat().isImageFormat() ? std::size_t(piece.fragment().length()) : 0;
    }
    return shape;
}

std::u16string GetHtmlPlainText(HWND viewer)
{
    ViewerData* data = ViewerOf(viewer);
    return data ? FromQString(data->browser->toPlainText()) : std::u16string();
}

COLORREF GetHtmlBackgroundColor(HWND viewer)
{
    ViewerData* data = ViewerOf(viewer);
    return data ? ColorRefFromColor(data->background) : CLR_INVALID;
}

COLORREF GetHtmlTextColor(HWND viewer)
{
    ViewerData* data = ViewerOf(viewer);
    return data ? ColorRefFromColor(data->text) : CLR_INVALID;
}

COLORREF GetHtmlLinkColor(HWND viewer)
{
    ViewerData* data = ViewerOf(viewer);
    return data ? ColorRefFromColor(data->link) : CLR_INVALID;
}
