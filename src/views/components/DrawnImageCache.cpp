#include "views/components/DrawnImageCache.h"

#include "views/components/ViewsLog.h"

#include "core/AtomicFile.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QStandardPaths>

namespace tavro::drawncache {

namespace {

// Changes whenever a cached drawing does, so pictures of an older drawing are never read.
constexpr const char *kDrawingVersion = "1";
constexpr quint32 kMagic = 0x54445249; // "TDRI"

QString folder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        return {};
    return cache + QStringLiteral("/drawn-") + QLatin1String(kDrawingVersion) + QStringLiteral("-qt") +
           QLatin1String(qVersion());
}

// The raw pixels with their size, format and pixel ratio: read back bit for bit, and
// faster than decoding a compressed file.
QImage read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QDataStream in(&file);
    quint32 magic = 0;
    qint32 width = 0, height = 0, format = 0;
    double ratio = 1;
    in >> magic >> width >> height >> format >> ratio;
    if (in.status() != QDataStream::Ok || magic != kMagic || width <= 0 || height <= 0 || width > 4096 ||
        height > 4096 || format != QImage::Format_ARGB32_Premultiplied || ratio <= 0)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const qsizetype bytes = image.sizeInBytes();
    if (file.bytesAvailable() != bytes || in.readRawData(reinterpret_cast<char *>(image.bits()), int(bytes)) != bytes)
        return {};
    image.setDevicePixelRatio(ratio);
    return image;
}

// Off the GUI thread: the cache is only a shortcut, and the checked write syncs to disk.
void write(const QString &path, const QImage &image)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << kMagic << qint32(image.width()) << qint32(image.height()) << qint32(image.format())
            << double(image.devicePixelRatio());
        out.writeRawData(reinterpret_cast<const char *>(image.constBits()), int(image.sizeInBytes()));
    }
    QThreadPool::globalInstance()->start([path, bytes = std::move(bytes)] {
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            qCWarning(lcViews) << "could not make the cache folder for" << path;
            return;
        }
        if (const auto written = files::writeAtomically(path, bytes); !written)
            qCWarning(lcViews) << "could not keep the drawn picture" << path << ":" << written.error();
    });
}

} // namespace

QImage image(const QString &name, const std::function<QImage()> &draw)
{
    const QString where = folder();
    const QString path = where.isEmpty() ? QString() : where + u'/' + name + QStringLiteral(".image");
    if (!path.isEmpty()) {
        if (QImage kept = read(path); !kept.isNull())
            return kept;
    }
    QImage drawn = draw();
    if (drawn.format() != QImage::Format_ARGB32_Premultiplied)
        drawn = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!path.isEmpty() && !drawn.isNull())
        write(path, drawn);
    return drawn;
}

} // namespace tavro::drawncache
