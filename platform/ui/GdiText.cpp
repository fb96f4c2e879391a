// Fonts and text: font handles on QFont, and our own line layout on QFontMetrics.

#include "platform/ui/GdiInternal.h"
#include "platform/ui/TextObserver.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Negative, as lfHeight takes a character height rather than a cell height: 8 × 96 / 72 = 10.67,
// rounded to 11 pixels. QtFontFromDescription also falls back on it when a description gives
// height 0.
constexpr LONG kSystemFontHeight = -11;  // 8 points at 96 dpi

// Tahoma comes from the Wine fonts package; its path differs between releases.
void RegisterTahoma()
{
    // Registering needs a running application, so QtFontFromDescription calls GdiEnsureApplication
    // first. The flag keeps later fonts from adding the same files again; files that don't exist
    // are passed over without an error.
    static std::once_flag once;
    std::call_once(once, [] {
        const char* folders[] = {"/usr/share/wine/fonts", "/usr/share/fonts/truetype/wine"};
        for (const char* folder : folders) {
            for (const char* file : {"tahoma.ttf", "tahomabd.ttf"}) {
                const QString path = QString::fromUtf8(folder) + "/" + QString::fromUtf8(file);
                if (QFileInfo::exists(path))
                    QFontDatabase::addApplicationFont(path);
            }
        }
    });
}

// The font's metrics, with an ascent and a descent grown to cover the tallest letters it
// draws: its own accented capitals, and the letters of other scripts that Qt takes from
// fallback faces (Chinese, Japanese, Korean). Lines and rows built on them cut no letter.
struct CoveredMetrics {
    // Used for widths and leading only. Vertical placement goes through ascent and descent below,
    // since the face's own values may be too small for fallback letters.
    QFontMetrics metrics;
    int ascent = 0;
    int descent = 0;
    int LineHeight() const { return ascent + descent; }
};

// Letters that reach highest and lowest in the scripts that feeds bring.
const QString kTallestLetters = QStringLiteral(u"\u00C5\u00C9\u00CE\u00D6\u00C7gjpqy\u6C38\u9F8D\u3042\u30A2\uD55C");

// Measures a font once and keeps the result under QFont::key(), which differs with family, size
// and style. Measuring, drawing and GetTextMetrics all come through here, so the heights they use
// agree.
CoveredMetrics MetricsOf(const QFont& font)
{
    // Fonts may be measured from several threads; the lock is held from the lookup through the
    // insertion, so found stays valid until both numbers are copied out.
    static std::mutex mutex;
    static std::map<QString, std::pair<int, int>> covered;
    CoveredMetrics result { QFontMetrics(font) };
    const QString key = font.key();
    std::lock_guard lock(mutex);
    auto found = covered.find(key);
    if (found == covered.end()) {
        const QRect ink = result.metrics.boundingRect(kTallestLetters);
        // Ink coordinates have the baseline at 0 and grow downwards, so the part above it is
        // negative. Ink from -12 to 2 asks for an ascent of 12 and a descent of 3: bottom() is the
        // last row inside the rectangle, hence the + 1 on the next line. The face's own values win
        // when they are larger.
        const int ascent = std::max(result.metrics.ascent(), -ink.top());
        const int descent = std::max(result.metrics.descent(), ink.bottom() + 1);
        found = covered.emplace(key, std::make_pair(ascent, descent)).first;
    }
    result.ascent = found->second.first;
    result.descent = found->second.second;
    return result;
}

// The character height in pixels for a cell height: measured on the face at 100 pixels.
int PixelSizeForCellHeight(QFont font, LONG cellHeight)
{
    // The font is a copy, so the trial size doesn't reach the caller's font. Family, weight and
    // slant must already be set, because the measured cell depends on them.
    font.setPixelSize(100);
    const int cell = MetricsOf(font).LineHeight();
    if (cell <= 0)
        return cellHeight;
    // Scales in proportion and rounds to nearest. If 100 pixels give a cell of 125, a cell height
    // of 20 becomes (2000 + 62) / 125 = 16 pixels. At least 1, because Qt takes no pixel size of
    // 0.
    return std::max(1, int((cellHeight * 100 + cell / 2) / cell));
}

// A context with no font selected draws with the system font, so callers need no null check of
// their own.
QFont FontOf(GdiDeviceContext& context)
{
    return context.font ? context.font->font : SystemFont()->font;
}

// --- Layout ----------------------------------------------------------------------------

struct TextLine {
    int start = 0;   // in the prefix-free text
    int length = 0;
    int width = 0;
};

// The result of LayOut, used both for measuring and for drawing. Lines hold positions in text, not
// copies, so text must not change once lines have been added.
struct TextLayout {
    QString text;            // without prefix marks
    int underline = -1;      // index in text of the character after "&", or -1
    std::vector<TextLine> lines;
    int lineHeight = 0;
    int widest = 0;
};

// Turns "&File" into "File" with underline 0, and "A && B" into "A & B" with no underline. The
// caller passes *underline as -1; only the first marked character sets it, while later marks are
// just removed.
QString WithoutPrefixes(std::u16string_view text, int* underline)
{
    QString result;
    result.reserve(int(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            result.append(QChar(text[i]));
            continue;
        }
        // Steps to the character after the mark. A lone "&" at the very end has none and is
        // dropped.
        if (++i >= text.size())
            break;
        // The index is taken before the character is appended, so it is the position that
        // character gets in the result.
        if (text[i] != u'&' && *underline < 0)
            *underline = int(result.size());
        result.append(QChar(text[i]));
    }
    return result;
}

// Line breaks are not blanks here: LayOut splits at them before Wrap sees the text. A no-break
// space isn't one either, so it keeps its words together.
bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Adds lines to a layout it doesn't own. The layout's text must be set before the first call, and
// both the layout and the metrics must outlive the breaker.
class LineBreaker final {
public:
    LineBreaker(TextLayout& layout, const QFontMetrics& metrics, int maxWidth)
        : m_layout(layout), m_metrics(metrics), m_maxWidth(maxWidth) {}

    void AddLine(int start, int end)
    {
        const int width = Width(start, end);
        m_layout.lines.push_back(TextLine{start, end - start, width});
        m_layout.widest = std::max(m_layout.widest, width);
    }

    // Wraps at blanks: whole words go on a line while they fit; the first word of a line
    // always does, even when it is wider. Blanks at a break belong to no line.
    void Wrap(int start, int end)
    {
        const QString& text = m_layout.text;
        // The body runs at least once, so an empty paragraph still gives one empty line and keeps
        // its height.
        do {
            int fitEnd = start;
            bool anyWord = false;
            // Each step takes the blanks before a word together with the word, and measures the
            // whole line so far rather than adding up word widths. With "one two three" and room
            // for "one two", fitEnd goes to 3, then 7, and the third step stops at 13.
            for (int scan = start; scan < end;) {
                int wordEnd = scan;
                while (wordEnd < end && IsBlank(text[wordEnd]))
                    ++wordEnd;
                while (wordEnd < end && !IsBlank(text[wordEnd]))
                    ++wordEnd;
                // Without anyWord, a word wider than the rectangle would leave fitEnd at start and
                // the outer loop would never move on.
                if (anyWord && Width(start, wordEnd) > m_maxWidth)
                    break;
                fitEnd = scan = wordEnd;
                anyWord = true;
            }
            int lineEnd = fitEnd;
            if (fitEnd < end) {
                while (lineEnd > start && IsBlank(text[lineEnd - 1]))
                    --lineEnd;
            }
            AddLine(start, lineEnd);
            // The next line begins at the next word: in "one two three", 7 becomes 8. If only
            // blanks are left, start reaches end and no further line is added.
            start = fitEnd;
            while (start < end && IsBlank(text[start]))
                ++start;
        } while (start < end);
    }

private:
    int Width(int start, int end) const
    {
        return m_metrics.horizontalAdvance(m_layout.text.mid(start, end - start));
    }

    TextLayout& m_layout;
    const QFontMetrics& m_metrics;
    int m_maxWidth;
};

// Turns text into measured lines without painting. Only the rectangle's width matters here, and
// only for DT_WORDBREAK; placing the lines is left to FirstLineTop and LineLeft.
TextLayout LayOut(std::u16string_view text, const CoveredMetrics& metrics, const RECT& rect, UINT format)
{
    TextLayout layout;
    layout.text = (format & DT_NOPREFIX) ? QString::fromUtf16(text.data(), qsizetype(text.size()))
                                         : WithoutPrefixes(text, &layout.underline);
    layout.lineHeight = metrics.LineHeight();
    LineBreaker breaker(layout, metrics.metrics, rect.right - rect.left);
    const int length = int(layout.text.size());
    // DT_SINGLELINE wins over DT_WORDBREAK, and line break characters stay inside the one line.
    if (format & DT_SINGLELINE) {
        breaker.AddLine(0, length);
        return layout;
    }
    int start = 0;
    // Runs one past the last character so the end closes the last paragraph like a line break
    // does. An empty text therefore gives one line, and "a\n" gives two. The test for i == length
    // comes first and keeps the index within the text.
    for (int i = 0; i <= length; ++i) {
        const bool atBreak = i == length || layout.text[i] == u'\r' || layout.text[i] == u'\n';
        if (!atBreak)
            continue;
        if (format & DT_WORDBREAK)
            breaker.Wrap(start, i);
        else
            breaker.AddLine(start, i);
        // Takes "\r\n" as one break; otherwise the "\n" would add an empty line. A single "\r" or
        // "\n" breaks too.
        if (i < length && layout.text[i] == u'\r' && i + 1 < length && layout.text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    return layout;
}

// Vertical alignment counts only with DT_SINGLELINE, and DT_BOTTOM wins over DT_VCENTER. A line of
// 13 in a height of 20 starts 3 below the top; a line taller than the rectangle can start above
// it.
int FirstLineTop(const TextLayout& layout, const RECT& rect, UINT format)
{
    if (!(format & DT_SINGLELINE))
        return rect.top;
    if (format & DT_BOTTOM)
        return rect.bottom - layout.lineHeight;
    if (format & DT_VCENTER)
        return rect.top + (rect.bottom - rect.top - layout.lineHeight) / 2;
    return rect.top;
}

// Each line is aligned by its own width, and DT_CENTER wins over DT_RIGHT. In a rectangle from 0
// to 100, a centred line of 40 starts at 30 and one of 120 at -10.
int LineLeft(const TextLine& line, const RECT& rect, UINT format)
{
    if (format & DT_CENTER)
        return rect.left + (rect.right - rect.left - line.width) / 2;
    if (format & DT_RIGHT)
        return rect.right - line.width;
    return rect.left;
}

// Takes the top left corner of the line in at. The painter's font and pen must already be set by
// the caller; the background goes down first so it doesn't cover the letters.
void DrawLineText(QPainter& painter, GdiDeviceContext& context, const TextLayout& layout,
                  const TextLine& line, QPoint at, const CoveredMetrics& covered)
{
    const QString text = layout.text.mid(line.start, line.length);
    if (context.backgroundMode == OPAQUE)
        painter.fillRect(QRect(at, QSize(line.width, layout.lineHeight)), ColorFromColorRef(context.backgroundColor));
    const QFontMetrics& metrics = covered.metrics;
    // Qt draws from the baseline, so the top is moved down by the same grown ascent that the line
    // height is built on.
    painter.drawText(QPoint(at.x(), at.y() + covered.ascent), text);
    // The index counts from the start of the whole text; this makes it relative to the line. Only
    // the line that contains the character passes the test below.
    const int underline = layout.underline - line.start;
    if (layout.underline >= 0 && underline >= 0 && underline < line.length) {
        const int x = at.x() + metrics.horizontalAdvance(text.left(underline));
        const int width = metrics.horizontalAdvance(text.mid(underline, 1));
        painter.fillRect(QRect(x, at.y() + covered.ascent + 1, width, 1), ColorFromColorRef(context.textColor));
    }
}

}  // namespace

// --- Fonts -----------------------------------------------------------------------------

QFont QtFontFromDescription(const LOGFONT& description)
{
    // Comes first: Qt's font classes need the application object, and Tahoma must be registered
    // before a font asks for it by name.
    GdiEnsureApplication();
    RegisterTahoma();
    QFont font;
    // The two branches differ in type, so the result is a temporary string, which the const
    // reference keeps alive to the end of the function.
    const std::u16string& face = description.lfFaceName.empty() ? u"Tahoma" : description.lfFaceName;
    font.setFamilies({QString::fromStdU16String(face)});
    const bool smooth = description.lfQuality == ANTIALIASED_QUALITY || description.lfQuality == CLEARTYPE_QUALITY;
    // Latin text goes unshaped: the bundled face's "fi" ligature is narrower than its two
    // letters, so shaped text left a gap after it and disagreed with our own measuring.
    font.setStyleStrategy(QFont::StyleStrategy((smooth ? QFont::PreferAntialias : QFont::NoAntialias) | QFont::PreferNoShaping));
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferFullHinting);
    // Qt accepts weights from 1 to 1000, so 0 or less means normal and larger values are capped.
    const LONG weight = description.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(description.lfWeight, 1000);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(description.lfItalic != 0);
    font.setUnderline(description.lfUnderline != 0);
    font.setStrikeOut(description.lfStrikeOut != 0);
    // A negative height is the character height and goes to Qt as it is; a positive one is the
    // cell height and has to be converted. This follows the other settings because the conversion
    // measures the font as set so far.
    if (description.lfHeight < 0)
        font.setPixelSize(-description.lfHeight);
    else if (description.lfHeight > 0)
        font.setPixelSize(PixelSizeForCellHeight(font, description.lfHeight));
    else
        font.setPixelSize(-kSystemFontHeight);
    return font;
}

// Built at the first call and kept for the rest of the run; the static initialiser runs once even
// if several threads arrive together. It is registered like other fonts so that GdiSelectedFont
// can hand out its handle.
GdiFont* SystemFont()
{
    static GdiFont* font = [] {
        LOGFONT description;
        description.lfHeight = kSystemFontHeight;
        description.lfWeight = FW_NORMAL;
        description.lfFaceName = u"Tahoma";
        auto* made = new GdiFont(description, QtFontFromDescription(description));
        made->stock = true;
        RegisterObject(made);
        return made;
    }();
    return font;
}

// The caller gives the font back with DeleteObject, for instance through an OwnedFont.
HFONT CreateFontIndirect(const LOGFONT* description)
{
    if (!description)
        return nullptr;
    return RegisterObject(new GdiFont(*description, QtFontFromDescription(*description)))->handle;
}

QFont GdiQFont(HFONT font)
{
    if (auto* found = LiveObjectOf<GdiFont>(font, GdiKind::Font))
        return found->font;
    return SystemFont()->font;
}

HFONT GdiSelectedFont(HDC dc)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (context && context->font)
        return context->font->handle;
    return SystemFont()->handle;
}

// --- Text ------------------------------------------------------------------------------

namespace {

std::mutex g_textObserverMutex;
TextDrawObserver g_textObserver;
// Only tests install an observer: drawing skips the lock and the copy while there is none.
std::atomic<bool> g_textObserved { false };

// Reports the text as the caller passed it, with "&" marks and before line breaking, along with
// the font height as described, which can be negative.
void ObserveText(const GdiDeviceContext& context, std::u16string_view text, const RECT& rect)
{
    if (!g_textObserved.load(std::memory_order_acquire))
        return;
    // The observer is copied under the lock and called outside it, so it may draw text or replace
    // itself without a deadlock. It can also still be running just after another thread has
    // removed it.
    TextDrawObserver observer;
    {
        std::lock_guard lock(g_textObserverMutex);
        observer = g_textObserver;
    }
    if (observer)
        observer(text, rect, (context.font ? context.font : SystemFont())->description.lfHeight);
}

} // namespace

void SetTextDrawObserver(TextDrawObserver observer)
{
    std::lock_guard lock(g_textObserverMutex);
    g_textObserver = std::move(observer);
    // Stored while the lock is held, so the flag and the observer change in step when two callers
    // set one at once.
    g_textObserved.store(bool(g_textObserver), std::memory_order_release);
}

int DrawText(HDC dc, std::u16string_view text, RECT* rect, UINT format)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context || !rect)
        return 0;
    const QFont font = FontOf(*context);
    const CoveredMetrics metrics = MetricsOf(font);
    const TextLayout layout = LayOut(text, metrics, *rect, format);
    const int height = int(layout.lines.size()) * layout.lineHeight;
    // Measures only: nothing is painted or reported to the observer. Left and top stay, and the
    // incoming width still sets where words wrap. From (10, 10), two lines of 13 with a widest of
    // 80 give right 90 and bottom 36.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + layout.widest;
        rect->bottom = rect->top + height;
        return height;
    }
    ObserveText(*context, text, *rect);
    const int top = FirstLineTop(layout, *rect, format);
    ContextPainter painter(*context);
    if (!painter.IsActive())
        return 0;
    // Intersecting keeps the context's own clip in force; replacing it would let text out of the
    // area the context allows.
    if (!(format & DT_NOCLIP))
        painter->setClipRect(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top),
                             Qt::IntersectClip);
    painter->setFont(font);
    painter->setPen(ColorFromColorRef(context->textColor));
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const TextLine& line = layout.lines[i];
        const QPoint at(LineLeft(line, *rect, format), top + int(i) * layout.lineHeight);
        DrawLineText(*painter, *context, layout, line, at, metrics);
    }
    // Counts from the rectangle's top to the bottom of the text, so alignment is included: a line
    // of 13 centred in a height of 40 starts 13 down and returns 26.
    return top - rect->top + height;
}

// Draws one line with its top left corner at x, y; "&" and line breaks get no special treatment.
// Without a rectangle the options have no effect. With ETO_OPAQUE and an empty text it serves to
// fill a rectangle with the background colour.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, std::u16string_view text)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context)
        return FALSE;
    ObserveText(*context, text, rect ? *rect : RECT { x, y, x, y });
    ContextPainter painter(*context);
    if (!painter.IsActive())
        return FALSE;
    const QColor background = ColorFromColorRef(context->backgroundColor);
    if (rect) {
        const QRect area(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
        if (options & ETO_OPAQUE)
            painter->fillRect(area, background);
        if (options & ETO_CLIPPED)
            painter->setClipRect(area, Qt::IntersectClip);
    }
    const QFont font = FontOf(*context);
    const CoveredMetrics metrics = MetricsOf(font);
    const QString line = QString::fromUtf16(text.data(), qsizetype(text.size()));
    // Separate from ETO_OPAQUE: this fills just the box of the text, which may reach beyond the
    // rectangle unless ETO_CLIPPED is set.
    if (context->backgroundMode == OPAQUE)
        painter->fillRect(QRect(x, y, metrics.metrics.horizontalAdvance(line), metrics.LineHeight()), background);
    painter->setFont(font);
    painter->setPen(ColorFromColorRef(context->textColor));
    painter->drawText(QPoint(x, y + metrics.ascent), line);
    return TRUE;
}

BOOL TextOut(HDC dc, int x, int y, std::u16string_view text)
{
    return ExtTextOut(dc, x, y, 0, nullptr, text);
}

// Gives the size of the box that ExtTextOut fills behind the same text. An "&" counts as a
// character, unlike in DrawText without DT_NOPREFIX.
BOOL GetTextExtentPoint32(HDC dc, std::u16string_view text, SIZE* size)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context || !size)
        return FALSE;
    const CoveredMetrics metrics = MetricsOf(FontOf(*context));
    size->cx = metrics.metrics.horizontalAdvance(QString::fromUtf16(text.data(), qsizetype(text.size())));
    size->cy = metrics.LineHeight();
    return TRUE;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* out)
{
    GdiDeviceContext* context = LiveContext(dc);
    if (!context || !out)
        return FALSE;
    const QFont font = FontOf(*context);
    const CoveredMetrics covered = MetricsOf(font);
    const QFontMetrics& metrics = covered.metrics;
    *out = TEXTMETRIC{};
    out->tmAscent = covered.ascent;
    out->tmDescent = covered.descent;
    out->tmHeight = covered.LineHeight();
    // The part of the cell beyond the character height: 3 for an 11 pixel font with a cell of 14.
    // The pixel size is known because QtFontFromDescription sets one in each of its branches.
    out->tmInternalLeading = std::max(0, out->tmHeight - font.pixelSize());
    out->tmExternalLeading = std::max(0, metrics.leading());
    out->tmAveCharWidth = metrics.averageCharWidth();
    out->tmMaxCharWidth = metrics.maxWidth();
    out->tmWeight = context->font ? (context->font->description.lfWeight <= 0 ? FW_NORMAL : context->font->description.lfWeight)
                                  : FW_NORMAL;
    out->tmItalic = font.italic() ? 1 : 0;
    out->tmUnderlined = font.underline() ? 1 : 0;
    out->tmStruckOut = font.strikeOut() ? 1 : 0;
    return TRUE;
}
