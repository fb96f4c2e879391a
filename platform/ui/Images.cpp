// Decoding and encoding through Qt's image readers and writers.

#include "platform/ui/Images.h"

#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "platform/ui/GdiQt.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include <array>

namespace {

bool IsDecodedFormat(const QByteArray& format)
{
    static const std::array<QByteArray, 5> formats = {"bmp", "gif", "jpeg", "jpg", "png"};
    return std::find(formats.begin(), formats.end(), format.toLower()) != formats.end();
}

// The match ignores case and needs a name longer than the suffix: "Photo.JPG" gives "jpeg", while
// a file called just ".png" gives nullptr.
const char* WriterFormatFor(std::u16string_view path)
{
    const std::u16string name = ToLower(FileNameOf(path));
    auto endsWith = [&name](std::u16string_view suffix) {
        return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (endsWith(u".png"))
        return "png";
    if (endsWith(u".bmp"))
        return "bmp";
    if (endsWith(u".jpg") || endsWith(u".jpeg"))
        return "jpeg";
    return nullptr;
}

}  // namespace

// The caller's callback sees the header's size before any pixels are decoded and answers with the
// size to decode to; an empty size refuses the image. Each failure returns a null QImage.
QImage DecodeMeasuredImage(QIODevice& device, const std::function<QSize(QSize)>& decodeSize)
{
    QImageReader reader(&device);
    // Data that Qt recognises as no format gives an empty name, which fails this test as well.
    if (!IsDecodedFormat(reader.format()))
        return {};
    const QSize header = reader.size();
    if (!header.isValid())
        return {};
    const QSize wanted = decodeSize(header);
    if (wanted.isEmpty())
        return {};
    if (wanted != header)
        reader.setScaledSize(wanted);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    // The header's size was only a claim: pixels that come out larger than the agreed size are
    // dropped, so callers can rely on that limit.
    if (image.width() > wanted.width() || image.height() > wanted.height())
        return {};
    return image;
}

QImage DecodeImageData(std::string_view bytes)
{
    // The array borrows the caller's bytes without copying, so they must stay alive until decoding
    // ends, which it does before this function returns.
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return DecodeMeasuredImage(buffer, [](QSize size) {
        // 10000 x 10000 passes at full size; 10001 x 1 becomes the empty QSize that refuses it.
        return size.width() > kMaximumImageSide || size.height() > kMaximumImageSide ? QSize() : size;
    });
}

HBITMAP DecodeImage(std::string_view bytes)
{
    GdiEnsureApplication();  // the GIF and JPEG readers are plug-ins
    const QImage image = DecodeImageData(bytes);
    return image.isNull() ? nullptr : GdiCreateBitmapFromImage(image);
}

BOOL SaveBitmapToFile(HBITMAP bitmap, std::u16string_view path)
{
    QImage* image = GdiBitmapImage(bitmap);
    const char* format = WriterFormatFor(path);
    // This check comes before the writer is made, so an unsupported extension leaves an existing
    // file untouched.
    if (!image || !format)
        return FALSE;
    QImageWriter writer(QString::fromStdString(NativePath(path)), format);
    return writer.write(*image) ? TRUE : FALSE;
}
