/*
 * Checks a label that wraps its text up to a line limit and ends the last line in an ellipsis when
 * something is left over. Each test sets a width, takes the matching height from heightForWidth
 * and then compares visibleLines and isElided, so the measured height and the lines laid out have
 * to agree.
 */
#include "views/components/ElidingLabel.h"

#include <QFontMetrics>

#include "ViewsTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace tavro;

namespace {

const QString kLong = u"The quick brown fox jumps over the lazy dog and keeps running through the field "
                      u"until the evening comes and the light goes down behind the hills far away."_s;

TEST(ElidingLabel, WrapsUpToItsLimitThenEndsInAnEllipsis)
{
    // An expected count of -1 means the number depends on the font, and the loop then asks only
    // for more than three lines. At 4000 the text fits one line, so a limit of two must not add an
    // ellipsis.
    const struct {
        int maximumLines;
        int width;
        int expectedLines;
        bool elided;
    } cases[] = {
        {0, 120, -1, false}, // no limit: as many lines as needed
        {1, 120, 1, true},
        {2, 120, 2, true},
        {3, 120, 3, true},
        {2, 4000, 1, false}, // fits on one line
    };
    for (const auto &c : cases) {
        ElidingLabel label(kLong);
        label.setMaximumLines(c.maximumLines);
        label.resize(c.width, label.heightForWidth(c.width));
        const QStringList lines = label.visibleLines();
        if (c.expectedLines < 0) {
            EXPECT_GT(lines.size(), 3);
        } else {
            EXPECT_EQ(lines.size(), c.expectedLines) << c.maximumLines;
        }
        EXPECT_EQ(label.isElided(), c.elided) << c.maximumLines;
        EXPECT_EQ(lines.last().endsWith(u'\u2026'), c.elided) << c.maximumLines;
        const QFontMetrics fm(label.font());
        // The ellipsis counts towards the width too, so the cut line has to give up enough text to
        // make room for it.
        for (const QString &line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), c.width) << line.toStdString();
        if (!c.elided) {
            // Wrapping may leave blanks at the line ends, so both sides are simplified before the
            // check that no word was lost.
            EXPECT_EQ(lines.join(u' ').simplified(), kLong.simplified());
        }
    }
}

TEST(ElidingLabel, HeightFollowsTheLinesShown)
{
    ElidingLabel label(kLong);
    label.setMaximumLines(2);
    // A single letter gives the height of one line in the current font, so no pixel value has to
    // be written down.
    const int one = ElidingLabel(u"x"_s).heightForWidth(100);
    EXPECT_EQ(label.heightForWidth(4000), one);
    EXPECT_GT(label.heightForWidth(120), one);
    EXPECT_EQ(label.heightForWidth(120), label.heightForWidth(60)) << "never taller than two lines";
    label.setMaximumLines(0);
    // Without a limit the narrower label must be taller again, which shows that the equal heights
    // above came from the limit.
    EXPECT_GT(label.heightForWidth(60), label.heightForWidth(120));
}

TEST(ElidingLabel, KeepsLineBreaksAndBreaksWordsTooLongForALine)
{
    ElidingLabel label(u"first\nsecond"_s);
    label.resize(400, label.heightForWidth(400));
    EXPECT_EQ(label.visibleLines(), (QStringList{u"first"_s, u"second"_s}));

    ElidingLabel word(u"Supercalifragilisticexpialidocious"_s);
    word.resize(40, word.heightForWidth(40));
    EXPECT_GT(word.visibleLines().size(), 2);
    // Joined without a separator, the pieces must give back the word: breaking inside it neither
    // drops a letter nor adds a hyphen.
    EXPECT_EQ(word.visibleLines().join(QString()), word.text());
}

TEST(ElidingLabel, RelayoutsWhenTheTextChanges)
{
    ElidingLabel label(u"short"_s);
    label.setMaximumLines(1);
    label.resize(80, label.heightForWidth(80));
    EXPECT_FALSE(label.isElided());
    // The size is unchanged and no resize event follows, so setText itself has to discard the old
    // lines.
    label.setText(kLong);
    EXPECT_TRUE(label.isElided());
    EXPECT_EQ(label.accessibleName(), kLong) << "screen readers get the whole text";
}

// A row lays a label out at its size hint; the text must not wrap there.
TEST(ElidingLabel, StaysOnOneLineAtItsOwnHintedWidth)
{
    for (const QString &text : {u"Browser/search task"_s, u"Browser, Web search, Accessibility"_s,
                                u"Not required"_s, u"Two lines\nat most"_s, u"W"_s}) {
        for (const auto style : {TextStyle::caption, TextStyle::caption2, TextStyle::headline}) {
            ElidingLabel label(text);
            label.setTextStyle(style);
            // A hint even slightly narrower than the layout needs would wrap the text. The slash,
            // commas and spaces in these samples are places where that could happen.
            label.resize(label.sizeHint());
            // Only the breaks written in the text may add lines, so "Two lines\nat most" gives two
            // and the others one.
            EXPECT_EQ(label.visibleLines().size(), text.count(u'\n') + 1) << text.toStdString();
            EXPECT_EQ(label.visibleLines().join(u'\n'), text) << text.toStdString();
        }
    }
}

} // namespace
