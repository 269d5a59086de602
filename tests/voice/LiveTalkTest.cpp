/*
 * Checks the data behind Live Talk: the turn-taking settings and their store, the voice states'
 * texts, the conversation turns and the system prompt made from them. Settings are brought into
 * range both when saved and when loaded, and the store tests look at the raw JSON as well as the
 * loaded value. The prompt tests compare the whole text, so a change of wording in the builder
 * needs the same change here.
 */
#include "models/ConversationTurn.h"
#include "models/VoiceTurnState.h"
#include "services/VoicePromptBuilder.h"
#include "services/VoiceTurnSettingsStore.h"
#include "support/MemoryDefaults.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// Takes the values in the order silence, final transcript, words, listening, restart, rate, and
// stores them unclamped, so that out-of-range inputs can be built too.
VoiceTurnSettings settings(double silence, double final, int words, double listening, double restart, double rate)
{
    VoiceTurnSettings s;
    s.silenceDelay = silence;
    s.finalTranscriptDelay = final;
    s.minimumWordCount = words;
    s.maximumListeningDuration = listening;
    s.restartListeningDelay = restart;
    s.macSpeechRate = rate;
    return s;
}

TEST(LiveTalkSettings, DefaultsAndClamping)
{
    EXPECT_EQ(VoiceTurnSettings{}, settings(1.15, 0.55, 2, 22, 0.28, 188));
    // The first two rows push every field past one of its bounds. A silence delay of 0.1 rises to
    // 0.6 and one of 5 falls to 2.6; a word count of 0 becomes 1 and one of 9 becomes 5.
    const struct {
        VoiceTurnSettings in, out;
    } cases[] = {
        {settings(0.1, 3, 0, 60, 0.05, 300), settings(0.6, 1.4, 1, 45, 0.1, 230)},
        {settings(5, 0.1, 9, 1, 2, 100), settings(2.6, 0.25, 5, 8, 1.2, 145)},
        {settings(0.6, 1.4, -7, 45, 0.1, 230), settings(0.6, 1.4, 1, 45, 0.1, 230)}, // bounds stay
        {settings(2.6, 0.25, 5, 8, 1.2, 145), settings(2.6, 0.25, 5, 8, 1.2, 145)},
        {settings(1.0, 0.5, 3, 30, 0.5, 200), settings(1.0, 0.5, 3, 30, 0.5, 200)}, // inside stays
        {settings(NAN, NAN, 2, NAN, NAN, NAN), settings(0.6, 0.25, 2, 8, 0.1, 145)}, // NaN is not above the bound
    };
    // NaN has to end on the lower bound, 0.6 for the silence delay; one left in place would equal
    // no expected value.
    for (const auto &c : cases)
        EXPECT_EQ(c.in.normalized(), c.out);
}

class LiveTalkStore : public testing::Test {
protected:
    // Declared before the store, which is built on it: members are initialised in this order and
    // destroyed in reverse.
    test::MemoryDefaults defaults;
    VoiceTurnSettingsStore store{defaults, u"tavro-agent-voice-turn-settings"_s};

    // Writes raw bytes under the store's own key, going round save(), so load() can be given text
    // that save() would not write.
    void plant(const char *json) { defaults.setData(u"tavro-agent-voice-turn-settings"_s, QByteArray(json)); }
};

TEST_F(LiveTalkStore, SavesTheNormalizedFormAndLoadsItBack)
{
    VoiceTurnSettings value;
    value.silenceDelay = 5;
    value.minimumWordCount = 4;
    store.save(value);
    EXPECT_EQ(value.silenceDelay, 5); // the caller's value is unchanged
    // Read from the defaults directly, so that a clamp made only in load() could not hide an
    // unclamped value on disk.
    const QJsonObject object =
        json::parseObject(defaults.data(u"tavro-agent-voice-turn-settings"_s).value).value();
    // All six fields are written, also the four left at their defaults.
    EXPECT_EQ(object.size(), 6);
    EXPECT_EQ(object.value(u"silenceDelay"_s).toDouble(), 2.6);
    EXPECT_EQ(object.value(u"minimumWordCount"_s).toInteger(), 4);
    const VoiceTurnSettings loaded = store.load();
    EXPECT_EQ(loaded.silenceDelay, 2.6);
    EXPECT_EQ(loaded.minimumWordCount, 4);
    EXPECT_EQ(loaded.macSpeechRate, 188);
}

TEST_F(LiveTalkStore, UnreadableValuesGiveAllDefaults)
{
    // Nothing has been saved yet: a missing entry gives the defaults too.
    EXPECT_EQ(store.load(), VoiceTurnSettings{});
    // One bad field discards the whole entry. The readable silence delay of 1 in the second text
    // must not survive, as the default is 1.15.
    const char *unreadable[] = {
        "{",
        // no macSpeechRate
        R"({"silenceDelay":1,"finalTranscriptDelay":1,"minimumWordCount":3,"maximumListeningDuration":30,
            "restartListeningDelay":0.5})",
        // a word count that is not an integer
        R"({"silenceDelay":1,"finalTranscriptDelay":1,"minimumWordCount":2.5,"maximumListeningDuration":30,
            "restartListeningDelay":0.5,"macSpeechRate":200})",
        // a number given as text
        R"({"silenceDelay":"1","finalTranscriptDelay":1,"minimumWordCount":2,"maximumListeningDuration":30,
            "restartListeningDelay":0.5,"macSpeechRate":200})",
        R"({"silenceDelay":true,"finalTranscriptDelay":1,"minimumWordCount":2,"maximumListeningDuration":30,
            "restartListeningDelay":0.5,"macSpeechRate":200})",
    };
    for (const char *text : unreadable) {
        plant(text);
        EXPECT_EQ(store.load(), VoiceTurnSettings{}) << text;
    }
}

TEST_F(LiveTalkStore, StoredValuesOutOfRangeAreBroughtIntoRange)
{
    // Numbers of the right type but out of range are clamped field by field, and do not make the
    // entry unreadable.
    plant(R"({"silenceDelay":0.1,"finalTranscriptDelay":3,"minimumWordCount":0,"maximumListeningDuration":60,
              "restartListeningDelay":0.05,"macSpeechRate":300})");
    EXPECT_EQ(store.load(), settings(0.6, 1.4, 1, 45, 0.1, 230));
    // The count is more than a 32-bit int can hold but is still an integer, so it gives the upper
    // bound 5 and not the default 2.
    plant(R"({"silenceDelay":1,"finalTranscriptDelay":1,"minimumWordCount":99999999999,"maximumListeningDuration":30,
              "restartListeningDelay":0.5,"macSpeechRate":200})");
    EXPECT_EQ(store.load().minimumWordCount, 5);
}

TEST(VoiceTurnStates, LabelsAndExactMatching)
{
    // The order must be that of allCases(), since the loop pairs state and label by index.
    const QStringList labels{u"Voice ready"_s, u"Listening"_s, u"Preparing reply"_s, u"Speaking"_s,
                             u"Interrupted"_s, u"Paused"_s,    u"Stopped"_s,         u"Voice failed"_s};
    const auto cases = allCases<VoiceTurnState>();
    // Ends the test on a length mismatch, before the loop could index past the labels.
    ASSERT_EQ(qsizetype(cases.size()), labels.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(toText(cases[i]), labels[qsizetype(i)]);
        EXPECT_EQ(enumFromText<VoiceTurnState>(labels[qsizetype(i)]), cases[i]);
    }
    // The text of a state need not be its enumerator's name: idle reads "Voice ready", so "Idle"
    // finds nothing. Matching also minds upper and lower case.
    EXPECT_EQ(enumFromText<VoiceTurnState>(u"Voice ready"), VoiceTurnState::idle);
    EXPECT_EQ(enumFromText<VoiceTurnState>(u"Idle"), std::nullopt);
    EXPECT_EQ(enumFromText<VoiceTurnState>(u"listening"), std::nullopt);
}

// A fixed time in UTC keeps the turns independent of the clock and the local time zone.
const QDateTime when = QDateTime(QDate(2026, 2, 1), QTime(10, 0), Qt::UTC);

TEST(ConversationTurns, MadeOnlyFromNonBlankTextAndCappedAtSixteen)
{
    EXPECT_EQ(ConversationTurn::make(ConversationTurn::Role::user, u" \n\t", when), std::nullopt);
    // The text is trimmed at both ends, and the last argument marks the turn as interrupted.
    const auto turn = ConversationTurn::make(ConversationTurn::Role::assistant, u"  Hello there\n", when, true);
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->text, u"Hello there"_s);
    EXPECT_TRUE(turn->wasInterrupted);
    EXPECT_FALSE(turn->id.isNull());
    // Same role, text and time, yet a new id: it is not derived from the content.
    EXPECT_NE(turn->id, ConversationTurn::make(ConversationTurn::Role::assistant, u"Hello there", when)->id);
    EXPECT_EQ(toText(ConversationTurn::Role::assistant), u"assistant"_s);

    QList<ConversationTurn> turns;
    // Twenty turns against a cap of sixteen: 1 to 4 are dropped from the front, leaving 5 to 20.
    for (int i = 1; i <= 20; ++i)
        appendKeepingLatest(turns, *ConversationTurn::make(ConversationTurn::Role::user, QString::number(i), when));
    ASSERT_EQ(turns.size(), 16);
    EXPECT_EQ(turns.front().text, u"5"_s);
    EXPECT_EQ(turns.back().text, u"20"_s);
}

// The fixed start of every prompt expected below. It ends in a newline, so the turns, or the line
// that stands in for them, follow directly.
const QString preamble =
    u"You are Tavro Agent in Live Talk mode, a natural voice assistant for the Linux desktop.\n\nVoice rules:\n"
    "- Answer immediately and conversationally.\n- Keep most replies to one to three short sentences.\n"
    "- Use warm, simple language. Avoid robotic paragraphs.\n"
    "- Do not use markdown, headings, tables, bullet lists, code blocks, or raw URLs in spoken replies.\n"
    "- Ask at most one useful follow-up question.\n"
    "- If the user gives a short follow-up like \"both\", \"that one\", or \"continue\", use the temporary Live "
    "Talk context below.\n"
    "- For posting, sending, buying, deleting, account changes, private data sharing, or irreversible actions, ask "
    "for clear confirmation before acting.\n"
    "- If an action needs the user to click or grant permission, say that plainly.\n\n"
    "Temporary Live Talk context only. Do not store this as memory:\n"_s;

TEST(LiveTalkPrompt, WithoutTurns)
{
    EXPECT_EQ(VoicePromptBuilder::systemPrompt(QString(), {}),
              preamble + u"No prior Live Talk turns in this session.\n"_s);
    // The memories go in unchanged after the context; the blank line before them comes from their
    // own leading newlines.
    const QString memories = u"\n\nUser-approved local memories:\n- likes tea"_s;
    EXPECT_EQ(VoicePromptBuilder::systemPrompt(memories, {}),
              preamble + u"No prior Live Talk turns in this session.\n"_s + memories);
}

TEST(LiveTalkPrompt, ShowsTheLatestEightTurnsOldestFirst)
{
    QList<ConversationTurn> turns;
    // Odd numbers are the user's and even ones the assistant's. Of eleven turns the last eight, 4
    // to 11, remain, and interrupting 5 and 6 shows the mark once for each role.
    for (int i = 1; i <= 11; ++i) {
        const auto role = i % 2 ? ConversationTurn::Role::user : ConversationTurn::Role::assistant;
        turns.append(*ConversationTurn::make(role, u"turn %1"_s.arg(i), when, i == 5 || i == 6));
    }
    // The assistant appears as "Tavro" here, not as the "assistant" that toText() gives, and each
    // turn ends in a newline, the last one too.
    const QString expected = preamble +
                             u"Tavro: turn 4\nUser (interrupted): turn 5\nTavro (interrupted): turn 6\nUser: turn 7\n"
                             "Tavro: turn 8\nUser: turn 9\nTavro: turn 10\nUser: turn 11\n"_s;
    EXPECT_EQ(VoicePromptBuilder::systemPrompt(QString(), turns), expected);
}

} // namespace
