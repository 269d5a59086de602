/*
 * Checks that symbol names become visible icons, either drawn by the program or taken from the
 * icon theme and recoloured. Tests that draw render into an image and judge it by the alpha or
 * colour of its pixels, with thresholds that leave room for smoothed edges. Icon theme settings
 * belong to the whole process, so a test that changes them holds a ThemeFixture, which puts them
 * back when it ends.
 */
#include "models/SkillCard.h"
#include "models/SubagentRole.h"
#include "views/components/Symbols.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "ViewsTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;

namespace {

// Counts pixels with an alpha above 40 of 255, so a faint haze does not pass for a drawn symbol.
int paintedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 40)
                ++count;
    return count;
}

// Points the icon theme at a folder of our own for one test.
class ThemeFixture {
public:
    // Only records the current settings. A test changes them afterwards, either directly or
    // through install().
    ThemeFixture()
        : m_paths(QIcon::themeSearchPaths()), m_theme(QIcon::themeName()), m_fallback(QIcon::fallbackThemeName())
    {
    }
    // Runs before the temporary folder is removed with m_dir, so the search paths do not go on
    // naming a folder that no longer exists.
    ~ThemeFixture()
    {
        QIcon::setThemeSearchPaths(m_paths);
        QIcon::setThemeName(m_theme);
        QIcon::setFallbackThemeName(m_fallback);
    }

    // A theme holding one square icon filled with `color`.
    void install(const QString &iconName, const QColor &color)
    {
        const QString themeDir = m_dir.filePath(u"fixture"_s);
        QDir().mkpath(themeDir + u"/16x16/actions"_s);
        QFile index(themeDir + u"/index.theme"_s);
        // A failed ASSERT returns from install() only; the calling test carries on and fails
        // further at its own checks.
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        // The index makes the folder a theme: it names the subfolder with the icons and gives
        // their size, which matches the image written below.
        index.write("[Icon Theme]\nName=fixture\nDirectories=16x16/actions\n\n"
                    "[16x16/actions]\nSize=16\nType=Fixed\n");
        // Closing writes the buffered text to disk before the theme is switched on and the index
        // is read.
        index.close();
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(color);
        ASSERT_TRUE(icon.save(themeDir + u"/16x16/actions/"_s + iconName + u".png"_s));
        QIcon::setThemeSearchPaths({m_dir.path()});
        // The fixture is its own fallback too, so a lookup that falls back does not end in the
        // fallback theme set before.
        QIcon::setFallbackThemeName(u"fixture"_s);
        QIcon::setThemeName(u"fixture"_s);
    }

private:
    QTemporaryDir m_dir;
    QStringList m_paths;
    QString m_theme;
    QString m_fallback;
};

TEST(Symbols, EveryNameGivesAPaintedIconWithoutATheme)
{
    ThemeFixture fixture;
    // Without search paths and with a theme name that matches nothing, the icons have to come from
    // the program's own drawing.
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(u"none"_s);
    // With an empty table the loop would check nothing and the test would pass.
    ASSERT_FALSE(symbolNames().isEmpty());
    for (const QString &name : symbolNames()) {
        const QIcon icon = symbolIcon(name, Qt::black);
        ASSERT_FALSE(icon.isNull()) << name.toStdString();
        const QImage image = icon.pixmap(QSize(24, 24)).toImage();
        EXPECT_GT(paintedPixels(image), 15) << "blank symbol " << name.toStdString();
    }
}

TEST(Symbols, TheRecordsOwnSymbolNamesAreInTheTable)
{
    // The names are plain strings, so a misspelt one compiles; looking each up in the table is
    // what finds it.
    for (SubagentRole role : allCases<SubagentRole>())
        EXPECT_TRUE(isKnownSymbol(systemImage(role))) << systemImage(role).toStdString();
    for (const SkillCard &card : SkillCard::defaults())
        EXPECT_TRUE(isKnownSymbol(card.systemImage)) << card.systemImage.toStdString();
}

TEST(Symbols, StatePairsAreDrawnApart)
{
    // A switch shows its state only through these pairs, so they must never look alike.
    const std::pair<const char16_t *, const char16_t *> pairs[] = {
        {u"bell", u"bell.fill"},
        {u"power.circle", u"power.circle.fill"},
        {u"xmark.circle", u"xmark.circle.fill"},
        {u"circle", u"checkmark.circle.fill"},
        {u"hand.raised", u"hand.raised.fill"},
    };
    for (const auto &[a, b] : pairs) {
        const QString first = QString::fromUtf16(a), second = QString::fromUtf16(b);
        // Two empty names mean that neither symbol asks the theme for an icon, so their being
        // equal is no clash. Once either has a name, the two must differ.
        if (!symbolThemeName(first).isEmpty() || !symbolThemeName(second).isEmpty()) {
            EXPECT_NE(symbolThemeName(first), symbolThemeName(second)) << first.toStdString();
        }
        const QImage one = drawnSymbolImage(first, QSize(20, 20), 1.0, Qt::black);
        const QImage two = drawnSymbolImage(second, QSize(20, 20), 1.0, Qt::black);
        // Only pixels whose alpha differs by more than 100 count, which leaves out slight
        // differences at the edges. More than 25 of the 400 have to differ.
        int differing = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (std::abs(qAlpha(one.pixel(x, y)) - qAlpha(two.pixel(x, y))) > 100)
                    ++differing;
        EXPECT_GT(differing, 25) << first.toStdString();
    }
}

TEST(Symbols, ThemeIconIsUsedAndRecoloured)
{
    ThemeFixture fixture;
    // The file's colour is not the one requested below, so red corners show both that the theme's
    // icon was used and that it was recoloured.
    fixture.install(u"list-add-symbolic"_s, QColor(10, 20, 30));
    const QImage image = symbolIcon(u"plus"_s, QColor(255, 0, 0)).pixmap(QSize(16, 16)).toImage();
    // The fixture is a full square: the drawn plus would leave the corners empty.
    EXPECT_EQ(QColor(image.pixel(1, 1)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(image.pixel(14, 14)), QColor(255, 0, 0));
}

TEST(Symbols, DisabledIconsAreFaint)
{
    const QIcon icon = symbolIcon(u"stop.fill"_s, QColor(0, 0, 0));
    const QImage normal = icon.pixmap(QSize(20, 20), QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(20, 20), QIcon::Disabled).toImage();
    // The symbol covers the centre pixel, so its alpha gives the opacity of each mode: above 200
    // when normal, below 120 when disabled.
    EXPECT_GT(qAlpha(normal.pixel(10, 10)), 200);
    EXPECT_LT(qAlpha(disabled.pixel(10, 10)), 120);
}

TEST(Symbols, UnknownNameStillDrawsSomething)
{
    // Makes sure the name really is missing from the table; otherwise the rest would test an
    // ordinary symbol.
    EXPECT_FALSE(isKnownSymbol(u"no.such.symbol"_s));
    const QIcon icon = symbolIcon(u"no.such.symbol"_s, Qt::black);
    EXPECT_FALSE(icon.isNull());
    EXPECT_GT(paintedPixels(icon.pixmap(QSize(24, 24)).toImage()), 15);
}

TEST(Symbols, PaintingOntoAWidgetLeavesTheBackgroundAround)
{
    // Cut-outs clear pixels in the symbol's own image, never in what lies beneath it.
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    // Yellow has no blue in it and the symbol is blue, so a pixel's colour tells which of the two
    // is seen there.
    canvas.fill(Qt::yellow);
    QPainter p(&canvas);
    paintSymbol(p, QRectF(10, 10, 20, 20), u"checkmark.circle.fill"_s, Qt::blue);
    p.end();
    // The symbol fills the square from 10 to 30, so (21, 20) is next to its centre, inside the
    // check mark, (2, 2) lies outside it, and (12, 20) is on the disc near its left edge.
    EXPECT_EQ(QColor(canvas.pixel(21, 20)), QColor(Qt::yellow)) << "the check mark shows the yellow beneath";
    EXPECT_EQ(QColor(canvas.pixel(2, 2)), QColor(Qt::yellow));
    EXPECT_EQ(QColor(canvas.pixel(12, 20)).blue(), 255);
}

} // namespace
