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
#include <set>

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

// When the page is next laid out for the images that arrived while it is shown.
struct ImageLayouts {
    bool unshown = false;      // an image took its place that the page does not show yet
    DWORD firstUnshown = 0;    // when the first of those did
    bool pending = false;      // the timer of the next layout is set
    DWORD last = 0;            // when the page was last laid out for images
    UINT wait = 0;             // how long after that the next such layout waits; 0 before the first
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
    std::size_t imagesSettled = 0;   // of those, the ones settled when the window last looked
    std::size_t imagesTaken = 0;     // images of the page that arrived or were handed over
    std::size_t imagesShown = 0;     // of those, the ones the page was last laid out with
    std::size_t layouts = 0;
    bool askingImages = false;       // the parent is being asked for the page's images
    std::set<DWORD> awaitedFromParent;   // images the parent took on and has neither handed over nor refused
    ImageLayouts imageLayouts;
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
    data.imageLayouts.unshown = false;
}

void LayOutImagesNow(HWND window, ViewerData& data)
{
    KillTimer(window, kImageLayoutTimer);
    ImageLayouts& layouts = data.imageLayouts;
    layouts.pending = false;
    layouts.last = GetTickCount();
    layouts.wait = std::min(2 * std::max(layouts.wait, kHtmlImageFirstLayoutWaitMs), kHtmlImageLongestLayoutWaitMs);
    Render(data);
}

// How long from now the next layout for images waits: until the first image it shows has
// waited kHtmlImageFirstLayoutWaitMs for its neighbours, and the wait since the last such
// layout has passed.
UINT ImageLayoutDelay(const ImageLayouts& layouts, DWORD now)
{
    const DWORD sinceArrival = now - layouts.firstUnshown;
    const DWORD sinceLayout = now - layouts.last;
    UINT delay = kHtmlImageFirstLayoutWaitMs - std::min<DWORD>(sinceArrival, kHtmlImageFirstLayoutWaitMs);
    if (layouts.wait > 0)
        delay = std::max<UINT>(delay, layouts.wait - std::min<DWORD>(sinceLayout, layouts.wait));
    return delay;
}

bool AllImagesSettled(const ViewerData& data)
{
    return !data.askingImages && data.awaitedFromParent.empty() && data.imagesSettled >= data.imagesFetched;
}

// Laying the page out costs the window's thread more than anything else, so the images that
// arrive share layouts, fewer the longer they take (see kHtmlImageFirstLayoutWaitMs), and
// the page shows what is left at once when the last image has settled.
void LayOutArrivedImages(HWND window, ViewerData& data)
{
    ImageLayouts& layouts = data.imageLayouts;
    if (!layouts.unshown || data.askingImages)
        return;
    if (AllImagesSettled(data)) {
        LayOutImagesNow(window, data);
        return;
    }
    if (!layouts.pending)
        layouts.pending = SetTimer(window, kImageLayoutTimer, ImageLayoutDelay(layouts, GetTickCount()), nullptr) != 0;
}

bool IsImageOfPage(const ViewerData& data, DWORD cookie)
{
    return cookie >= 1 && cookie <= data.imageSources.size();
}

// The image takes its place in the page at once; the page shows it at its next layout.
void HoldImage(ViewerData& data, DWORD cookie, QImage image)
{
    data.browser->images[cookie] = std::move(image);
    if (!data.imageLayouts.unshown) {
        data.imageLayouts.unshown = true;
        data.imageLayouts.firstUnshown = GetTickCount();
    }
}

void SettleParentImage(HWND window, ViewerData& data, DWORD cookie)
{
    data.awaitedFromParent.erase(cookie);
    LayOutArrivedImages(window, data);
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
    // A parent may hand images over while it is asked: they are laid out together afterwards.
    data.askingImages = true;
    for (std::size_t index = 0; index < sources.size(); ++index) {
        std::u16string target = FromQString(sources[index]);
        NM_HTMLVIEW notify;
        notify.hdr = NMHDR { window, std::uintptr_t(GetDlgCtrlID(window)), int(NM_INLINE_IMAGE) };
        notify.szTarget = target.c_str();
        notify.szData = u"";
        notify.dwCookie = DWORD(index + 1);
        data.awaitedFromParent.insert(notify.dwCookie);
        const LRESULT handled = SendMessage(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID(window)), reinterpret_cast<LPARAM>(&notify));
        if (!ControlOf<ViewerData>(window))
            return;
        if (handled == 0) {
            data.awaitedFromParent.erase(notify.dwCookie);
            leftToViewer.push_back(HtmlImageRequest { notify.dwCookie, target });
        }
    }
    data.askingImages = false;
    data.imagesFetched = data.imageLoader->Load(leftToViewer, data.imageConnection, WidestImage(*data.browser));
    LayOutArrivedImages(window, data);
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

void SetImage(HWND window, ViewerData& data, const INLINEIMAGEINFO* info)
{
    if (!info)
        return;
    QImage* image = GdiBitmapImage(info->hbm);
    if (image && IsImageOfPage(data, info->dwCookie)) {
        HoldImage(data, info->dwCookie, image->copy());
        ++data.imagesTaken;
    }
    if (info->bOwnBitmap && info->hbm)
        DeleteObject(info->hbm);
    SettleParentImage(window, data, info->dwCookie);
}

// Leaving a page never waits for its image worker: it stops on its own.
void Clear(HWND window, ViewerData& data)
{
    data.imageLoader->Cancel();
    KillTimer(window, kImageLayoutTimer);
    data.imagesFetched = 0;
    data.imagesSettled = 0;
    data.imagesTaken = 0;
    data.imagesShown = 0;
    data.layouts = 0;
    data.awaitedFromParent.clear();
    data.imageLayouts = {};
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

LRESULT OnViewerSetImage(HWND window, ViewerData& data, LPARAM info)
{
    SetImage(window, data, reinterpret_cast<const INLINEIMAGEINFO*>(info));
    return TRUE;
}

// The image keeps its empty frame.
LRESULT OnViewerImageFail(HWND window, ViewerData& data, LPARAM cookie)
{
    SettleParentImage(window, data, DWORD(cookie));
    return TRUE;
}

// Each image that arrives from the worker takes its place in the page at once.
LRESULT OnViewerImageSettled(HWND window, ViewerData& data)
{
    // Counted first: the images of the addresses it counts have all arrived by then.
    data.imagesSettled = data.imageLoader->Settled();
    std::vector<HtmlArrivedImage> arrived = data.imageLoader->TakeArrived();
    for (HtmlArrivedImage& image : arrived) {
        for (DWORD cookie : image.cookies) {
            if (IsImageOfPage(data, cookie))
                HoldImage(data, cookie, image.image);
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
    KillTimer(window, kImageLayoutTimer);
    data.imageLayouts.pending = false;
    if (data.imageLayouts.unshown)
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
    case DTM_SETIMAGE: return OnViewerSetImage(window, *data, lParam);
    case DTM_IMAGEFAIL: return OnViewerImageFail(window, *data, lParam);
    case kHtmlImageSettled: return OnViewerImageSettled(window, *data);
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
        data->imagesTaken, data->imagesShown, data->layouts };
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
