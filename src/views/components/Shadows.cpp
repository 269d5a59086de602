#include "views/components/Shadows.h"

#include <QPainter>

#include <array>
#include <cmath>
#include <vector>

namespace tavro::shadows {

namespace {

// Widths of three boxes whose repeated blur approximates a gaussian of standard deviation sigma.
std::array<int, 3> boxWidths(qreal sigma)
{
    constexpr int n = 3;
    const qreal ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal m = (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4 * lower - 4);
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i)
        widths[std::size_t(i)] = i < std::lround(m) ? lower : upper;
    return widths;
}

// One box pass along rows (step 4 bytes) or columns (step one line); outside counts as zero.
void boxPass(const uchar *src, uchar *dst, int length, int lines, qsizetype along, qsizetype across, int radius)
{
    const int width = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        const uchar *s = src + line * across;
        uchar *d = dst + line * across;
        for (int channel = 0; channel < 4; ++channel) {
            int sum = 0;
            for (int i = 0; i < std::min(radius, length - 1) + 1; ++i)
                sum += s[i * along + channel];
            for (int i = 0; i < length; ++i) {
                d[i * along + channel] = uchar((sum + width / 2) / width);
                if (const int in = i + radius + 1; in < length)
                    sum += s[in * along + channel];
                if (const int out = i - radius; out >= 0)
                    sum -= s[out * along + channel];
            }
        }
    }
}

} // namespace

void blur(QImage &image, qreal radius)
{
    if (radius <= 0 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal sigma = radius / 2 * image.devicePixelRatio();
    const int w = image.width();
    const int h = image.height();
    const qsizetype stride = image.bytesPerLine();
    std::vector<uchar> scratch(std::size_t(stride * h));
    uchar *bits = image.bits();
    for (int width : boxWidths(sigma)) {
        const int r = (width - 1) / 2;
        boxPass(bits, scratch.data(), w, h, 4, stride, r);
        boxPass(scratch.data(), bits, h, w, stride, 4, r);
    }
}

QImage shadowOf(const QImage &shape, const QColor &color, qreal radius, qreal resolution)
{
    QImage shadow((QSizeF(shape.size()) * resolution).toSize(), QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(shape.devicePixelRatio() * resolution);
    shadow.fill(color);
    {
        QPainter p(&shadow);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(QRectF(QPointF(0, 0), shape.deviceIndependentSize()), shape);
    }
    blur(shadow, radius);
    return shadow;
}

QImage clearImage(QSizeF size, qreal devicePixelRatio)
{
    QImage image((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    return image;
}

} // namespace tavro::shadows
