/*
 * Turns symbol names into coloured images and icons. A name is looked up in a fixed table; its
 * icon from the current theme is tinted if there is one, otherwise a built-in glyph is drawn, and
 * a name not in the table gets a placeholder glyph. Painting and icons both go through
 * symbolImage, which keeps results in a shared cache, while drawnSymbolImage skips theme and
 * cache. The cache, the set of warned names and the theme check are function statics without
 * locks, so calls belong on the GUI thread.
 */
#include "views/components/Symbols.h"

#include "views/components/SymbolGlyphs.h"
#include "views/components/ViewsLog.h"

#include <QCache>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QLoggingCategory>
#include <QPainter>
#include <QSet>

#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

using glyphs::Glyph;

// One table row. Plain UTF-16 literals let the whole table be constexpr; QStrings are made from
// them only when needed.
struct SymbolEntry {
    const char16_t *name;
    const char16_t *themeName; // freedesktop name; empty when none fits
    Glyph glyph;
};

// Symbols whose filled and outlined forms tell two states apart (a switch's on and off)
// are drawn both ways rather than mapped to one theme icon that would show both alike.
constexpr std::array kSymbols{
    SymbolEntry{u"accessibility", u"preferences-desktop-accessibility-symbolic", Glyph::accessibility},
    SymbolEntry{u"app.dashed", u"", Glyph::appDashed},
    SymbolEntry{u"arrow.clockwise", u"view-refresh-symbolic", Glyph::refresh},
    SymbolEntry{u"arrow.triangle.2.circlepath", u"emblem-synchronizing-symbolic", Glyph::sync},
    SymbolEntry{u"arrow.triangle.merge", u"", Glyph::merge},
    SymbolEntry{u"arrow.up", u"", Glyph::arrowUp},
    SymbolEntry{u"arrow.up.and.down", u"", Glyph::arrowUpDown},
    SymbolEntry{u"arrow.up.left.and.arrow.down.right", u"view-fullscreen-symbolic", Glyph::expand},
    SymbolEntry{u"arrow.up.right", u"", Glyph::arrowUpRight},
    SymbolEntry{u"arrowshape.turn.up.forward.fill", u"mail-forward-symbolic", Glyph::forward},
    SymbolEntry{u"bell", u"notifications-disabled-symbolic", Glyph::bellSlash},
    SymbolEntry{u"bell.fill", u"preferences-system-notifications-symbolic", Glyph::bell},
    SymbolEntry{u"bolt.horizontal.circle", u"", Glyph::bolt},
    SymbolEntry{u"brain.head.profile", u"", Glyph::brain},
    SymbolEntry{u"bubble.left.and.bubble.right.fill", u"", Glyph::bubbles},
    SymbolEntry{u"calendar.badge.clock", u"x-office-calendar-symbolic", Glyph::calendar},
    SymbolEntry{u"camera.viewfinder", u"camera-photo-symbolic", Glyph::viewfinder},
    SymbolEntry{u"chart.bar.xaxis", u"", Glyph::chartBar},
    SymbolEntry{u"chart.line.uptrend.xyaxis", u"", Glyph::chartLine},
    SymbolEntry{u"checklist", u"", Glyph::checklist},
    SymbolEntry{u"checklist.checked", u"", Glyph::checklist},
    SymbolEntry{u"checkmark.circle.fill", u"", Glyph::checkCircleFill},
    SymbolEntry{u"checkmark.seal", u"", Glyph::seal},
    SymbolEntry{u"chevron.left.forwardslash.chevron.right", u"", Glyph::code},
    SymbolEntry{u"circle", u"", Glyph::circle},
    SymbolEntry{u"circle.dotted", u"", Glyph::circleDotted},
    SymbolEntry{u"clock.arrow.circlepath", u"document-open-recent-symbolic", Glyph::history},
    SymbolEntry{u"clock.badge.checkmark", u"", Glyph::clockCheck},
    SymbolEntry{u"cursorarrow.click", u"", Glyph::cursor},
    SymbolEntry{u"cursorarrow.motionlines", u"", Glyph::cursor},
    SymbolEntry{u"desktopcomputer", u"computer-symbolic", Glyph::desktop},
    SymbolEntry{u"doc.fill", u"text-x-generic-symbolic", Glyph::document},
    SymbolEntry{u"doc.text.fill", u"x-office-document-symbolic", Glyph::documentText},
    SymbolEntry{u"doc.text.magnifyingglass", u"", Glyph::documentSearch},
    SymbolEntry{u"envelope.fill", u"mail-unread-symbolic", Glyph::envelope},
    SymbolEntry{u"exclamationmark.circle.fill", u"", Glyph::exclamationCircle},
    SymbolEntry{u"exclamationmark.shield", u"", Glyph::shieldExclamation},
    SymbolEntry{u"exclamationmark.triangle.fill", u"dialog-warning-symbolic", Glyph::warning},
    SymbolEntry{u"folder", u"folder-symbolic", Glyph::folder},
    SymbolEntry{u"gearshape.2", u"emblem-system-symbolic", Glyph::gear},
    SymbolEntry{u"gearshape.fill", u"emblem-system-symbolic", Glyph::gear},
    SymbolEntry{u"globe", u"", Glyph::globe},
    SymbolEntry{u"globe.americas.fill", u"", Glyph::globe},
    SymbolEntry{u"hand.raised", u"", Glyph::hand},
    SymbolEntry{u"hand.raised.fill", u"", Glyph::handFill},
    SymbolEntry{u"keyboard", u"input-keyboard-symbolic", Glyph::keyboard},
    SymbolEntry{u"link.circle", u"", Glyph::link},
    SymbolEntry{u"list.bullet", u"view-list-bullet-symbolic", Glyph::listBullet},
    SymbolEntry{u"list.bullet.clipboard", u"edit-paste-symbolic", Glyph::clipboard},
    SymbolEntry{u"list.bullet.rectangle", u"", Glyph::listRect},
    SymbolEntry{u"list.clipboard", u"edit-paste-symbolic", Glyph::clipboard},
    SymbolEntry{u"lock.fill", u"changes-prevent-symbolic", Glyph::lock},
    SymbolEntry{u"lock.shield", u"", Glyph::lockShield},
    SymbolEntry{u"lock.shield.fill", u"", Glyph::lockShield},
    SymbolEntry{u"lock.trianglebadge.exclamationmark", u"", Glyph::lock},
    SymbolEntry{u"macwindow", u"", Glyph::window},
    SymbolEntry{u"macwindow.badge.plus", u"window-new-symbolic", Glyph::windowPlus},
    SymbolEntry{u"macwindow.on.rectangle", u"", Glyph::windows},
    SymbolEntry{u"magnifyingglass", u"system-search-symbolic", Glyph::magnifier},
    SymbolEntry{u"message.fill", u"", Glyph::bubbleFill},
    SymbolEntry{u"mic.fill", u"audio-input-microphone-symbolic", Glyph::mic},
    SymbolEntry{u"number", u"", Glyph::number},
    SymbolEntry{u"paintpalette", u"applications-graphics-symbolic", Glyph::palette},
    SymbolEntry{u"paperclip", u"mail-attachment-symbolic", Glyph::paperclip},
    SymbolEntry{u"paperplane", u"", Glyph::paperplane},
    SymbolEntry{u"paperplane.fill", u"", Glyph::paperplaneFill},
    SymbolEntry{u"pause.circle.fill", u"", Glyph::pauseCircle},
    SymbolEntry{u"pause.fill", u"media-playback-pause-symbolic", Glyph::pause},
    SymbolEntry{u"pencil.and.outline", u"document-edit-symbolic", Glyph::pencil},
    SymbolEntry{u"person.3.sequence.fill", u"system-users-symbolic", Glyph::people},
    SymbolEntry{u"person.fill", u"avatar-default-symbolic", Glyph::person},
    SymbolEntry{u"phone.bubble.left.fill", u"call-start-symbolic", Glyph::phoneBubble},
    SymbolEntry{u"photo.fill", u"image-x-generic-symbolic", Glyph::photo},
    SymbolEntry{u"photo.on.rectangle", u"insert-image-symbolic", Glyph::photos},
    SymbolEntry{u"play.fill", u"media-playback-start-symbolic", Glyph::play},
    SymbolEntry{u"plus", u"list-add-symbolic", Glyph::plus},
    SymbolEntry{u"point.3.connected.trianglepath.dotted", u"", Glyph::nodes},
    SymbolEntry{u"point.topleft.down.curvedto.point.bottomright.up", u"", Glyph::path},
    SymbolEntry{u"power.circle", u"", Glyph::powerCircle},
    SymbolEntry{u"power.circle.fill", u"", Glyph::powerCircleFill},
    SymbolEntry{u"rectangle.and.hand.point.up.left", u"", Glyph::windowCursor},
    SymbolEntry{u"rectangle.and.text.magnifyingglass", u"", Glyph::documentSearch},
    SymbolEntry{u"safari", u"web-browser-symbolic", Glyph::compass},
    SymbolEntry{u"scope", u"find-location-symbolic", Glyph::scope},
    SymbolEntry{u"server.rack", u"network-server-symbolic", Glyph::server},
    SymbolEntry{u"shield.lefthalf.filled", u"security-medium-symbolic", Glyph::shieldHalf},
    SymbolEntry{u"slider.horizontal.3", u"", Glyph::sliders},
    SymbolEntry{u"sparkles", u"", Glyph::sparkles},
    SymbolEntry{u"sparkles.square.filled.on.square", u"", Glyph::sparklesSquare},
    SymbolEntry{u"speaker.wave.1", u"audio-volume-low-symbolic", Glyph::speaker1},
    SymbolEntry{u"speaker.wave.2.fill", u"audio-volume-high-symbolic", Glyph::speaker2},
    SymbolEntry{u"speedometer", u"power-profile-performance-symbolic", Glyph::gauge},
    SymbolEntry{u"square.and.arrow.down", u"document-save-symbolic", Glyph::download},
    SymbolEntry{u"square.and.pencil", u"document-edit-symbolic", Glyph::compose},
    SymbolEntry{u"square.stack.3d.down.right", u"", Glyph::stack},
    SymbolEntry{u"stethoscope", u"", Glyph::stethoscope},
    SymbolEntry{u"stop.circle.fill", u"", Glyph::stopCircle},
    SymbolEntry{u"stop.fill", u"media-playback-stop-symbolic", Glyph::stop},
    SymbolEntry{u"text.bubble", u"", Glyph::textBubble},
    SymbolEntry{u"text.line.first.and.arrowtriangle.forward", u"", Glyph::textForward},
    SymbolEntry{u"text.viewfinder", u"", Glyph::viewfinderText},
    SymbolEntry{u"trash", u"user-trash-symbolic", Glyph::trash},
    SymbolEntry{u"video.fill", u"camera-video-symbolic", Glyph::video},
    SymbolEntry{u"waveform", u"", Glyph::waveform},
    SymbolEntry{u"waveform.and.mic", u"", Glyph::waveformMic},
    SymbolEntry{u"wrench.and.screwdriver", u"", Glyph::wrench},
    SymbolEntry{u"xmark", u"window-close-symbolic", Glyph::xmark},
    SymbolEntry{u"xmark.circle", u"", Glyph::xmarkCircle},
    SymbolEntry{u"xmark.circle.fill", u"", Glyph::xmarkCircleFill},
};

const SymbolEntry *findSymbol(QStringView name)
{
    // The index is built on the first call and kept. Its values point into kSymbols, which lives
    // as long as the program, so callers may hold the returned entry. Names must be unique in the
    // table: with a duplicate, the later row would replace the earlier one here, while symbolNames
    // would still list both.
    static const QHash<QString, const SymbolEntry *> byName = [] {
        QHash<QString, const SymbolEntry *> map;
        for (const SymbolEntry &e : kSymbols)
            map.insert(QString::fromUtf16(e.name), &e);
        return map;
    }();
    // The hash is keyed by QString, so the view is copied for the lookup. An unknown name gives
    // nullptr, which callers have to handle.
    return byName.value(name.toString(), nullptr);
}

// Without a configured icon theme (a bare X session) Qt looks only at "hicolor", which
// has no symbolic icons; the desktop's default theme is used where it is installed.
void useInstalledThemeWhenNoneIsSet()
{
    static bool done = false;
    if (done)
        return;
    // Set before the search, so it runs at most once even when it finds nothing, and a theme
    // chosen later by the application is not overridden.
    done = true;
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != u"hicolor"_s)
        return;
    // The first search path that holds the theme's index file decides. If none does, the theme
    // name stays as it was and symbols the theme lacks are drawn instead.
    for (const QString &dir : QIcon::themeSearchPaths()) {
        if (QFileInfo::exists(QDir(dir).filePath(u"Adwaita/index.theme"_s))) {
            QIcon::setThemeName(u"Adwaita"_s);
            return;
        }
    }
}

// A null icon is the signal to draw the glyph. It comes back for an unknown symbol, for a row
// without a theme name and for a name the current theme does not have.
QIcon themeIcon(const SymbolEntry *entry)
{
    // Rows with an empty theme name, such as "xmark.circle", leave here before the theme is looked
    // at, so they look the same on every desktop.
    if (!entry || entry->themeName[0] == u'\0')
        return {};
    useInstalledThemeWhenNoneIsSet();
    const QString name = QString::fromUtf16(entry->themeName);
    return QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : QIcon();
}

qreal strokeWidthFor(QFont::Weight weight)
{
    // Heavier text gets heavier strokes, as a symbol set matched to the font would.
    const qreal w = qBound(100, int(weight), 900);
    // The width is in units of the 20 x 20 design grid. Normal (400) gives 1.6 and DemiBold (600)
    // gives 1.6 * (0.75 + 0.375) = 1.8; the clamp above keeps results between 1.3 and 2.1.
    return 1.6 * (0.75 + 0.25 * w / 400.0);
}

// Draws the glyph into a transparent image of its own, centred in `size`, which is in logical
// units. A 16 x 16 size at ratio 2 gives 32 x 32 pixels.
QImage renderDrawn(Glyph glyph, const QSize &size, qreal dpr, const QColor &color, QFont::Weight weight)
{
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    // This has to come before the painter is opened, so that the painter works in logical units
    // and applies the ratio itself.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    // An empty size leaves nothing to paint on, and the scale below would be zero or negative.
    if (size.isEmpty())
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(size.width(), size.height());
    // The shift comes before the scale, so it is in logical units rather than grid units. For 24 x
    // 16 the side is 16, the shift is 4 to the right, and one grid unit becomes 0.8.
    p.translate((size.width() - side) / 2.0, (size.height() - side) / 2.0);
    p.scale(side / 20.0, side / 20.0);
    glyphs::paint(p, glyph, color, strokeWidthFor(weight));
    return image;
}

// Recolours a theme icon by using it only as a mask, so it follows the colour asked for just as a
// drawn glyph does.
QImage tinted(const QIcon &icon, const QSize &size, qreal dpr, const QColor &color)
{
    QImage image = icon.pixmap(size, dpr).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // No pixmap for this size ends up as a null image, which makes symbolImage fall back to
    // drawing.
    if (image.isNull())
        return image;
    QPainter p(&image);
    // SourceIn keeps the icon's coverage and replaces its colours. The coverage also scales the
    // fill's alpha, so a half-transparent colour gives a half-transparent icon.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter counts in logical units, so the pixel size is divided by the ratio: 32 x 32
    // pixels at ratio 2 are filled as 16 x 16.
    p.fillRect(QRect(QPoint(0, 0), image.size() / image.devicePixelRatio()), color);
    return image;
}

QImage symbolImage(const QString &name, const QSize &size, qreal dpr, const QColor &color, QFont::Weight weight)
{
    // The limit is counted in bytes, since each image is inserted with its byte size as cost. A 32
    // x 32 image costs 4096, so 2048 of those fit before the least recently used ones are dropped.
    static QCache<QString, QImage> cache(8 * 1024 * 1024);
    // Everything that changes the pixels must be part of the key, or a stale image would be
    // returned. The theme name is there so that a theme switch renders anew, and the colour
    // includes alpha, which keeps disabled icons apart. An example is
    // "Adwaita|plus|16x16@2|ff000000|400".
    const QString key = QIcon::themeName() + u'|' + name + u'|' + QString::number(size.width()) + u'x' + QString::number(size.height()) + u'@'
                        + QString::number(dpr) + u'|' + QString::number(color.rgba(), 16) + u'|'
                        + QString::number(int(weight));
    // The cache owns the object and may delete it on a later insert, so a copy is returned; QImage
    // shares its pixels, which keeps that cheap.
    if (const QImage *hit = cache.object(key))
        return *hit;
    const SymbolEntry *entry = findSymbol(name);
    QImage image;
    if (const QIcon icon = themeIcon(entry); !icon.isNull())
        image = tinted(icon, size, dpr, color);
    // Reached both when the theme has no icon and when its icon gave no pixels. The weight matters
    // only on this path, as theme icons have fixed strokes.
    if (image.isNull())
        image = renderDrawn(entry ? entry->glyph : Glyph::placeholder, size, dpr, color, weight);
    // The cache takes ownership and deletes an image at once if it costs more than the whole
    // limit. That is why the local image is returned, not the inserted one.
    cache.insert(key, new QImage(image), int(std::min<qsizetype>(image.sizeInBytes(), INT_MAX)));
    return image;
}

// Warns once per name for the life of the process; paintSymbol runs on every repaint and would
// otherwise flood the log.
void warnUnknown(const QString &name)
{
    static QSet<QString> warned;
    if (!warned.contains(name)) {
        warned.insert(name);
        qCWarning(lcViews) << "no symbol named" << name << "- drawing a placeholder";
    }
}

// Lets a QIcon render its symbol when asked, at the size and ratio of the moment, instead of
// holding fixed pixmaps. It stores only name, colour and weight; on and off states look alike, and
// of the modes only Disabled changes the result.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString name, QColor color, QFont::Weight weight)
        : m_name(std::move(name)), m_color(color), m_weight(weight)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The target's ratio picks the resolution, so the icon stays sharp on a high-density
        // screen; without a device it falls back to 1.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawImage(rect, symbolImage(m_name, rect.size(), dpr, colorFor(mode), m_weight));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        return QPixmap::fromImage(symbolImage(m_name, size, scale, colorFor(mode), m_weight));
    }

    QIconEngine *clone() const override { return new SymbolIconEngine(m_name, m_color, m_weight); }
    QString key() const override { return u"tavro-symbol"_s; }
    QString iconName() override { return m_name; }
    // Even an unknown name draws a placeholder, so the icon never counts as empty.
    bool isNull() override { return false; }

private:
    // Disabled multiplies the alpha by 0.35, as SymbolView does for a disabled widget: opaque
    // becomes 0.35 and 0.5 becomes 0.175. Other modes keep the colour.
    QColor colorFor(QIcon::Mode mode) const
    {
        QColor c = m_color;
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.35f);
        return c;
    }

    QString m_name;
    QColor m_color;
    QFont::Weight m_weight;
};

} // namespace

// The list follows table order, is built on first use and stays valid until the program ends, so
// the reference can be kept.
const QStringList &symbolNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const SymbolEntry &e : kSymbols)
            list.append(QString::fromUtf16(e.name));
        return list;
    }();
    return names;
}

bool isKnownSymbol(QStringView name) { return findSymbol(name) != nullptr; }

// An empty result means either an unknown symbol or one without a theme icon; isKnownSymbol tells
// the two apart.
QString symbolThemeName(QStringView name)
{
    const SymbolEntry *entry = findSymbol(name);
    return entry ? QString::fromUtf16(entry->themeName) : QString();
}

QIcon symbolIcon(const QString &name, const QColor &color, QFont::Weight weight)
{
    // The check sits here because the engine draws its placeholder without a word. The icon is
    // still returned and usable.
    if (!isKnownSymbol(name))
        warnUnknown(name);
    return QIcon(new SymbolIconEngine(name, color, weight));
}

void paintSymbol(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color, QFont::Weight weight)
{
    if (!isKnownSymbol(name))
        warnUnknown(name);
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // Images have whole sizes, so a side of 16.4 is rendered at 17 and drawn down into the 16.4
    // box. Rounding up avoids enlarging the image, and the minimum of 1 keeps a tiny box from
    // asking for an empty one.
    const int pixels = std::max(1, int(std::ceil(side)));
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawImage(box, symbolImage(name, QSize(pixels, pixels), dpr, color, weight));
}

// Gives the built-in shape whatever theme is set. It renders anew on each call, and an unknown
// name yields the placeholder without a warning.
QImage drawnSymbolImage(const QString &name, const QSize &size, qreal devicePixelRatio, const QColor &color,
                        QFont::Weight weight)
{
    const SymbolEntry *entry = findSymbol(name);
    return renderDrawn(entry ? entry->glyph : Glyph::placeholder, size, devicePixelRatio, color, weight);
}

} // namespace tavro
