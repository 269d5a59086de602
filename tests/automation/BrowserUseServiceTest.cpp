/*
 * Checks the parts of browser use that need no running browser: building a search address, sorting
 * texts into kinds, cleaning titles and turning elements into a numbered result list. The list
 * reader brings the others together, since each kept element gets a cleaned title and a kind.
 * Elements are handed in directly, so the order and the ids in a test's list are all the reader
 * has to go on.
 */
#include "services/BrowserUseService.h"

#include "support/FakeWorkspace.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tavro {
namespace {

using Kind = BrowserResultCandidate::Kind;

// The service is built without a computer-control service, as reading a given list does not need
// one.
class BrowserUseServiceTest : public ::testing::Test {
protected:
    test::FakeWorkspace workspace;
    AutomationService automation{workspace};
    BrowserUseService service{automation};
};

// The defaults describe a pressable link, so a test names only what differs. The title comes
// before the role here, the other way round from BrowserElement, which is why the arguments are
// reordered below.
BrowserElement element(int id, QString title, QString role = u"Link"_s, bool canPress = true, QString value = {})
{
    return BrowserElement{id, std::move(role), std::move(title), std::move(value), canPress};
}

TEST_F(BrowserUseServiceTest, SearchAddressEncodesTheWholeQuery)
{
    // The queries hold characters that have a meaning of their own in an address. Left as it is,
    // the & in "cats & dogs" would end the value after "cats " and start a second item, and #
    // would cut off the rest as a fragment.
    struct Case {
        QString query;
        QByteArray encoded;
    } cases[] = {
        {u"cats & dogs"_s, "https://www.google.com/search?q=cats%20%26%20dogs"},
        {u"a=b+c?d/e#f"_s, "https://www.google.com/search?q=a%3Db%2Bc%3Fd%2Fe%23f"},
        {u"café ünïcode"_s, "https://www.google.com/search?q=caf%C3%A9%20%C3%BCn%C3%AFcode"},
        {u""_s, "https://www.google.com/search?q="},
    };
    for (const Case &c : cases) {
        const QUrl url = service.searchURL(c.query);
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.toEncoded(), c.encoded) << c.query.toStdString();
        // Decoding has to give back the exact query, and the single item below shows that nothing
        // in it was taken for a separator.
        EXPECT_EQ(QUrlQuery(url).queryItemValue(u"q"_s, QUrl::FullyDecoded), c.query);
        EXPECT_EQ(QUrlQuery(url).queryItems().size(), 1);
    }
}

TEST_F(BrowserUseServiceTest, ClassifiesFirstMatchWins)
{
    // Some texts could fit several kinds, so the order of the tests decides. "YouTube file" has to
    // come out as a document and not as media, and "Watch the search video" as media.
    struct Case {
        QString text;
        Kind kind;
    } cases[] = {
        {u"Annual report.PDF"_s, Kind::document},
        {u"Watch the search video"_s, Kind::media},
        {u"YouTube file"_s, Kind::document},
        {u"Next page"_s, Kind::pageControl},
        {u"Results for cheap trains"_s, Kind::pageControl},
        {u"https://example.org"_s, Kind::website},
        {u"Example Domain"_s, Kind::searchResult},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BrowserUseService::classify(c.text), c.kind) << c.text.toStdString();
}

TEST_F(BrowserUseServiceTest, CleansTitles)
{
    // Ninety characters is the longest title left whole. Ninety-five are cut to 87 plus three
    // dots, which makes 90 again.
    const QString ninety(90, u'x');
    const QString ninetyFive = QString(95, u'y');
    // Each run of line breaks becomes one space, whether it is a pair like \r\n, an empty line or
    // a Unicode separator. The literal is split after \x0b because the f that follows is a hex
    // digit and would be read as part of the escape.
    struct Case {
        QString text;
        QString title;
    } cases[] = {
        {u"First line\n\nSecond line"_s, u"First line Second line"_s},
        {u"a\r\nb\u2028c\u2029d\u0085e\x0b" u"f\x0cg"_s, u"a b c d e f g"_s},
        {u"\n  padded  \n"_s, u"padded"_s},
        {ninety, ninety},
        {ninetyFive, QString(87, u'y') + u"..."_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BrowserUseService::cleanedTitle(c.text), c.title) << c.text.toStdString();
    EXPECT_EQ(BrowserUseService::cleanedTitle(ninetyFive).size(), 90);
}

TEST_F(BrowserUseServiceTest, ReadsResultsFromElements)
{
    const QList<BrowserElement> elements{
        element(1, u"OK"_s, u"Button"_s),                                     // too short
        element(2, u""_s, u"Button"_s),                                       // role as text
        element(3, u"Results for cheap trains"_s, u"StaticText"_s, false),    // not pressable, "result"
        element(4, u"Just a label"_s, u"StaticText"_s, false),                // not pressable, skipped
        element(5, u"Apple"_s, u"Link"_s, false),                             // link role
        element(6, u"APPLE"_s),                                               // same title
        element(7, u""_s, u"TextField"_s, true, u"  www.example.com  "_s),   // value, trimmed
        element(8, u"   "_s, u"Cell"_s, false),                               // one space is the text
    };
    const QList<BrowserResultCandidate> results = service.readResultCandidates(elements);
    // Result numbers run on without gaps while the element numbers 2, 3, 5 and 7 keep theirs. Of
    // the two Apple elements the earlier one stays, even though only the later one can be pressed.
    const QList<BrowserResultCandidate> expected{
        {1, 2, u"Button"_s, Kind::searchResult, true},
        {2, 3, u"Results for cheap trains"_s, Kind::pageControl, false},
        {3, 5, u"Apple"_s, Kind::searchResult, false},
        {4, 7, u"www.example.com"_s, Kind::website, true},
    };
    EXPECT_EQ(results, expected);
    EXPECT_EQ(results[3].summary(), u"#4 Website: www.example.com"_s);
    EXPECT_TRUE(service.readResultCandidates(QList<BrowserElement>{}).isEmpty());
}

TEST_F(BrowserUseServiceTest, StopsAtTenResults)
{
    QList<BrowserElement> elements;
    // The ids start at 101 so that a mix-up with the result numbers 1 to 10 would show.
    for (int i = 1; i <= 40; ++i)
        elements.append(element(100 + i, u"Result number "_s + QString::number(i)));
    const auto results = service.readResultCandidates(elements);
    ASSERT_EQ(results.size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(results[i].id, i + 1);
        EXPECT_EQ(results[i].elementID, 101 + i);
    }
}

TEST_F(BrowserUseServiceTest, AcceptsAnySnapshotRecord)
{
    // A type local to this test, unrelated to BrowserElement and with one field more. The reader
    // therefore has to go by the member names, and renaming one of those it uses would break such
    // callers.
    struct Snapshot {
        int id;
        QString role;
        QString title;
        QString value;
        QString frameDescription;
        bool canPress;
    };
    const QList<Snapshot> snapshots{{4, u"Link"_s, u"Example Domain"_s, {}, u"unknown frame"_s, true}};
    const auto results = service.readResultCandidates(snapshots);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].summary(), u"#1 Search result: Example Domain"_s);
}

TEST(BrowserResultKindTest, TextsRoundTrip)
{
    EXPECT_EQ(toText(Kind::pageControl), u"Page control"_s);
    EXPECT_EQ(enumFromText<Kind>(u"Website"), Kind::website);
    // The lookup is exact about case, and an unknown text gives no value instead of a default
    // kind.
    EXPECT_FALSE(enumFromText<Kind>(u"website").has_value());
}

} // namespace
} // namespace tavro
