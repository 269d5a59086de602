/*
 * Checks the archive of chat messages: how it is stored under a defaults key, how append() keeps
 * it at 600 entries, and how search() turns a query into hits. A query is split into folded terms,
 * an entry matches when one term occurs in its text or attachment names on character boundaries,
 * and each hit carries a snippet of the text. Searching works on the list it is given, not on the
 * stored one. A character here is what a reader sees as one, which may be several code units.
 */
#include "core/TextUtils.h"
#include "platform/DefaultsRecords.h"
#include "services/SessionArchiveStore.h"

#include "support/MemoryDefaults.h"
#include "support/SeededRandom.h"
#include "support/StoredLists.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using Role = ChatMessage::Role;
const QString key = SessionArchiveStore::kDefaultsKey;
const QDateTime archivedAt(QDate(2026, 2, 3), QTime(4, 5, 6, 500), Qt::UTC);

SessionArchiveEntry entry(QString text, QStringList names = {}, Role role = Role::user)
{
    return SessionArchiveEntry::make(role, std::move(text), std::move(names), archivedAt);
}

// A character may be several code units, such as a letter with a combining mark, which QString's
// own fill constructor cannot repeat.
QString repeated(QStringView character, qsizetype count)
{
    QString out;
    for (qsizetype i = 0; i < count; ++i)
        out += character;
    return out;
}

// The letter z is in none of the words searched for next to it, so the padding adds no match.
QString filler(qsizetype count) { return QString(count, u'z'); }

QString snippet(const QString &query, const SessionArchiveEntry &e)
{
    const auto hits = SessionArchiveStore::search(query, {e});
    return hits.isEmpty() ? u"<no hit>"_s : hits[0].snippet;
}

TEST(SessionArchive, StoredFormRoundTrips)
{
    test::MemoryDefaults defaults;
    SessionArchiveStore store(defaults, key, SessionArchiveStore::kMaxEntries);
    const QList<SessionArchiveEntry> list{entry(u"line one\nline two"_s, {u"a.pdf"_s, u"b.png"_s}, Role::assistant),
                                          entry(u"hi"_s, {}, Role::system)};
    store.save(list);
    EXPECT_EQ(store.load(), list);
    // Texts come back exactly, also one that starts with U+FEFF.
    const QList<SessionArchiveEntry> marked{entry(u"\uFEFFhello"_s, {u"\uFEFFa.pdf"_s}), entry(u"a\uFEFF"_s)};
    store.save(marked);
    EXPECT_EQ(store.load(), marked);
    store.save(list);
    const QJsonObject first = json::parseArray(defaults.data(key).value).value()[0].toObject();
    EXPECT_EQ(first.value(u"role"_s).toString(), u"assistant"_s);
    EXPECT_EQ(first.value(u"attachmentNames"_s).toArray().size(), 2);
    // A missing key would read as undefined, which is not equal to an empty array, so this demands
    // that the key is written.
    EXPECT_EQ(json::parseArray(defaults.data(key).value).value()[1].toObject().value(u"attachmentNames"_s),
              QJsonArray());

    const QByteArray unreadable[] = {
        R"([{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","createdAt":1,"role":"User","text":"x","attachmentNames":[]}])",
        R"([{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","createdAt":1,"role":"user","text":"x"}])",
        "garbage",
    };
    for (const QByteArray &value : unreadable) {
        defaults.setData(key, value);
        EXPECT_TRUE(store.load().isEmpty()) << value.toStdString();
        EXPECT_EQ(test::newestKeptAside(defaults, key), DefaultsValue(value));
    }
}

TEST(SessionArchive, AppendPutsTheEntryFirstAndKeeps600)
{
    test::MemoryDefaults defaults;
    SessionArchiveStore store(defaults, key, SessionArchiveStore::kMaxEntries);
    const SessionArchiveEntry first = entry(u"first"_s);
    const auto one = store.append(first, {});
    EXPECT_EQ(one, QList<SessionArchiveEntry>{first});
    EXPECT_EQ(store.load(), one);

    QList<SessionArchiveEntry> full;
    for (int i = 0; i < 600; ++i)
        full.append(entry(QString::number(i)));
    const SessionArchiveEntry newest = entry(u"newest"_s);
    // append() works from the list passed in, not from the stored one: full was not saved before,
    // and yet the newest entry goes in front of it. The result is both returned and stored, and
    // the 601st entry, "599", drops out.
    const auto kept = store.append(newest, full);
    ASSERT_EQ(kept.size(), 600);
    EXPECT_EQ(kept[0], newest);
    EXPECT_EQ(kept[1].text, u"0"_s);
    EXPECT_EQ(kept[599].text, u"598"_s);
    EXPECT_EQ(store.load(), kept);

    // The same identity again is added again.
    EXPECT_EQ(store.append(newest, kept).mid(0, 2), (QList<SessionArchiveEntry>{newest, newest}));
}

TEST(SessionArchive, QueryTerms)
{
    struct Case {
        QString query;
        QStringList terms;
    };
    // Splitting happens at spaces and punctuation, also outside ASCII, while symbols such as + and
    // $ stay in a term. Parts of one character are dropped: "don't" gives only "don", and "a/b"
    // gives nothing. Repeated terms stay.
    const Case cases[] = {
        {u"a b c"_s, {}},
        {u" \t.,;!? -- ()"_s, {}},
        {u"a - Word"_s, {u"word"_s}},
        {u"foo_bar don't"_s, {u"foo"_s, u"bar"_s, u"don"_s}},
        {u"me@home.org #tag a/b"_s, {u"me"_s, u"home"_s, u"org"_s, u"tag"_s}},
        {u"c++ $100 x2 2"_s, {u"c++"_s, u"$100"_s, u"x2"_s}},
        {u"«Zitat» — fin…"_s, {u"zitat"_s, u"fin"_s}},
        {u"go go"_s, {u"go"_s, u"go"_s}},
        // one user-perceived character, however many code points, is too short
        {u"e\u0301 \U0001F44D\U0001F3FD ok"_s, {u"ok"_s}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SessionArchiveStore::searchTerms(c.query), c.terms) << c.query.toStdString();
    // The query is the very text of the entry, but it leaves no term, and no term means no hit.
    EXPECT_TRUE(SessionArchiveStore::search(u"a b"_s, {entry(u"a b"_s)}).isEmpty());
}

TEST(SessionArchive, MatchingIgnoresCaseAndSpelling)
{
    const QList<SessionArchiveEntry> list{
        entry(u"Meeting at the Café"_s),
        entry(u"nothing here"_s),
        entry(u"see attached"_s, {u"Quarterly_Report.PDF"_s}),
        entry(u"visit the CAFE\u0301 later"_s),
        entry(u"STRASSE and Straße"_s),
    };
    const auto texts = [&](const QString &query) {
        QStringList out;
        for (const auto &hit : SessionArchiveStore::search(query, list))
            out.append(hit.entry.text);
        return out;
    };
    EXPECT_EQ(texts(u"café"_s), (QStringList{list[0].text, list[3].text}));
    EXPECT_EQ(texts(u"CAFE\u0301"_s), texts(u"café"_s));
    EXPECT_EQ(texts(u"MEETING"_s), texts(u"meeting"_s));
    EXPECT_EQ(texts(u"report"_s), QStringList{list[2].text});
    EXPECT_EQ(texts(u"quarterly_report"_s), QStringList{list[2].text});
    EXPECT_EQ(texts(u"straße"_s), QStringList{list[4].text});
    // One matching term is enough; "zzz" occurs in no entry.
    EXPECT_EQ(texts(u"zzz nothing"_s), QStringList{list[1].text});
    // Characters whose folded form is plain ASCII, and one whose folded form is longer.
    EXPECT_EQ(SessionArchiveStore::search(u"kelvin"_s, {entry(u"the \u212Aelvin scale"_s)}).size(), 1);
    // U+1FEF normalizes to the plain backtick. The backtick also has to stay inside the term, as x
    // and y alone would be too short to search for.
    EXPECT_EQ(SessionArchiveStore::search(u"x`y"_s, {entry(u"x\u1FEFy"_s)}).size(), 1);
    EXPECT_EQ(SessionArchiveStore::search(u"\u0130zm\u0130r"_s, {entry(u"Trip to \u0130ZM\u0130R"_s)}).size(), 1);
    EXPECT_EQ(SessionArchiveStore::search(u"caf\u00C9 zm\u0130r"_s, {entry(u"\u0130ZM\u0130R"_s)}).size(), 1);
    EXPECT_TRUE(SessionArchiveStore::search(u"izmir"_s, {entry(u"\u0130ZM\u0130R"_s)}).isEmpty())
        << "İ lower-cases to i with a combining dot, whatever the locale";
    // A found term must end on a character boundary: "aq" is not in "aq́".
    EXPECT_TRUE(SessionArchiveStore::search(u"aq"_s, {entry(u"baq\u0301x"_s)}).isEmpty());
    // No single code point exists for q with an acute, so the mark stays separate after
    // normalization and the term has to include it.
    EXPECT_EQ(SessionArchiveStore::search(u"aq\u0301"_s, {entry(u"baq\u0301x"_s)}).size(), 1);
    // Nor begin inside an emoji, also after Thai text.
    EXPECT_TRUE(SessionArchiveStore::search(u"\U0001F3FDab"_s, {entry(u"\u0E01\U0001F44D\U0001F3FDab"_s)}).isEmpty());
    // A final sigma matches across letter case ("ΟΔΟΣ" lower-cases to "οδος").
    const QString upper = u"\u039F\u0394\u039F\u03A3"_s;
    const QString lower = u"\u03BF\u03B4\u03BF\u03C2"_s;
    const QList<SessionArchiveEntry> greek{entry(u"\u0397 "_s + upper + u" \u03B5\u03B4\u03CE"_s), entry(lower + u"."_s),
                                           entry(u"\u03BF\u03B4\u03BF\u03C3"_s)};
    for (const QString &query : {upper, lower}) {
        const auto hits = SessionArchiveStore::search(query, greek);
        // Both queries end in the final sigma U+03C2 once folded. The third entry ends in U+03C3,
        // which stays a different letter, so only two are found.
        ASSERT_EQ(hits.size(), 2) << query.toStdString();
        EXPECT_EQ(hits[0].entry, greek[0]);
        EXPECT_EQ(hits[1].entry, greek[1]);
    }
}

// The matching rule written plainly: fold the whole text at once and look for the term
// on character boundaries. The search's shortcuts must find the same entries.
bool referenceMatch(const SessionArchiveEntry &e, const QStringList &terms)
{
    const QString folded =
        text::lowered(e.text + u' ' + e.attachmentNames.join(u' ')).normalized(QString::NormalizationForm_C);
    // Positions in code units where a character starts, plus the end. For "aq" with an acute on
    // the q they are 0, 1 and 3, so the term "aq", ending at 2, is refused.
    QList<qsizetype> bounds{0};
    for (const QString &c : text::graphemes(folded))
        bounds.append(bounds.last() + c.size());
    for (const QString &term : terms) {
        for (qsizetype at = folded.indexOf(term); at >= 0; at = folded.indexOf(term, at + 1)) {
            if (bounds.contains(at) && bounds.contains(at + term.size()))
                return true;
        }
    }
    return false;
}

TEST(SessionArchive, ShortcutsFindWhatThePlainRuleFinds)
{
    const QStringList alphabet{u"a"_s,      u"B"_s,      u"k"_s,      u"\u212A"_s, u"i"_s,      u"I"_s,
                               u"\u0130"_s, u"\u0307"_s, u"e"_s,      u"\u00E9"_s, u"\u00C9"_s, u"\u0301"_s,
                               u"q"_s,      u"\u00DF"_s, u"\u03A3"_s, u"\u03C3"_s, u" "_s,      u"\n"_s,
                               u"`"_s,      u"\u1FEF"_s, u"-"_s,      u"\U0001F44D"_s, u"\U0001F3FD"_s, u"\u00C5"_s,
                               u"A\u030A"_s, u"\u212B"_s};
    // A fixed seed gives the same cases on each run; a draw added or taken out shifts those after
    // it.
    test::SeededRandom random(7);
    const auto next = [&random](quint32 bound) { return random.below(bound); };
    const auto randomText = [&](int length) {
        QString out;
        for (int i = 0; i < length; ++i)
            out += alphabet[int(next(quint32(alphabet.size())))];
        return out;
    };
    QList<SessionArchiveEntry> list;
    for (int i = 0; i < 40; ++i)
        list.append(entry(randomText(int(next(60))), next(3) == 0 ? QStringList{randomText(5)} : QStringList{}));

    // Entries carry the folded form made when they were made or loaded. The same entries
    // without it, loaded back, and changed after they were made (the form made for the
    // old text must not answer for the new one) must all find what the plain rule finds.
    QList<SessionArchiveEntry> bare = list;
    for (SessionArchiveEntry &e : bare)
        e.searchCache.reset();
    test::MemoryDefaults defaults;
    SessionArchiveStore store(defaults, key, SessionArchiveStore::kMaxEntries);
    store.save(list);
    const QList<SessionArchiveEntry> loaded = store.load();
    ASSERT_EQ(loaded, list);
    QList<SessionArchiveEntry> changed = list;
    for (SessionArchiveEntry &e : changed) {
        if (next(2) == 0)
            e.text = randomText(int(next(60)));
        else
            e.attachmentNames.append(randomText(4));
    }
    // The lists are held by reference because the count of hits below recognizes list by its
    // address.
    const struct {
        const char *what;
        const QList<SessionArchiveEntry> &entries;
    } forms[] = {{"as made", list}, {"without the folded form", bare}, {"loaded", loaded}, {"changed", changed}};

    int roundsWithHits = 0;
    for (int round = 0; round < 400; ++round) {
        const QString query = randomText(2 + int(next(4)));
        const QStringList terms = SessionArchiveStore::searchTerms(query);
        for (const auto &form : forms) {
            QList<SessionArchiveEntry> expected;
            for (const SessionArchiveEntry &e : form.entries)
                if (expected.size() < SessionArchiveStore::kMaxHits && referenceMatch(e, terms))
                    expected.append(e);
            QList<SessionArchiveEntry> found;
            for (const SessionSearchResult &hit : SessionArchiveStore::search(query, form.entries))
                found.append(hit.entry);
            ASSERT_EQ(found, expected) << form.what << ": " << query.toStdString();
            if (&form.entries == &list)
                roundsWithHits += expected.isEmpty() ? 0 : 1;
        }
    }
    // The cases must really reach the matching.
    EXPECT_GT(roundsWithHits, 40);
}

TEST(SessionArchive, SnippetIsTheWholeTextUpTo180Characters)
{
    // Seven characters and 173 more make exactly 180, the longest text shown whole.
    const QString exact = u"needle "_s + filler(173);
    EXPECT_EQ(snippet(u"needle"_s, entry(exact)), exact);

    // Line feeds become spaces; a character with a combining mark or an emoji counts once.
    const QString wide = u"needle\n"_s + repeated(u"e\u0301", 100) + repeated(u"\U0001F44D\U0001F3FD", 73);
    // Again 180 characters, 7 + 100 + 73, but 499 code units, so a limit counted in units would
    // cut it.
    QString flat = wide;
    flat.replace(u'\n', u' ');
    EXPECT_EQ(snippet(u"needle"_s, entry(wide)), flat);

    const QString longer = u"needle "_s + filler(174);
    // At 181 characters a window applies instead: up to 60 characters before the term, the term,
    // and up to 120 after it. Here nothing precedes, and the space and 119 letters follow.
    EXPECT_EQ(snippet(u"needle"_s, entry(longer)), u"needle "_s + filler(119));
}

TEST(SessionArchive, SnippetWindowAroundTheFirstTermInQueryOrder)
{
    // The query's first term occurs late, its second early: the window follows the first.
    const QString text = u"early "_s + filler(200) + u" LATE "_s + filler(200);
    // The space before LATE is one of the 60 and the space behind it one of the 120, which leaves
    // 59 and 119 letters.
    EXPECT_EQ(snippet(u"late early"_s, entry(text)), filler(59) + u" LATE "_s + filler(119));
    // A term that does not occur is passed over.
    EXPECT_EQ(snippet(u"absent late"_s, entry(text)), filler(59) + u" LATE "_s + filler(119));

    // Near the start the window starts at the text's start; near the end it ends there.
    const QString nearStart = filler(10) + u"target"_s + filler(300);
    EXPECT_EQ(snippet(u"target"_s, entry(nearStart)), filler(10) + u"target"_s + filler(120));
    const QString nearEnd = filler(300) + u"target"_s + filler(30);
    // Only 30 characters follow, and the part before the term does not grow to make up for it.
    EXPECT_EQ(snippet(u"target"_s, entry(nearEnd)), filler(60) + u"target"_s + filler(30));
    // The first occurrence is the one used.
    const QString twice = filler(100) + u"target"_s + filler(100) + u"target"_s + filler(100);
    // After the first target come 100 letters, the second target with 6, and 14 more: 120 in all.
    EXPECT_EQ(snippet(u"target"_s, entry(twice)), filler(60) + u"target"_s + filler(100) + u"target"_s + filler(14));
}

TEST(SessionArchive, SnippetWindowWhereLowerCasingChangesLength)
{
    struct Case {
        QString before;
        const char *what;
    };
    const Case cases[] = {
        {repeated(u"\u0130", 100), "capital I with dot above"},
        {repeated(u"\u212A", 100), "Kelvin sign"},
        {repeated(u"\u1E9E", 100), "capital sharp s"},
        {repeated(u"E\u0301", 100), "decomposed letters"},
        {repeated(u"\U0001F1E9\U0001F1EA", 100), "flags"},
        {repeated(u"\U00010400", 100), "Deseret capitals"},
    };
    for (const Case &c : cases) {
        const QString text = c.before + u"Target"_s + filler(200);
        // The characters in before are of equal size, so leaving out 40 percent of the units keeps
        // the last 60: a flag takes 4 units, and 160 of 400 go. A place in the folded text has to
        // be mapped back: 100 dotted capitals fold to 200 units, so the term starts at 200 there
        // but at 100 in the text.
        const QString expected = c.before.sliced(c.before.size() * 40 / 100) + u"Target"_s + filler(120);
        EXPECT_EQ(snippet(u"target"_s, entry(text)), expected) << c.what;
    }
    // Emoji after Thai text count as one character each.
    const QString thai = u"\u0E01"_s + repeated(u"\U0001F44D\U0001F3FD", 100);
    EXPECT_EQ(snippet(u"target"_s, entry(thai + u"Target"_s + filler(200))),
              repeated(u"\U0001F44D\U0001F3FD", 60) + u"Target"_s + filler(120));
    // A term found right after a line feed, beginning with a mark: the line feed is a
    // character of its own, also where the snippet shows it as a space.
    const QString mark = filler(100) + u"\n\u0301word"_s + filler(200);
    // Were the line feed turned into a space first, the space and the mark would join into one
    // character and the term would start inside it.
    EXPECT_EQ(snippet(u"\u0301word"_s, entry(mark)), filler(59) + u" \u0301word"_s + filler(120));
    // The found term itself may change length.
    const QString turkish = filler(100) + u"\u0130STANBUL"_s + filler(200);
    // The term has 9 units when folded and 8 in the text, so its end must be measured in the text
    // for 120 letters to follow.
    EXPECT_EQ(snippet(u"\u0130stanbul"_s, entry(turkish)), filler(60) + u"\u0130STANBUL"_s + filler(120));
    // A precomposed query finds a decomposed text, and the window keeps the text as written.
    const QString decomposed = filler(100) + u"Cafe\u0301"_s + filler(200);
    EXPECT_EQ(snippet(u"café"_s, entry(decomposed)), filler(60) + u"Cafe\u0301"_s + filler(120));
}

TEST(SessionArchive, SnippetOfAMatchOnlyInAttachmentNames)
{
    const SessionArchiveEntry shortOne = entry(u"see\nthis"_s, {u"budget.xlsx"_s});
    EXPECT_EQ(snippet(u"budget"_s, shortOne), u"see this"_s);
    const QString text = repeated(u"é", 150) + u"\n"_s + filler(100);
    const SessionArchiveEntry longOne = entry(text, {u"budget.xlsx"_s});
    // A match in the names gives no place in the text, so the snippet is the text's start: 150 + 1
    // + 29 makes 180 characters, and the dots mark the cut.
    EXPECT_EQ(snippet(u"budget"_s, longOne), repeated(u"é", 150) + u" "_s + filler(29) + u"..."_s);
}

TEST(SessionArchive, AtMost20HitsNewestFirstEachWithANewIdentity)
{
    QList<SessionArchiveEntry> list;
    for (int i = 0; i < 30; ++i)
        list.append(entry(u"match "_s + QString::number(i)));
    // The entry without a match at index 3 moves the later ones along, so the fourth hit is
    // list[4] and the twentieth is "match 19".
    list.insert(3, entry(u"other"_s));
    const auto hits = SessionArchiveStore::search(u"match"_s, list);
    ASSERT_EQ(hits.size(), 20);
    EXPECT_EQ(hits[0].entry, list[0]);
    EXPECT_EQ(hits[3].entry, list[4]);
    EXPECT_EQ(hits[19].entry.text, u"match 19"_s);
    const auto again = SessionArchiveStore::search(u"match"_s, list);
    // A hit's identity is made anew by each search, so only its entry tells that two hits are the
    // same.
    EXPECT_NE(again[0].id, hits[0].id);
    EXPECT_EQ(again[0].entry, hits[0].entry);
    EXPECT_NE(hits[0].id, hits[1].id);
}

} // namespace
