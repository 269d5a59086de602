/*
 * Drives the whole conversation path of the app model: a typed or spoken request is trimmed, taken
 * as a command, a memory or a question, queued if a task is running, planned, sent to a chat
 * provider and shown as it streams in. The provider is a local HTTP server that plays back
 * prepared replies in the order they were queued, so these must be queued before the question is
 * asked. Model timers run on a manual clock that the tests advance, while network traffic needs
 * the real event loop, which waitFor runs. TaskProbe puts the model into states that would
 * otherwise need a running task.
 */
#include "pipeline/TaskProbe.h"

#include "core/TextUtils.h"
#include "models/StoredText.h"
#include "support/Coro.h"
#include "support/Files.h"
#include "services/VoicePromptBuilder.h"
#include "support/ModelHarness.h"
#include "support/TestCertificates.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tavro;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using test::LocalHttpServer;
using test::TaskProbe;
using Scheme = LocalHttpServer::Scheme;

namespace {

constexpr Scheme kBothSchemes[] = {Scheme::http, Scheme::https};

const char *schemeName(Scheme scheme)
{
    return scheme == Scheme::http ? "over http" : "over https";
}

// Written out in full instead of being taken from the code that builds it, so a change of wording
// there has to be made here on purpose. The comparisons are exact, and stored memories are
// expected after it, behind a blank line.
const QString kFixedPrompt =
    u"You are Tavro Agent, a voice-first Linux desktop assistant. Be concise, conversational, and safe.\nExplain "
    "your steps in simple language. Never claim to have posted, purchased, deleted, sent, or changed accounts "
    "unless the app explicitly confirmed that action happened.\nAsk for confirmation before sensitive external "
    "actions."_s;

// One streamed piece of a reply. The blank line at the end is what completes an event, so text
// without it stays pending in the reader. The broken replies below use that: they add the start of
// another event and then end the connection.
QByteArray event(const QString &content)
{
    QJsonObject delta{{u"content"_s, content}};
    QJsonObject choice{{u"index"_s, 0}, {u"delta"_s, delta}};
    return "data: " + QJsonDocument(QJsonObject{{u"choices"_s, QJsonArray{choice}}}).toJson(QJsonDocument::Compact) +
           "\n\n";
}

// The shape of an answer that is not streamed: the whole text sits under "message", where a
// streamed piece has "delta". The fallback request is answered with this.
QByteArray reply(const QString &content)
{
    QJsonObject message{{u"role"_s, u"assistant"_s}, {u"content"_s, content}};
    QJsonObject choice{{u"index"_s, 0}, {u"message"_s, message}};
    return QJsonDocument(QJsonObject{{u"choices"_s, QJsonArray{choice}}}).toJson(QJsonDocument::Compact);
}

// Puts each token in a chunk of its own, so a paced reply can be released one token at a time.
// With done set to false the closing marker is left out, and the model then treats the reply as
// broken off even though the connection ended in order.
LocalHttpServer::Reply streamOf(const QStringList &tokens, bool done = true)
{
    QList<QByteArray> chunks;
    for (const QString &t : tokens)
        chunks.append(event(t));
    if (done)
        chunks.append("data: [DONE]\n\n");
    return LocalHttpServer::chunked(200, chunks, 1, {{"Content-Type", "text/event-stream"}});
}

QJsonArray requestMessages(const LocalHttpServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object().value(u"messages"_s).toArray();
}

// A model whose provider is the local server.
struct Chat {
    test::ModelHarness h;
    AppModel *model = nullptr;

    // Passing no key starts the model without one, which is different from a keyring that fails
    // when it is read. The server sits in the harness, so its address is known before the model
    // starts.
    explicit Chat(QString mode = u"Chat only"_s, std::optional<QString> key = u"sk-local-test"_s,
                  Scheme scheme = Scheme::http)
        : h(scheme)
        , given{.providerKey = key,
                .providerConfig = ProviderConfiguration{u"custom"_s, u"Local"_s, u"local-model"_s,
                                                        h.server.baseAddress(u"/v1/"_s)},
                .safetyMode = mode}
    {
        model = &h.start(given);
    }
    // The provider is the local server over this scheme.
    explicit Chat(Scheme scheme)
        : Chat(u"Chat only"_s, u"sk-local-test"_s, scheme)
    {
    }
    // Looks the model up through the pointer on each call. A reference kept from before restart()
    // refers to a destroyed model, so it has to be fetched again after it.
    AppModel &m() { return *model; }
    // The program started again, on what the one before stored.
    AppModel &restart()
    {
        // The order matters. The old model goes first so that it can write nothing more, then the
        // pending writes are finished, and only then does the new model read the stores. Starting
        // earlier could read a file that is not yet complete.
        h.destroyModel();
        test::finishWrites();
        model = &h.start(given);
        return *model;
    }
    // Asks as the user does; gives where the answer will stand in the chat.
    qsizetype ask(const QString &text, const QList<ChatAttachment> &attachments = {})
    {
        // The question is in the chat when submitUserText returns and the answer is not, so the
        // size is the index the answer will get. With the greeting at 0 and the question at 1 this
        // gives 2.
        m().submitUserText(text, attachments);
        return m().messages().size();
    }
    // The limit is ten seconds of real time and has nothing to do with the manual clock, which
    // stands still while this waits unless the condition or a handler moves it.
    bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, 10000); }
    // Looks at the present status only. The completed status stays until the manual clock has
    // moved on, so a second call without a new request in between returns at once.
    bool answered() { return waitFor([this] { return m().status() == AppStatus::completed; }); }
    bool failed() { return waitFor([this] { return m().status() == AppStatus::failed; }); }

    // Declared below the harness because its initialiser asks the harness's server for the
    // address. It is kept as a member so that restart() can start the next model with the same
    // key, provider and mode.
    test::ModelHarness::Given given;
};

TEST(ConversationSend, TheComposerSendsItsTrimmedTextOrNothing)
{
    test::ModelHarness h;
    AppModel &m = h.start({.safetyMode = u"Chat only"_s});
    m.setTypedMessage(u"  \n "_s);
    m.sendTypedMessage();
    // The one message is the greeting a new model starts with, which is why the user's text is
    // looked for at index 1 in the tests that follow.
    EXPECT_EQ(m.messages().size(), 1);
    EXPECT_EQ(m.typedMessage(), u"  \n "_s) << "nothing sent, nothing emptied";

    m.setTypedMessage(u" what is tea? \n"_s);
    m.sendTypedMessage();
    EXPECT_TRUE(m.typedMessage().isEmpty());
    // The request then runs, so its reply may follow.
    ASSERT_GE(m.messages().size(), 2);
    EXPECT_EQ(m.messages()[1].role, ChatMessage::Role::user);
    EXPECT_EQ(m.messages()[1].content, u"what is tea?"_s);
    ASSERT_FALSE(m.sessionArchive().isEmpty());
    // The archive lists the newest entry first, so the last one is the oldest. That is the user's
    // text, even if a reply to it has already been archived.
    EXPECT_EQ(m.sessionArchive().last().role, ChatMessage::Role::user);
    EXPECT_EQ(m.sessionArchive().last().text, u"what is tea?"_s);
    EXPECT_EQ(test::logLines(m).first(), u"User: what is tea?"_s);
}

TEST(ConversationSend, EmptyRequestsNameTheirAttachments)
{
    for (int count : {1, 2}) {
        test::ModelHarness h;
        AppModel &m = h.start({.safetyMode = u"Chat only"_s});
        QList<ChatAttachment> files;
        for (int i = 0; i < count; ++i)
            files.append(ChatAttachment{QUuid::createUuid(), QUrl::fromLocalFile(u"/tmp/f%1.txt"_s.arg(i)),
                                        u"f%1.txt"_s.arg(i), ChatAttachment::Kind::file, 3, std::nullopt});
        m.submitUserText(u"  "_s, files);
        const ChatMessage &sent = m.messages()[1];
        EXPECT_EQ(sent.content, count == 1 ? u"Review the attached file."_s : u"Review the attached files."_s);
        EXPECT_EQ(sent.attachments, files);
        EXPECT_TRUE(test::logLines(m).contains(count == 1 ? u"Attachments: f0.txt"_s : u"Attachments: f0.txt, f1.txt"_s));
        ASSERT_FALSE(m.sessionArchive().isEmpty());
        EXPECT_EQ(m.sessionArchive().last().role, ChatMessage::Role::user);
        EXPECT_EQ(m.sessionArchive().last().attachmentNames.size(), count);
    }
}

TEST(ConversationCommands, CommandsAddNoUserMessage)
{
    // The spellings cover what a command may vary in: blanks around it, capitals, and a
    // punctuation mark at the end, as in "Stop!". A command leaves no trace as a user message in
    // the chat or the archive and makes no plan, so no provider is asked about it.
    for (const QString &text : {u"stop"_s, u"  pause task  "_s, u"Continue"_s, u"RESUME"_s, u"Stop!"_s}) {
        SCOPED_TRACE(text.toStdString());
        test::ModelHarness h;
        AppModel &m = h.start();
        m.submitUserText(text, {});
        for (const ChatMessage &message : m.messages())
            EXPECT_NE(message.role, ChatMessage::Role::user);
        for (const SessionArchiveEntry &entry : m.sessionArchive())
            EXPECT_NE(entry.role, ChatMessage::Role::user);
        EXPECT_FALSE(m.latestPlan());
    }
}

// Only white space and line breaks are trimmed: a leading U+FEFF is part of the request,
// so "\uFEFFstop" is no stop word.
TEST(ConversationCommands, ALeadingByteOrderMarkIsKept)
{
    test::ModelHarness h;
    AppModel &m = h.start({.safetyMode = u"Ask before actions"_s});
    m.submitUserText(u" \uFEFFstop\n"_s, {});
    EXPECT_NE(m.status(), AppStatus::stopped);
    ASSERT_GE(m.messages().size(), 2);
    EXPECT_EQ(m.messages()[1].role, ChatMessage::Role::user);
    EXPECT_EQ(m.messages()[1].content, u"\uFEFFstop"_s);
    // The helper that strips punctuation takes the "!" but leaves the mark in front, so the result
    // still differs from the stop word. The plain trim does remove U+2028 and the no-break space
    // at the ends, which shows where the line is drawn.
    EXPECT_EQ(text::trimmedOfPunctuation(u"\uFEFFstop!"_s), u"\uFEFFstop"_s);
    EXPECT_EQ(text::trimmed(u"\u2028\uFEFF \U0001F600\u00A0"_s), u"\uFEFF \U0001F600"_s);
}

TEST(ConversationCommands, RememberStoresAMemoryButTheBareWordIsARequest)
{
    test::ModelHarness h;
    AppModel &m = h.start({.safetyMode = u"Chat only"_s});
    m.submitUserText(u"Please remember that I prefer tea"_s, {});
    ASSERT_EQ(m.messages().size(), 2) << "a memory request is no chat request: only its reply is added";
    EXPECT_EQ(m.messages()[1].role, ChatMessage::Role::assistant);
    EXPECT_TRUE(m.messages()[1].content.startsWith(u"Remembered under "_s));
    EXPECT_TRUE(m.messages()[1].content.endsWith(u"I prefer tea"_s));
    ASSERT_EQ(m.memories().size(), 1);
    // The lead-in "Please remember that" is not stored; what is kept ends in the fact itself.
    EXPECT_TRUE(m.memories()[0].text.endsWith(u"I prefer tea"_s));
    EXPECT_FALSE(m.latestPlan());

    m.submitUserText(u"remember"_s, {});
    ASSERT_GE(m.messages().size(), 3);
    EXPECT_EQ(m.messages()[2].role, ChatMessage::Role::user);
    EXPECT_EQ(m.messages()[2].content, u"remember"_s);
    EXPECT_EQ(m.memories().size(), 1) << "the bare word stores nothing";
    ASSERT_TRUE(m.latestPlan());
}

TEST(ConversationQueue, RequestsWhileBusyWaitAndDrainInOrderAfterTheTask)
{
    test::ModelHarness h;
    AppModel &m = h.start({.safetyMode = u"Ask before actions"_s});
    // The status is set by hand, with no task behind it, because a model that looks busy is all it
    // takes for a request to be queued. Nothing can end this task by accident, so the queue holds
    // still until the probe ends it.
    TaskProbe::setStatus(m, AppStatus::working);
    m.submitUserText(u" open safari "_s, {});
    m.submitUserText(u"open files"_s, {});
    EXPECT_EQ(m.messages().size(), 3);
    EXPECT_EQ(m.messages()[1].content,
              u"Queued: open safari\n\nI will run this after the current task finishes."_s);
    EXPECT_EQ(m.messages()[1].role, ChatMessage::Role::assistant);
    EXPECT_TRUE(test::logLines(m).contains(u"Queued prompt: open safari"_s));
    ASSERT_EQ(m.queuedPrompts().size(), 2);
    // The stored queue is compared after each change and not just at the end, since a program that
    // stops between two tasks must find the same entries when it starts again.
    EXPECT_EQ(h.promptQueueStore.load(), m.queuedPrompts());

    TaskProbe::complete(m, u"Finished."_s);
    // The end of a task starts a delay of 450 ms before the queue moves. Nothing may happen at 449
    // ms, and one more millisecond releases exactly one entry: "open safari" then stops at its
    // confirmation, which counts as busy and keeps "open files" waiting.
    h.clock.advance(449ms);
    EXPECT_EQ(m.queuedPrompts().size(), 2);
    h.clock.advance(1ms);
    ASSERT_EQ(m.queuedPrompts().size(), 1);
    EXPECT_EQ(m.queuedPrompts()[0].text, u"open files"_s);
    EXPECT_EQ(h.promptQueueStore.load(), m.queuedPrompts());
    EXPECT_EQ(m.status(), AppStatus::waitingForConfirmation) << "the first queued request started";
    EXPECT_EQ(m.latestPlan()->userText, u"open safari"_s);

    // A failed task releases the next entry just as a completed one does, after the same delay.
    TaskProbe::fail(m, u"No."_s);
    h.clock.advance(450ms);
    EXPECT_TRUE(m.queuedPrompts().isEmpty());
    EXPECT_EQ(m.latestPlan()->userText, u"open files"_s);
}

TEST(ConversationQueue, AfterStopTheQueueWaitsForALaterEnd)
{
    test::ModelHarness h;
    AppModel &m = h.start({.safetyMode = u"Ask before actions"_s});
    TaskProbe::setStatus(m, AppStatus::thinking);
    m.submitUserText(u"open safari"_s, {});
    m.stopAll();
    // Ten seconds is far past the 450 ms after which a finished task would release the queue, so a
    // stop does not start that delay. The entry is kept rather than thrown away.
    h.clock.advance(10s);
    EXPECT_EQ(m.queuedPrompts().size(), 1);
    // A drain armed by an end finds the stop and leaves the queue alone.
    TaskProbe::complete(m, u"Done."_s);
    TaskProbe::setStatus(m, AppStatus::stopped);
    h.clock.advance(450ms);
    EXPECT_EQ(m.queuedPrompts().size(), 1);
    TaskProbe::complete(m, u"Done."_s);
    h.clock.advance(450ms);
    EXPECT_TRUE(m.queuedPrompts().isEmpty());
}

TEST(ConversationQueue, PromoteAndRemove)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    TaskProbe::setStatus(m, AppStatus::working);
    for (const QString &t : {u"one"_s, u"two"_s, u"three"_s})
        m.submitUserText(t, {});
    // A copy of the queue in its first order. The entries in it serve as handles for the calls
    // below and as the expected values, so it must not follow the changes.
    const QList<PromptQueueEntry> queue = m.queuedPrompts();
    const qsizetype logs = m.logs().size();

    m.promoteQueuedPrompt(queue[0]);
    // An entry that was never in the queue is ignored, and so is one that is already in front.
    // Neither call may write a log line, which the count taken before them proves.
    m.promoteQueuedPrompt(PromptQueueEntry::make(u"gone"_s, {}, h.clock.now()));
    EXPECT_EQ(m.queuedPrompts(), queue);
    EXPECT_EQ(m.logs().size(), logs) << "nothing to promote, nothing logged";

    // Moving the last entry up turns one, two, three into three, one, two: the others keep their
    // order among themselves.
    m.promoteQueuedPrompt(queue[2]);
    EXPECT_EQ(m.queuedPrompts(), (QList<PromptQueueEntry>{queue[2], queue[0], queue[1]}));
    EXPECT_EQ(test::logLines(m).last(), u"Promoted queued prompt."_s);
    EXPECT_EQ(h.promptQueueStore.load(), m.queuedPrompts());

    m.removeQueuedPrompt(queue[0]);
    // The second removal finds nothing to remove. It must leave the queue alone, yet it is logged
    // like the first, in contrast to a promotion that has no effect.
    m.removeQueuedPrompt(queue[0]);
    EXPECT_EQ(m.queuedPrompts(), (QList<PromptQueueEntry>{queue[2], queue[1]}));
    EXPECT_EQ(test::logLines(m).mid(test::logLines(m).size() - 2),
              (QStringList{u"Removed queued prompt."_s, u"Removed queued prompt."_s}));
    EXPECT_EQ(h.promptQueueStore.load(), m.queuedPrompts());
}

TEST(ConversationRequests, ARequestWhileAConfirmationWaitsDropsItSilently)
{
    test::ModelHarness h;
    AppModel &m = h.start({.safetyMode = u"Ask before actions"_s});
    m.submitUserText(u"open safari"_s, {});
    ASSERT_TRUE(m.pendingConfirmation());
    // The size taken here is the index of the next message. Finding the new request at exactly
    // that place proves that no notice about the dropped task was put in front of it.
    const qsizetype before = m.messages().size();
    m.submitUserText(u"open youtube"_s, {});
    ASSERT_TRUE(m.pendingConfirmation());
    EXPECT_EQ(m.pendingConfirmation()->userText, u"open youtube"_s);
    EXPECT_EQ(m.messages()[before].content, u"open youtube"_s) << "no message about the dropped task";
    // The history lists the newest task first, so the dropped one has moved to index 1. Its entry
    // must be closed as cancelled, or it would go on looking like a task that waits.
    ASSERT_EQ(m.taskHistory().size(), 2);
    EXPECT_EQ(m.taskHistory()[1].state, TaskHistoryEntry::State::cancelled) << "its history says it did not run";
    EXPECT_EQ(m.taskHistory()[1].summary, u"Cancelled: a newer request took its place."_s);
}

TEST(ConversationArchive, ArchivingRefreshesAnOpenSearch)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    m.setSessionSearchQuery(u"  "_s);
    m.appendAssistant(u"The kettle is on."_s, false);
    EXPECT_TRUE(m.sessionSearchResults().isEmpty()) << "a blank query searches nothing by itself";
    m.setSessionSearchQuery(u"kettle"_s);
    // No new query is set between this message and the check, so the second hit can come only from
    // the archive refreshing the results. The newest hit is listed first.
    m.appendAssistant(u"Another kettle."_s, false);
    ASSERT_EQ(m.sessionSearchResults().size(), 2);
    EXPECT_EQ(m.sessionSearchResults()[0].entry.text, u"Another kettle."_s);
    EXPECT_EQ(h.sessionArchiveStore.load().size(), 2);
    EXPECT_TRUE(test::logLines(m).contains(u"Assistant: Another kettle."_s));
}

// Archived words are only ever answered: "open safari" said by the assistant opens nothing.
TEST(ConversationArchive, ContinuingFromAResultIsAnsweredInEveryMode)
{
    for (const QString &mode :
         {u"Chat only"_s, u"Draft only"_s, u"Ask before actions"_s, u"Autopilot for safe actions"_s}) {
        SCOPED_TRACE(mode.toStdString());
        test::ModelHarness h;
        AppModel &m = h.start({.safetyMode = mode});
        m.setSessionSearchQuery(u"safari"_s);
        // The text holds a phrase that opens an application and one that stores a memory. Typed by
        // the user, either would be acted on in some of these modes, so a plan or memory made from
        // it would show that archived words were taken as a command.
        m.appendAssistant(u"open safari and remember that I like tea"_s, false);
        ASSERT_EQ(m.sessionSearchResults().size(), 1);
        const qsizetype before = m.messages().size();

        // No key was given to this harness, and the failure for that is posted before the call
        // returns. The checks can therefore follow at once, without running the event loop.
        m.continueFromSearchResult(m.sessionSearchResults()[0]);
        // Only the request and its answer (here the missing-key failure): no preview, no memory.
        ASSERT_EQ(m.messages().size(), before + 2);
        EXPECT_EQ(m.messages()[before].content,
                  u"Continue from this previous assistant message:\n\nopen safari and remember that I like tea"_s);
        EXPECT_EQ(m.messages()[before + 1].content,
                  u"Your API key is missing. Open Settings in the main window, choose a provider, paste the API key, "
                  "then press Save and Test."_s);
        EXPECT_TRUE(m.memories().isEmpty());
        ASSERT_TRUE(m.latestPlan());
        EXPECT_EQ(m.latestPlan()->action.kind(), ActionKind::chatOnly);
        EXPECT_FALSE(m.pendingConfirmation());

        // The same holds when it had to wait in the queue.
        TaskProbe::setStatus(m, AppStatus::working);
        // The request made above repeats the archived text and is a hit for "safari" as well.
        // Results are listed newest first, so the last one is still the assistant's original
        // message.
        m.continueFromSearchResult(m.sessionSearchResults().last());
        ASSERT_EQ(m.queuedPrompts().size(), 1);
        TaskProbe::complete(m, u"Done."_s);
        h.clock.advance(450ms);
        EXPECT_TRUE(m.queuedPrompts().isEmpty());
        EXPECT_EQ(m.latestPlan()->action.kind(), ActionKind::chatOnly);
        EXPECT_FALSE(m.pendingConfirmation());
    }
}

TEST(ConversationErrors, ProviderErrorsMapByTheirDescription)
{
    // Plain descriptions are matched by the words in them, whatever their case, as "Bad BASE URL"
    // shows. One that matches nothing is quoted in the general text. That text adds the full stop
    // after "socket closed", while the certificate message further down brings its own and must
    // not end up with two.
    const std::pair<QString, QString> cases[] = {
        {u"HTTP 401"_s, u"The provider rejected the API key. Open Settings, paste a fresh key, then press Save and Test."_s},
        {u"Unauthorized"_s, u"The provider rejected the API key. Open Settings, paste a fresh key, then press Save and Test."_s},
        {u"invalid model name"_s, u"The selected model may not be available for this provider. Open Settings, press "
                                  "Models, then choose a model from the dropdown."_s},
        {u"Bad BASE URL"_s, u"The provider URL or response looks wrong. Open Settings and check the Base URL, then "
                            "press Test."_s},
        {u"socket closed"_s, u"I could not reach the AI provider: socket closed. Open Settings and press Test Connection."_s},
    };
    for (const auto &[description, text] : cases)
        EXPECT_EQ(AppModel::friendlyAIError(description), text) << description.toStdString();
    // What the provider answered decides, not how its words read.
    EXPECT_EQ(AppModel::friendlyAIError(ChatClientError(AIClientError::providerError(u"Go away"_s, 407))),
              u"The provider rejected the API key. Open Settings, paste a fresh key, then press Save and Test."_s);
    EXPECT_EQ(AppModel::friendlyAIError(ChatClientError(AIClientError::emptyReply())),
              u"The AI provider was reached, but its reply did not come through: The provider returned an empty "
              "reply. Open Settings and press Test Connection."_s);
    EXPECT_EQ(AppModel::friendlyAIError(ChatClientError(HttpError{HttpError::Kind::untrustedCertificate,
                                                                  u"The server's certificate is not trusted by this "
                                                                  "system, so nothing was sent."_s})),
              u"I could not reach the AI provider: The server's certificate is not trusted by this system, so "
              "nothing was sent. Open Settings and press Test Connection."_s);
}

TEST(ConversationAnswer, TokensStreamIntoOneMessage)
{
    Chat c;
    AppModel &m = c.m();
    // Seven tokens give six changes. The first two are blank and create no message, "Hel" creates
    // it, and "lo", the space, "there" and the closing blanks each report a change with the text
    // trimmed, which is why "Hello" and "Hello there" repeat. The last change comes from the
    // completion.
    c.h.server.enqueue(streamOf({u"  "_s, u"\n"_s, u"Hel"_s, u"lo"_s, u" "_s, u"there"_s, u" \n"_s}));
    QStringList contents;
    QList<AppStatus> statuses;
    QObject::connect(&m, &AppModel::changed, &m, [&](AppModel::Field f) {
        // The probe's question is not posted to the chat, so a size of two means the greeting and
        // the answer. The check on the size keeps out anything reported before the answer exists.
        if (f == AppModel::Field::messages && m.messages().size() == 2) {
            contents.append(m.messages().last().content);
            statuses.append(m.status());
        }
    });
    TaskProbe::startAsk(m, u"say hello"_s);
    EXPECT_EQ(m.status(), AppStatus::thinking);
    ASSERT_TRUE(c.answered());

    ASSERT_EQ(m.messages().size(), 2);
    EXPECT_EQ(m.messages()[1].role, ChatMessage::Role::assistant);
    EXPECT_EQ(m.messages()[1].content, u"Hello there"_s);
    // One change per visible token, then the completion's.
    EXPECT_EQ(contents, (QStringList{u"Hel"_s, u"Hello"_s, u"Hello"_s, u"Hello there"_s, u"Hello there"_s,
                                     u"Hello there"_s}));
    EXPECT_EQ(statuses.first(), AppStatus::thinking) << "the message comes before the status turns";
    EXPECT_EQ(statuses[1], AppStatus::working);
    EXPECT_FALSE(m.currentActivity());
    const QStringList logs = test::logLines(m);
    EXPECT_EQ(logs.mid(logs.size() - 2), (QStringList{u"Assistant: Hello there"_s, u"Completed: Hello there"_s}));
    EXPECT_EQ(m.sessionArchive().first().text, u"Hello there"_s);

    ASSERT_EQ(c.h.server.requests().size(), 1);
    const QJsonArray sent = requestMessages(c.h.server.requests()[0]);
    // The three are the system prompt, the greeting and the question. The question is sent
    // although the chat has no message for it.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].toObject().value(u"content"_s).toString(), kFixedPrompt);
    EXPECT_EQ(sent[2].toObject().value(u"content"_s).toString(), u"say hello"_s);
    EXPECT_FALSE(c.h.server.requests()[0].header("Authorization")->isEmpty());

    // A completed status is shown for a while and then falls back to idle on the model's own
    // timer, which runs on the manual clock and would otherwise never fire here.
    c.h.clock.advance(4s);
    EXPECT_EQ(m.status(), AppStatus::idle);
}

TEST(ConversationAnswer, AReplyWrittenOneByteAtATime)
{
    Chat c;
    // The accented letters take two bytes in UTF-8 and the emoji four. Sent one byte at a time,
    // the reply is split inside characters, inside the JSON and between the two line breaks that
    // end an event, so a reader that decoded chunk by chunk would spoil the text.
    const QString text = u"Grüße, ça va? 🙂 Fine."_s;
    QByteArray body;
    for (const QString &piece : {u"Grüße, "_s, u"ça va? "_s, u"🙂 Fine."_s})
        body += event(piece);
    body += "data: [DONE]\n\n";
    QList<QByteArray> bytes;
    for (char b : body)
        bytes.append(QByteArray(1, b));
    c.h.server.enqueue(LocalHttpServer::chunked(200, bytes, 0, {{"Content-Type", "text/event-stream"}}));
    TaskProbe::startAsk(c.m(), u"hi"_s);
    ASSERT_TRUE(c.answered());
    EXPECT_EQ(c.m().messages().last().content, text);
}

TEST(ConversationAnswer, TheRequestCarriesMemoriesAndAWindowOfTheChat)
{
    Chat c(u"Chat only"_s);
    AppModel &m = c.m();
    TaskProbe::setMemories(m, {UserMemoryEntry::make(u"Likes tea"_s, UserMemoryEntry::Category::preferences,
                                                     c.h.clock.now()),
                               UserMemoryEntry::make(u"Lives in Oslo"_s, UserMemoryEntry::Category::workContext,
                                                     c.h.clock.now())});
    for (int i = 0; i < 9; ++i)
        m.appendAssistant(u"note %1"_s.arg(i), false);
    m.submitUserText(u"what now?"_s, {});
    c.h.server.enqueue(streamOf({u"Tea."_s}));
    // This follows in the same turn of the event loop and takes the place of the question that
    // submitUserText had begun. That one never reaches the server, so the first request received
    // is the one with the context.
    TaskProbe::startAsk(m, u"what now? with context"_s);
    ASSERT_TRUE(c.answered());

    const QJsonArray sent = requestMessages(c.h.server.requests()[0]);
    // The chat holds the greeting, notes 0 to 8 and the typed question, eleven messages in all.
    // The last eight run from note 2 to the question, whose text is replaced by the full prompt in
    // what is sent, so the prompt does not appear next to a shorter copy of itself.
    ASSERT_EQ(sent.size(), 9) << "the system prompt and the last 8 messages";
    EXPECT_EQ(sent[0].toObject().value(u"content"_s).toString(),
              kFixedPrompt + u"\n\nUser-approved local memories:\n- Likes tea\n- Lives in Oslo"_s);
    EXPECT_EQ(sent[1].toObject().value(u"content"_s).toString(), u"note 2"_s);
    EXPECT_EQ(sent[8].toObject().value(u"role"_s).toString(), u"user"_s);
    EXPECT_EQ(sent[8].toObject().value(u"content"_s).toString(), u"what now? with context"_s)
        << "the typed message carries the full prompt, once";
    EXPECT_EQ(m.messages()[m.messages().size() - 2].content, u"what now?"_s) << "the chat keeps what was typed";

    // With an assistant message after it, the typed message stays and the prompt follows.
    TaskProbe::setStatus(m, AppStatus::idle);
    // With this message at the end of the chat there is no typed question to replace, so the
    // prompt goes in as a further message behind it.
    m.appendAssistant(u"a preview"_s, false);
    c.h.server.enqueue(streamOf({u"Ok."_s}));
    TaskProbe::startAsk(m, u"the prompt"_s);
    ASSERT_TRUE(c.answered());
    const QJsonArray second = requestMessages(c.h.server.requests()[1]);
    EXPECT_EQ(second.last().toObject().value(u"content"_s).toString(), u"the prompt"_s);
    EXPECT_EQ(second[second.size() - 2].toObject().value(u"content"_s).toString(), u"a preview"_s);
}

TEST(ConversationAnswer, ProviderFailuresEndTheTask)
{
    struct Case {
        const char *name;
        QList<LocalHttpServer::Reply> replies;
        QString text;
        QString keptPart; // what stays of the streamed reply, if anything came
    };
    // One whole event and the beginning of a second, after which the connection is dropped. The
    // "Hal" of the first has been shown by then and has to be kept; the unfinished piece must
    // leave nothing behind.
    LocalHttpServer::Reply dropped = LocalHttpServer::body(200, event(u"Hal"_s) + "data: {\"cho");
    dropped.end = LocalHttpServer::Reply::End::drop;
    const QString rejected =
        u"The provider rejected the API key. Open Settings, paste a fresh key, then press Save and Test."_s;
    // A failed stream is followed by one plain request, so a provider that keeps refusing needs
    // the same reply twice. With one reply queued the second request would test something else.
    const auto twice = [](int status, QByteArray body) {
        return QList<LocalHttpServer::Reply>{LocalHttpServer::body(status, body), LocalHttpServer::body(status, body)};
    };
    // The final text comes from the failure of the plain request, not from that of the stream: in
    // the case that drops first, the text names the 500. Rows with no kept part are those where no
    // token reached the chat, because the answer was refused or could not be read as a reply.
    const Case cases[] = {
        {"401", twice(401, "no"), rejected, {}},
        // The provider's own words name no status: the status still says what went wrong.
        {"401 with the provider's message", twice(401, R"({"error":{"message":"Incorrect API key provided"}})"),
         rejected, {}},
        {"403 with the provider's message", twice(403, R"({"error":{"message":"Access denied"}})"), rejected, {}},
        {"407", twice(407, "proxy says no"), rejected, {}},
        // A provider that answered was reached, whatever its answer.
        {"429", twice(429, "slow down"),
         u"The AI provider was reached, but its reply did not come through: Provider request failed with HTTP 429. "
         "Open Settings and press Test Connection."_s,
         {}},
        {"drop, then 500", {dropped, LocalHttpServer::body(500, "down")},
         u"The AI provider was reached, but its reply did not come through: Provider request failed with HTTP 500. "
         "Open Settings and press Test Connection."_s,
         u"Hal\n\n(The reply was cut off.)"_s},
        {"a redirect elsewhere", twice(307, {}),
         u"The AI provider was reached, but its reply did not come through: The server redirected the request to "
         "another address, which is not followed. Open Settings and press Test Connection."_s,
         {}},
        {"a reply that does not decode",
         {LocalHttpServer::body(200, event(u"Hal"_s), {{"Content-Encoding", "gzip"}}),
          LocalHttpServer::body(200, reply(u"Hello"_s), {{"Content-Encoding", "gzip"}})},
         u"The AI provider was reached, but its reply did not come through: The server's reply could not be decoded. "
         "Open Settings and press Test Connection."_s,
         {}},
        {"a status line without a version",
         {LocalHttpServer::wire("HTTP/x 200 OK\r\n\r\n" + event(u"Hal"_s) + "data: [DONE]\n\n"),
          LocalHttpServer::wire("HTTP/x 200 OK\r\n\r\n" + reply(u"Hello"_s))},
         u"The AI provider was reached, but its reply did not come through: The server's response is not valid HTTP. "
         "Open Settings and press Test Connection."_s,
         {}},
    };
    for (const Scheme scheme : kBothSchemes) {
        for (const Case &k : cases) {
            SCOPED_TRACE(testing::Message() << k.name << " " << schemeName(scheme));
            Chat c(scheme);
            for (auto r : k.replies) {
                // The Location header is what makes the 307 a redirect, and it is added here
                // because the table builds replies from a status and a body alone.
                if (r.status == 307)
                    r.headers = {{"Location", "http://192.0.2.10/v1/chat/completions"}};
                c.h.server.enqueue(r);
            }
            const qsizetype answer = c.ask(u"What is a comet?"_s);
            ASSERT_TRUE(c.failed());
            EXPECT_EQ(c.m().messages().last().content, k.text);
            // A failure is a message of its own. Without streamed text it takes the place where
            // the answer would have stood; with some, the marked text keeps that place and the
            // failure comes after it.
            if (k.keptPart.isEmpty()) {
                EXPECT_EQ(c.m().messages().size(), answer + 1) << "the failure posted";
            } else {
                ASSERT_EQ(c.m().messages().size(), answer + 2) << "what came is kept, then the failure posted";
                EXPECT_EQ(c.m().messages()[answer].content, k.keptPart);
            }
            EXPECT_TRUE(test::logLines(c.m()).contains(u"AI streaming fallback used."_s));
            EXPECT_TRUE(test::logLines(c.m()).contains(u"Failed: "_s + k.text));
            EXPECT_EQ(c.h.server.requests().size(), 2);
        }
    }
    // Nothing answered: the provider was not reached.
    quint16 closedPort = 0;
    {
        // The server lives just long enough to be given a free port. Once this block ends nothing
        // listens there, so the connection is refused at once instead of running into a time
        // limit.
        LocalHttpServer gone;
        closedPort = gone.url().port();
    }
    test::ModelHarness h;
    AppModel &m = h.start({.providerKey = u"sk-local-test"_s,
                           .providerConfig = ProviderConfiguration{u"custom"_s, u"Local"_s, u"local-model"_s,
                                                                   u"http://127.0.0.1:%1/v1"_s.arg(closedPort)},
                           .safetyMode = u"Chat only"_s});
    m.submitUserText(u"What is a comet?"_s, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.status() == AppStatus::failed; }, 10000));
    EXPECT_EQ(m.messages().last().content,
              u"I could not reach the AI provider: Connection refused. Open Settings and press Test Connection."_s);
}

// What came before a stream broke off stays, marked, while the fallback runs; the
// fallback's answer then takes its place. A body that ends without "[DONE]" counts too.
TEST(ConversationAnswer, ABrokenStreamKeepsItsTextUntilTheFallbackAnswerReplacesIt)
{
    // Two kinds of broken stream, over both schemes. One breaks the connection in the middle of an
    // event; the other closes in order after a whole event but without the end marker. The second
    // is the easier to miss, because nothing at the HTTP level went wrong.
    for (const auto &[drop, scheme] : {std::pair{true, Scheme::http}, std::pair{false, Scheme::http},
                                       std::pair{true, Scheme::https}, std::pair{false, Scheme::https}}) {
        SCOPED_TRACE(testing::Message() << (drop ? "dropped " : "ended without [DONE] ") << schemeName(scheme));
        Chat c(scheme);
        LocalHttpServer::Reply broken = LocalHttpServer::body(200, event(u"Partial"_s) + "data: {\"cho");
        broken.end = LocalHttpServer::Reply::End::drop;
        c.h.server.enqueue(drop ? broken : streamOf({u"Partial"_s}, false));
        c.h.server.enqueue(LocalHttpServer::body(200, reply(u"  Whole reply. "_s)));
        QStringList shown;
        qsizetype answer = -1;
        QObject::connect(&c.m(), &AppModel::changed, &c.m(), [&](AppModel::Field f) {
            // The handler is connected before the question is asked, so the answer's index is
            // still -1 while the question itself is being posted. Changes that leave the text as
            // it was are skipped, which leaves one entry for each text the user could have seen.
            if (f == AppModel::Field::messages && answer >= 0 && c.m().messages().size() == answer + 1 &&
                (shown.isEmpty() || shown.last() != c.m().messages()[answer].content))
                shown.append(c.m().messages()[answer].content);
        });
        answer = c.ask(u"What is a comet?"_s);
        ASSERT_TRUE(c.answered());
        ASSERT_EQ(c.m().messages().size(), answer + 1) << "one message throughout";
        // These are the three stages: the streamed text, the same text with the mark while the
        // plain request runs, and the trimmed answer in its place.
        EXPECT_EQ(shown, (QStringList{u"Partial"_s, u"Partial\n\n(The reply was cut off.)"_s, u"Whole reply."_s}));
        EXPECT_TRUE(test::logLines(c.m()).contains(u"Assistant: Partial\n\n(The reply was cut off.)"_s));
        EXPECT_EQ(c.m().sessionArchive().first().text, u"Whole reply."_s) << "the newest entry";
        EXPECT_NE(QJsonDocument::fromJson(c.h.server.requests()[1].body).object().value(u"stream"_s), QJsonValue(true))
            << "the fallback is not streamed";
    }
}

TEST(ConversationAnswer, ADroppedStreamFallsBackInTheSameMessage)
{
    Chat c;
    LocalHttpServer::Reply dropped = LocalHttpServer::body(200, event(u"Partial"_s) + "data: {\"cho");
    dropped.end = LocalHttpServer::Reply::End::drop;
    c.h.server.enqueue(dropped);
    c.h.server.enqueue(LocalHttpServer::body(200, reply(u"  Whole reply. "_s)));
    QUuid partial;
    qsizetype answer = -1;
    QObject::connect(&c.m(), &AppModel::changed, &c.m(), [&](AppModel::Field f) {
        // Remembers the id the message had when it first appeared and ignores later changes.
        // Finding the same id at the end proves that the message was edited in place and not
        // removed and added again.
        if (f == AppModel::Field::messages && answer >= 0 && c.m().messages().size() == answer + 1 && partial.isNull())
            partial = c.m().messages()[answer].id;
    });
    answer = c.ask(u"What is a comet?"_s);
    ASSERT_TRUE(c.answered());
    ASSERT_EQ(c.m().messages().size(), answer + 1);
    EXPECT_EQ(c.m().messages()[answer].content, u"Whole reply."_s);
    EXPECT_FALSE(partial.isNull());
    EXPECT_EQ(c.m().messages()[answer].id, partial);
    EXPECT_NE(QJsonDocument::fromJson(c.h.server.requests()[1].body).object().value(u"stream"_s), QJsonValue(true))
        << "the fallback is not streamed";
}

// A stream that goes silent is cut at the idle limit, its text kept, marked; the plain
// request of the fallback then runs, and when it fails too the text says the provider was
// reached and whose limit ran out.
TEST(ConversationAnswer, ATimeOutOnTheClockFallsBackThenFails)
{
    for (const Scheme scheme : kBothSchemes) {
        SCOPED_TRACE(schemeName(scheme));
        Chat c(scheme);
        // Sends one token and then neither data nor an end, so nothing but a time limit on the
        // manual clock can finish this request.
        LocalHttpServer::Reply stalled = LocalHttpServer::chunked(200, {event(u"a"_s)});
        stalled.end = LocalHttpServer::Reply::End::stall;
        LocalHttpServer::Reply silent = stalled;
        // The second reply does not send even a status line. The plain request therefore waits for
        // an answer that has not begun, which is a different limit from the one for a stream that
        // has gone quiet.
        silent.sendHead = false;
        silent.chunks.clear();
        c.h.server.enqueue(stalled);
        c.h.server.enqueue(silent);
        int stalls = 0;
        QObject::connect(&c.h.server, &LocalHttpServer::stalled, &c.h.server, [&] { ++stalls; });
        const qsizetype answer = c.ask(u"What is a comet?"_s);
        // The clock may move only after the token has been shown and the server has gone quiet.
        // Advanced sooner, the time would pass before the limit had started to count and the
        // request would never be cut.
        ASSERT_TRUE(c.waitFor([&] { return stalls == 1 && c.m().messages().size() == answer + 1; }));
        // 89 seconds must leave the stream alone and the ninetieth must cut it, which pins the
        // idle limit at 90 seconds.
        c.h.clock.advance(89s);
        EXPECT_EQ(c.h.server.requests().size(), 1) << "not yet";
        c.h.clock.advance(1s);
        ASSERT_TRUE(c.waitFor([&] { return stalls == 2; }));
        ASSERT_EQ(c.m().messages().size(), answer + 1);
        EXPECT_EQ(c.m().messages()[answer].content, u"a\n\n(The reply was cut off.)"_s) << "the stalled text stays";
        EXPECT_TRUE(test::logLines(c.m()).contains(u"Assistant: a\n\n(The reply was cut off.)"_s));
        // The plain request has a limit of its own that starts when it is sent. Sixty seconds are
        // enough to end it, and the text names that minute.
        c.h.clock.advance(60s);
        ASSERT_TRUE(c.failed());
        ASSERT_EQ(c.m().messages().size(), answer + 2);
        EXPECT_EQ(c.m().messages()[answer].content, u"a\n\n(The reply was cut off.)"_s) << "and stays after the failure";
        EXPECT_EQ(c.m().messages().last().content,
                  u"The AI provider was reached, but its reply did not come through: The server took the request but "
                  "sent no answer within 1 minute (Tavro's limit). Open Settings and press Test Connection."_s);
    }
}

// A local model writing a word a second streams for as long as it takes: past five
// minutes, nothing is cut and nothing is asked twice.
TEST(ConversationAnswer, ASlowSteadyReplyRunsPastFiveMinutes)
{
    for (const Scheme scheme : kBothSchemes) {
        SCOPED_TRACE(schemeName(scheme));
        Chat c(scheme);
        QStringList words;
        // 310 words with a second between them take at least 309 seconds, more than five minutes
        // and more than three times the idle limit. The reply survives because each word that
        // arrives starts that limit again.
        for (int i = 0; i < 310; ++i)
            words.append(u"w%1 "_s.arg(i));
        LocalHttpServer::Reply slow = streamOf(words);
        slow.paced = true;
        c.h.server.enqueue(slow);
        // Sends the first word. The rest follow from the handler below, which needs a word in the
        // chat before it can ask for another. The call is put off to the next turn of the event
        // loop, so the server is not asked to write while it is still reporting the request.
        QObject::connect(&c.h.server, &LocalHttpServer::requestReceived, &c.m(),
                         [&] { QTimer::singleShot(0, &c.m(), [&] { c.h.server.sendNextChunk(); }); });
        // The next word is written a second after the last one reached the chat.
        QString shown;
        QObject::connect(&c.m(), &AppModel::changed, &c.m(), [&](AppModel::Field field) {
            // Lets one new text through for each word. The trailing blank of a word is trimmed in
            // the chat, and a change that repeats the text, such as the one at completion, must
            // not release another chunk or move the clock.
            if (field != AppModel::Field::messages || c.m().messages().last().role != ChatMessage::Role::assistant ||
                c.m().messages().last().content == shown)
                return;
            shown = c.m().messages().last().content;
            // Put off as well, because moving the clock can fire timers in the model, and these
            // must not run inside the change it is just announcing.
            QTimer::singleShot(0, &c.m(), [&] {
                c.h.clock.advance(1s);
                c.h.server.sendNextChunk();
            });
        });
        const QDateTime start = c.h.clock.now();
        const qsizetype answer = c.ask(u"Tell me a long story."_s);
        // Has a longer real limit than waitFor, since over three hundred words have to make the
        // trip through the server and back.
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.m().status() == AppStatus::completed; }, 60000));
        EXPECT_GE(start.secsTo(c.h.clock.now()), 309) << "past five minutes";
        EXPECT_EQ(c.m().messages()[answer].content, text::trimmed(words.join(QString())));
        EXPECT_EQ(c.h.server.requests().size(), 1);
        EXPECT_FALSE(test::logLines(c.m()).contains(u"AI streaming fallback used."_s));
    }
}

// A reply whose bytes keep coming without ever completing an event is cut at the idle
// limit, what came kept and marked; the fallback's whole answer then takes its place.
TEST(ConversationAnswer, AReplyThatTricklesWithoutWholeEventsIsCutThenFallsBack)
{
    for (const Scheme scheme : kBothSchemes) {
        SCOPED_TRACE(schemeName(scheme));
        Chat c(scheme);
        // The first piece is a whole event, which puts "Par" in the chat. Each of the others is a
        // single byte of a second event, and far fewer are sent than it would take to complete it.
        QList<QByteArray> pieces{event(u"Par"_s)};
        for (const char byte : event(u"never whole"_s))
            pieces.append(QByteArray(1, byte));
        LocalHttpServer::Reply trickle = LocalHttpServer::chunked(200, pieces, 1, {{"Content-Type", "text/event-stream"}});
        trickle.paced = true;
        trickle.end = LocalHttpServer::Reply::End::stall;
        c.h.server.enqueue(trickle);
        c.h.server.enqueue(LocalHttpServer::body(200, reply(u"Whole reply."_s)));
        QObject::connect(&c.h.server, &LocalHttpServer::requestReceived, &c.m(), [&] {
            // Starts the paced reply for the stream alone. The fallback's answer is not paced and
            // goes out by itself.
            if (c.h.server.requests().size() == 1)
                QTimer::singleShot(0, &c.m(), [&] { c.h.server.sendNextChunk(); });
        });
        const qsizetype answer = c.ask(u"What is a comet?"_s);
        ASSERT_TRUE(c.waitFor([&] { return c.m().messages().size() == answer + 1; }));
        // A byte every 30 s: never silent on the wire, yet no new part of the reply.
        for (int i = 0; i < 3; ++i) {
            // Three rounds of 30 seconds add up to the 90 seconds of the idle limit. The limit
            // counts from the last whole event, so bytes that complete none do not start it again,
            // unlike the words of the slow reply above.
            c.h.server.sendNextChunk();
            c.h.clock.advance(30s);
        }
        ASSERT_TRUE(c.answered());
        EXPECT_EQ(c.m().messages()[answer].content, u"Whole reply."_s);
        EXPECT_TRUE(test::logLines(c.m()).contains(u"Assistant: Par\n\n(The reply was cut off.)"_s));
        ASSERT_EQ(c.h.server.requests().size(), 2) << "cut off after 90 s, then the fallback";
    }
}

// A rejected key reads as one whatever follows the status line: a body that breaks off,
// a chunked body cut short, or fewer bytes than the Content-Length said; for the stream
// and for the plain request after it. (Over HTTP/1.1 Qt holds back the head of a 401 until
// its body is whole, so a 401 whose body breaks off never shows its status.)
TEST(ConversationAnswer, ARejectedKeyIsToldWhateverFollowsTheStatusLine)
{
    using End = LocalHttpServer::Reply::End;
    // Builds four error replies whose body never becomes whole. The chunked one announces a chunk
    // of hexadecimal 40, which is 64 bytes, and sends 13; the last one announces 300 bytes and
    // sends a handful.
    const auto shapes = [](int status) {
        LocalHttpServer::Reply cut = LocalHttpServer::body(status, R"({"error":{"mess)");
        cut.end = End::drop;
        LocalHttpServer::Reply reset = cut;
        reset.end = End::reset;
        LocalHttpServer::Reply chunked = LocalHttpServer::body(status, "40\r\n{\"error\":{\"me",
                                                                {{"Transfer-Encoding", "chunked"}});
        // A chunked body must not come with a Content-Length as well, so the server is told to
        // leave its own out.
        chunked.contentLength = false;
        LocalHttpServer::Reply shortBody = LocalHttpServer::body(status, R"({"err)", {{"Content-Length", "300"}});
        return QList<QPair<const char *, LocalHttpServer::Reply>>{{"body broken off", cut},
                                                                  {"body reset", reset},
                                                                  {"chunked body cut short", chunked},
                                                                  {"short of its Content-Length", shortBody}};
    };
    for (const Scheme scheme : kBothSchemes) {
        for (const int status : {401, 403, 407}) {
            for (const auto &[name, reply] : shapes(status)) {
                SCOPED_TRACE(testing::Message() << status << ", " << name << " " << schemeName(scheme));
                Chat c(scheme);
                // Queued twice, once for the stream and once for the plain request, because the
                // stream's refusal does not keep the second request from being sent.
                c.h.server.enqueue(reply);
                c.h.server.enqueue(reply);
                c.ask(u"What is a comet?"_s);
                ASSERT_TRUE(c.failed());
                EXPECT_EQ(c.h.server.requests().size(), 2) << "the stream, then the plain request";
                EXPECT_EQ(c.m().messages().last().content,
                          u"The provider rejected the API key. Open Settings, paste a fresh key, then press Save and "
                          "Test."_s);
            }
        }
    }
}

TEST(ConversationAnswer, APhotoRequestRetriesTextOnlyInTheSameMessage)
{
    Chat c;
    const QString photo = c.h.folders.root() + u"/shot.png"_s;
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These bytes are no picture. The test needs a file that can be read, of the size the
    // attachment states, and looks for the image part in the request without decoding it.
    file.write(QByteArray(64, 'p'));
    file.close();
    const ChatAttachment shot{QUuid::createUuid(), QUrl::fromLocalFile(photo), u"shot.png"_s,
                              ChatAttachment::Kind::photo, 64, std::nullopt};
    LocalHttpServer::Reply dropped = LocalHttpServer::body(200, event(u"Hel"_s) + "data: {\"cho");
    dropped.end = LocalHttpServer::Reply::End::drop;
    c.h.server.enqueue(dropped);
    // The retry without the photo is a stream again, so its answer is queued as one. That also
    // makes it something other than the plain fallback, whose log line must be absent at the end.
    c.h.server.enqueue(streamOf({u"lo"_s, u" again"_s}));
    QStringList contents;
    QObject::connect(&c.m(), &AppModel::changed, &c.m(), [&](AppModel::Field f) {
        if (f == AppModel::Field::messages && c.m().messages().last().role == ChatMessage::Role::assistant)
            contents.append(c.m().messages().last().content);
    });
    const qsizetype answer = c.ask(u"What is in this photo?"_s, {shot});
    ASSERT_TRUE(c.answered());
    // The retry's first token replaces the marked text instead of being added to it, so "lo"
    // stands alone after "Hel". The last entry repeats the text because completion reports a
    // change too.
    EXPECT_EQ(contents, (QStringList{u"Hel"_s, u"Hel\n\n(The reply was cut off.)"_s, u"lo"_s, u"lo again"_s,
                                     u"lo again"_s}))
        << "one message: what came is marked while the retry runs, whose reply then takes its place";
    EXPECT_EQ(c.m().messages().size(), answer + 1);
    ASSERT_EQ(c.h.server.requests().size(), 2);
    EXPECT_TRUE(c.h.server.requests()[0].body.contains("image_url"));
    EXPECT_FALSE(c.h.server.requests()[1].body.contains("image_url"));
    EXPECT_FALSE(test::logLines(c.m()).contains(u"AI streaming fallback used."_s));
}

// A very long reply is shown whole, while the log and the history keep at most 4,000
// characters of it, so later writes stay small.
TEST(ConversationAnswer, ALongReplyIsCappedInTheLogAndHistory)
{
    Chat c;
    QStringList pieces;
    // Each piece is a run of 999 equal letters and a blank, so the reply is just under 50,000
    // characters long and a place to cut comes up every thousand.
    for (int i = 0; i < 50; ++i)
        pieces.append(QString(999, QChar(u'a' + i % 26)) + u' ');
    c.h.server.enqueue(streamOf(pieces));
    c.m().submitUserText(u"Tell me everything"_s, {});
    ASSERT_TRUE(c.answered());
    const QString whole = pieces.join(QString()).trimmed();
    ASSERT_FALSE(c.m().taskHistory().isEmpty());
    // The first 3,999 characters end exactly where the fourth run of letters does, and the
    // ellipsis makes 4,000. The log lines start with a prefix that shifts the runs, so there the
    // same cap falls inside a run and the cut moves back to the blank before it.
    EXPECT_EQ(c.m().taskHistory()[0].summary, whole.first(3999) + u"\u2026"_s);
    EXPECT_EQ(c.m().messages().last().content, whole);
    for (const QString &prefix : {u"Assistant: "_s, u"Completed: "_s}) {
        const auto line = std::ranges::find_if(c.m().logs(), [&](const LocalLogEntry &e) {
            return e.message.startsWith(prefix);
        });
        ASSERT_NE(line, c.m().logs().cend()) << prefix.toStdString();
        EXPECT_LE(line->message.size(), 4000);
        ASSERT_TRUE(line->message.endsWith(u"\u2026"_s));
        // Cut where a run of letters starts, so no token is cut short of what redacts it.
        EXPECT_TRUE((prefix + whole).startsWith(line->message.chopped(1)));
        EXPECT_TRUE(line->message.chopped(1).endsWith(u' '));
    }
    EXPECT_LT(QFileInfo(c.h.logStore.url()).size(), 20'000);
    EXPECT_LT(QFileInfo(c.h.taskHistoryStore.url()).size(), 20'000);
}

// A very long reply or paste was stored whole: in the session archive of the settings file
// (rewritten on every later save) and in the task history. The chat keeps it whole.
TEST(ConversationAnswer, AVeryLongReplyOrPasteIsShownWholeAndStoredCapped)
{
    Chat c;
    // 13 characters repeated 20,000 times make 260,000. The reply further down comes to 240,000,
    // so both are well past what the stores keep.
    const QString paste = u"pasted words "_s.repeated(20'000);
    QStringList pieces;
    for (int i = 0; i < 100; ++i)
        pieces.append(u"reply words "_s.repeated(200));
    const QString whole = text::trimmed(pieces.join(QString()));
    c.h.server.enqueue(streamOf(pieces));
    c.m().submitUserText(paste, {});
    ASSERT_TRUE(c.answered());

    const QList<ChatMessage> &messages = c.m().messages();
    ASSERT_GE(messages.size(), 2);
    EXPECT_EQ(messages[messages.size() - 2].content, text::trimmed(paste)) << "the chat keeps the paste";
    EXPECT_EQ(messages.last().content, whole) << "and the whole reply";

    // Checks that a stored text is a true beginning of the full one followed by the mark, and that
    // the mark states the length that was really kept. Text and mark together stay within the
    // limit, and the kept part may fall short of it by less than 130 characters, so a cut that
    // throws away too much is caught as well.
    const auto expectCapped = [&](const QString &stored, const QString &full, const char *what) {
        const qsizetype cut = stored.lastIndexOf(u"\u2026\n\n[Cut here: "_s);
        // A failed assertion in here leaves the lambda and not the test, so the other stored texts
        // are still checked. The label says which one failed.
        ASSERT_GT(cut, 0) << what;
        const QString kept = stored.first(cut);
        EXPECT_EQ(stored.sliced(cut), text::storageCutMark(kept.size(), kStoredMessageLimit)) << what;
        EXPECT_LE(stored.size(), kStoredMessageLimit) << what;
        EXPECT_TRUE(full.startsWith(kept)) << what;
        EXPECT_GT(kept.size(), kStoredMessageLimit - 130) << what;
    };
    const QList<SessionArchiveEntry> archive = c.m().sessionArchive();
    // The archive is newest first: the reply is at 0 and the paste that asked for it at 1.
    ASSERT_GE(archive.size(), 2);
    expectCapped(archive[0].text, whole, "archived reply");
    expectCapped(archive[1].text, text::trimmed(paste), "archived paste");
    ASSERT_FALSE(c.m().taskHistory().isEmpty());
    expectCapped(c.m().taskHistory()[0].userText, text::trimmed(paste), "request in the history");

    // What the next start reads is as small.
    test::finishWrites();
    // Read through the store and not from the model, so this sees what was written out. The limits
    // on size after it are in bytes of the stored form, which takes in the rest of each entry.
    const QList<SessionArchiveEntry> stored = c.h.sessionArchiveStore.load();
    ASSERT_EQ(stored.size(), archive.size());
    EXPECT_EQ(stored[0].text, archive[0].text);
    EXPECT_LT(c.h.defaults.data(c.h.sessionArchiveStore.defaultsKey()).value.size(), 100'000);
    EXPECT_LT(QFileInfo(c.h.taskHistoryStore.url()).size(), 100'000);
    EXPECT_LT(QFileInfo(c.h.logStore.url()).size(), 100'000);
}

// A reply that is one token longer than any cut keeps was stored as nothing but the mark:
// the cut went back to where the token starts. It is cut at the cap instead.
TEST(ConversationAnswer, AReplyThatIsOneLongTokenIsStoredCutAtTheCapNotEmptied)
{
    Chat c;
    QStringList pieces;
    // Makes 60,000 characters without a blank, so the usual way of moving a cut back to the start
    // of a word finds no place but the very beginning.
    for (int i = 0; i < 100; ++i)
        pieces.append(u"Zq8W"_s.repeated(150));
    const QString token = pieces.join(QString());
    c.h.server.enqueue(streamOf(pieces));
    c.m().submitUserText(u"say one long word"_s, {});
    ASSERT_TRUE(c.answered());
    EXPECT_EQ(c.m().messages().last().content, token) << "the chat keeps it whole";

    // The mark states how much was kept, and how much can be kept depends on the size of the mark.
    // The circle is broken by measuring the mark with the limit itself in place of the kept
    // length, and the rest is the room for text.
    const qsizetype room = kStoredMessageLimit - text::storageCutMark(kStoredMessageLimit, kStoredMessageLimit).size();
    ASSERT_FALSE(c.m().sessionArchive().isEmpty());
    EXPECT_EQ(c.m().sessionArchive()[0].text, token.first(room) + text::storageCutMark(room, kStoredMessageLimit));
    ASSERT_FALSE(c.m().taskHistory().isEmpty());
    EXPECT_EQ(c.m().taskHistory()[0].summary, token.first(3999) + u"\u2026"_s);
    const auto line = std::ranges::find_if(c.m().logs(), [](const LocalLogEntry &e) {
        return e.message.startsWith(u"Assistant: "_s);
    });
    ASSERT_NE(line, c.m().logs().cend());
    // The cap covers the whole line, so the 11 characters of the prefix come off the reply: 3,988
    // of them are kept before the ellipsis.
    EXPECT_EQ(line->message, (u"Assistant: "_s + token).first(3999) + u"\u2026"_s);
}

// The question after a reply of a megabyte carried it whole (a reverse proxy refuses such a
// body, and so does a provider's context), while a program started again has only the stored
// copy of it. The earlier messages go as the stores keep them; the chat shows the reply whole.
TEST(ConversationAnswer, TheQuestionAfterAVeryLongReplySendsTheEarlierMessagesAsStored)
{
    Chat c;
    // 49 characters, 100 times in each of 200 pieces, come to 980,000, about the megabyte that
    // must not go out with the next question.
    QStringList pieces;
    for (int i = 0; i < 200; ++i)
        pieces.append(u"and the tide came in over the sand, wave on wave "_s.repeated(100));
    const QString whole = text::trimmed(pieces.join(QString()));
    c.h.server.enqueue(streamOf(pieces));
    c.ask(u"Tell me the whole story"_s);
    ASSERT_TRUE(c.answered());
    EXPECT_EQ(c.m().messages().last().content, whole) << "the chat shows the whole reply";

    // A moment later, the next question.
    c.h.clock.advance(5s);
    c.h.server.enqueue(streamOf({u"It is about the sea."_s}));
    c.ask(u"In short?"_s);
    // Waits for the text together with the status, so that the completed state of the first answer
    // cannot be mistaken for that of the second.
    ASSERT_TRUE(c.waitFor([&] {
        return c.m().status() == AppStatus::completed && c.m().messages().last().content == u"It is about the sea."_s;
    }));
    ASSERT_EQ(c.h.server.requests().size(), 2);
    const QByteArray &body = c.h.server.requests()[1].body;
    const QJsonArray sent = requestMessages(c.h.server.requests()[1]);
    ASSERT_EQ(sent.size(), 5) << "the system prompt, the greeting, the first question, its reply, the question";
    EXPECT_EQ(sent[4].toObject().value(u"content"_s).toString(), u"In short?"_s);
    // Twice the limit leaves room for one capped reply, the short messages and the JSON around
    // them, but not for the reply at full length.
    EXPECT_LT(body.size(), 2 * kStoredMessageLimit) << "a reply of " << whole.size() << " characters";
    EXPECT_EQ(c.m().messages()[c.m().messages().size() - 3].content, whole) << "the chat still shows it whole";

    // What the program holds of those messages once started again.
    const QList<SessionArchiveEntry> stored = c.restart().sessionArchive();
    // Four entries, newest first: the second answer, its question, the long reply and the first
    // question. The greeting is not archived, so the request holds one message more at its front
    // than the archive has at its end.
    ASSERT_EQ(stored.size(), 4);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The archive runs backwards against the request, where the system prompt and the greeting
        // come first. Entry 3 is therefore matched with message 2, and entry 2 with message 3.
        const SessionArchiveEntry &entry = stored[3 - i];
        const QJsonObject message = sent[2 + i].toObject();
        EXPECT_EQ(message.value(u"role"_s).toString(), toText(entry.role));
        const QString content = message.value(u"content"_s).toString();
        // Compared inside a truth check so that a failure prints the two lengths instead of two
        // very long texts.
        EXPECT_TRUE(content == entry.text) << content.size() << " characters sent, " << entry.text.size() << " stored";
    }
    EXPECT_TRUE(whole.startsWith(stored[2].text.first(stored[2].text.indexOf(u"\u2026"_s))));
}

// Matching a paste of megabytes against every trigger phrase held the window for a long
// moment; a long request is matched on a worker, and a newer request's matches win.
TEST(ConversationAnswer, ALongPasteIsMatchedToSkillsOffTheWindowsThread)
{
    Chat c;
    for (int i = 0; i < 3; ++i)
        c.h.server.enqueue(streamOf({u"Noted."_s}));
    const QString paste = u"Please summarize document: "_s + u"pasted words "_s.repeated(20'000);
    c.m().submitUserText(paste, {});
    // Looked at straight after the call, before the event loop has run. Matches found on the
    // worker can arrive only through that loop, so any seen here would have been made on the
    // calling thread.
    EXPECT_TRUE(c.m().skillMatches().isEmpty()) << "not matched on the window's thread";
    ASSERT_TRUE(c.waitFor([&] { return !c.m().skillMatches().isEmpty(); }));
    EXPECT_EQ(c.m().skillMatches().first().skill.id, u"document-summary"_s);
    ASSERT_TRUE(c.answered());

    // A long request's late matches do not replace those of the request after it.
    c.m().submitUserText(u"Please summarize document: "_s + u"more words "_s.repeated(20'000), {});
    // The stop frees the model while the long request is still being worked on. Without it the
    // next request would be queued behind that one, and the two sets of matches would not compete.
    c.m().submitUserText(u"stop"_s, {});
    c.m().submitUserText(u"write email to the team"_s, {});
    ASSERT_FALSE(c.m().skillMatches().isEmpty());
    EXPECT_EQ(c.m().skillMatches().first().skill.id, u"message-drafting"_s);
    ASSERT_TRUE(c.answered());
    // Checked a second time after the answer, when the long request's matches have had time to
    // come in. The check before it shows that the short request was matched at once.
    ASSERT_FALSE(c.m().skillMatches().isEmpty());
    EXPECT_EQ(c.m().skillMatches().first().skill.id, u"message-drafting"_s);
}

TEST(ConversationAnswer, ALongPasteIsPlannedOffTheWindowsThread)
{
    Chat c;
    for (int i = 0; i < 2; ++i)
        c.h.server.enqueue(streamOf({u"Noted."_s}));
    // The blank stands in front of each repeated part, so the paste has none at its end. Trimming
    // leaves it unchanged, and the plan's text can be compared with it directly.
    const QString paste = u"Summarize this:"_s + u" pasted words"_s.repeated(20'000);
    c.m().submitUserText(paste, {});
    EXPECT_FALSE(c.m().latestPlan()) << "not planned on the window's thread";
    // The status turns to thinking before there is a plan. That makes the model count as busy from
    // the start, although the work has not come back from the worker yet.
    EXPECT_EQ(c.m().status(), AppStatus::thinking);
    ASSERT_TRUE(c.answered());
    ASSERT_TRUE(c.m().latestPlan());
    EXPECT_EQ(c.m().latestPlan()->userText, paste);

    // A stop while the plan is made: that request is neither planned nor asked.
    c.m().submitUserText(u"Summarize this too: "_s + u"more words "_s.repeated(20'000), {});
    c.m().submitUserText(u"stop"_s, {});
    c.m().submitUserText(u"write email to the team"_s, {});
    ASSERT_TRUE(c.answered());
    EXPECT_EQ(c.m().latestPlan()->userText, u"write email to the team"_s);
    // The two are the paste and the mail request. A third would mean that the stopped request was
    // sent after all once its plan was ready.
    EXPECT_EQ(c.h.server.requests().size(), 2);
}

TEST(ConversationAnswer, AMissingKeyFailsWithoutAsking)
{
    Chat c(u"Chat only"_s, std::nullopt);
    TaskProbe::startAsk(c.m(), u"hi"_s);
    ASSERT_TRUE(c.failed());
    EXPECT_EQ(c.m().messages().last().content, u"Your API key is missing. Open Settings in the main window, "
                                                "choose a provider, paste the API key, then press Save and Test."_s);
    EXPECT_TRUE(c.h.server.requests().isEmpty());
}

// A key the keyring cannot give is what failed, not the provider; once the keyring answers
// again, the next question reads the key anew and is answered.
TEST(ConversationAnswer, AKeyTheKeyringCannotGiveSaysSoAndIsReadAgainNextTime)
{
    struct Case {
        test::FakeSecretStore::State keyring;
        QString reply;
    };
    const Case cases[] = {
        {test::FakeSecretStore::State::locked,
         u"I could not read the API key from the keyring. The keyring is locked. Unlock it, then try again."_s},
        {test::FakeSecretStore::State::noService,
         u"I could not read the API key from the keyring. No keyring is running: the session bus has no Secret "
         "Service. Install or start a keyring such as GNOME Keyring or KWallet, then try again."_s},
    };
    for (const Case &k : cases) {
        Chat c;
        // The keyring fails only after the model has started, so a key was set up and the settings
        // are in order. What fails is the reading of it when the question is asked.
        c.h.secrets.setState(k.keyring);
        c.m().submitUserText(u"What is a comet?"_s, {});
        ASSERT_TRUE(c.failed());
        EXPECT_EQ(c.m().messages().last().content, k.reply);
        EXPECT_TRUE(c.h.server.requests().isEmpty());

        c.h.secrets.setState(test::FakeSecretStore::State::available);
        c.h.server.enqueue(streamOf({u"Ice."_s}));
        // The same question again, with no restart and no change of settings between the two. It
        // passes only if the earlier failure was not remembered as an answer about the key.
        c.m().submitUserText(u"What is a comet?"_s, {});
        ASSERT_TRUE(c.answered());
        EXPECT_EQ(c.m().messages().last().content, u"Ice."_s);
    }
}

// A cancelled answer keeps what it showed and ends without a word of its own.
TEST(ConversationAnswer, AStoppedOrSupersededAnswerEndsSilently)
{
    for (bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stop" : "superseded");
        Chat c;
        // Two tokens and then silence, with no end marker. The request is still open when it is
        // cancelled, and left alone it would run into the idle limit and set off the fallback, for
        // which an answer is waiting in the queue.
        LocalHttpServer::Reply stalled = streamOf({u"Half an"_s, u" answer"_s}, false);
        stalled.end = LocalHttpServer::Reply::End::stall;
        c.h.server.enqueue(stalled);
        c.h.server.enqueue(LocalHttpServer::body(200, reply(u"fallback"_s)));
        int stalls = 0;
        QObject::connect(&c.h.server, &LocalHttpServer::stalled, &c.h.server, [&] { ++stalls; });
        AppModel &m = c.m();
        TaskProbe::startAsk(m, u"hi"_s);
        ASSERT_TRUE(c.waitFor([&] { return stalls == 1 && m.messages().size() == 2 &&
                                           m.messages()[1].content == u"Half an answer"_s; }));
        if (stop) {
            m.stopAll();
        } else {
            TaskProbe::supersedeRequest(m);
            // Makes the model look as if a newer request were running, so an old answer that still
            // set a status would be noticed.
            TaskProbe::setStatus(m, AppStatus::thinking);
        }
        // Taken after the cancellation, because a stop may change the status and the chat itself.
        // Whatever differs later has to come from the answer that was cancelled.
        const AppStatus status = m.status();
        const qsizetype messages = m.messages().size();
        // More than the 90 seconds of the idle limit and the 60 of the plain request together, so
        // any timer left behind by the cancelled answer would fire here. The short real wait after
        // it lets its effects arrive.
        c.h.clock.advance(200s);
        QTest::qWait(50);

        EXPECT_EQ(m.status(), status);
        EXPECT_EQ(m.messages().size(), messages);
        EXPECT_EQ(m.messages()[1].content, u"Half an answer"_s);
        EXPECT_EQ(c.h.server.requests().size(), 1) << "no fallback";
        for (const QString &line : test::logLines(m)) {
            EXPECT_FALSE(line.startsWith(u"Failed: "_s));
            EXPECT_NE(line, u"AI streaming fallback used."_s);
        }
    }
}

TEST(ConversationAnswer, ARequestDuringTheAnswerWaitsAndRunsAfterIt)
{
    Chat c;
    AppModel &m = c.m();
    c.h.server.enqueue(streamOf({u"First"_s, u" answer"_s}));
    bool asked = false;
    QObject::connect(&m, &AppModel::changed, &m, [&](AppModel::Field f) {
        if (f == AppModel::Field::messages && !asked && m.messages().size() == 2) {
            // Set before the request is submitted, because the queue notice it posts is a change
            // of messages too and calls this handler again.
            asked = true;
            m.submitUserText(u"second question"_s, {});
        }
    });
    TaskProbe::startAsk(m, u"first question"_s);
    ASSERT_TRUE(c.answered());
    ASSERT_EQ(m.queuedPrompts().size(), 1);
    EXPECT_EQ(m.messages()[2].content,
              u"Queued: second question\n\nI will run this after the current task finishes."_s);
    // The notice was added below the answer while tokens were still to come. The later tokens must
    // find their message by something other than being the last in the chat.
    EXPECT_EQ(m.messages()[1].content, u"First answer"_s) << "the queue notice did not take the answer's place";
    c.h.clock.advance(450ms);
    EXPECT_TRUE(m.queuedPrompts().isEmpty());
    EXPECT_EQ(m.messages().last().content, u"second question"_s);
    EXPECT_EQ(m.messages().last().role, ChatMessage::Role::user);
}

} // namespace

namespace {

TEST(ConversationAnswer, LiveTalkSendsTheVoicePromptAndSixMessages)
{
    Chat c;
    AppModel &m = c.m();
    for (int i = 0; i < 9; ++i)
        m.appendAssistant(u"note %1"_s.arg(i), false);
    TaskProbe::setConversationMode(m, true);
    c.h.server.enqueue(streamOf({u"Sure."_s}));
    // The prompt is built from the turns as they stood when asked; the reply joins them afterwards.
    const auto turnsWhenAsked = m.voiceSessionTurns();
    TaskProbe::startAsk(m, u"talk to me"_s);
    EXPECT_EQ(m.voiceHint(), u"Thinking..."_s);
    ASSERT_TRUE(c.answered());

    const QJsonArray sent = requestMessages(c.h.server.requests()[0]);
    // In a voice conversation the window is six messages instead of eight. Of the greeting and
    // notes 0 to 8 the last six are notes 3 to 8, and the prompt follows as a message of its own
    // because the chat does not end in a typed question.
    ASSERT_EQ(sent.size(), 8) << "the system prompt, the last 6 messages and the prompt";
    EXPECT_EQ(sent[0].toObject().value(u"content"_s).toString(),
              VoicePromptBuilder::systemPrompt(QString(), turnsWhenAsked));
    EXPECT_EQ(m.voiceSessionTurns().size(), turnsWhenAsked.size() + 1) << "the spoken reply is a new turn";
    EXPECT_EQ(sent[1].toObject().value(u"content"_s).toString(), u"note 3"_s);
    EXPECT_EQ(sent[7].toObject().value(u"content"_s).toString(), u"talk to me"_s);
}

// Look at Screen, as the tray and the shortcut ask it: the screenshot goes once in the
// request, with the prompt, though the user's message in the chat carries it too.
TEST(ConversationAnswer, LookAtScreenSendsItsScreenshotOnce)
{
    // In this mode the request goes through to its answer without stopping at a confirmation, so
    // the test can simply wait for the end.
    Chat c(u"Autopilot for safe actions"_s);
    AppModel &m = c.m();
    c.h.server.enqueue(streamOf({u"A terminal is open."_s}));
    // The size before asking is the index of the request itself, not of its answer, and that
    // message is where the screenshot is expected.
    const qsizetype asked = m.messages().size();
    c.ask(u"Look at my screen and help me understand what to do next."_s);
    ASSERT_TRUE(c.answered());
    ASSERT_EQ(m.messages().at(asked).attachments.size(), 1) << "the chat shows the screenshot on the request";
    ASSERT_EQ(c.h.server.requests().size(), 1);
    const QJsonArray sent = requestMessages(c.h.server.requests()[0]);
    int images = 0;
    // Messages that hold plain text have a string as their content, which reads as an empty array
    // here and adds nothing. Only a content made of parts can be counted.
    for (const QJsonValue &message : sent)
        for (const QJsonValue &part : message.toObject().value(u"content"_s).toArray())
            images += part.toObject().value(u"type"_s).toString() == u"image_url"_s;
    EXPECT_EQ(images, 1);
    EXPECT_EQ(c.h.server.requests()[0].body.count("image_url"), 2) << "a type and its value, once";
    const QJsonArray last = sent.last().toObject().value(u"content"_s).toArray();
    EXPECT_TRUE(std::any_of(last.begin(), last.end(), [](const QJsonValue &part) {
        return part.toObject().value(u"type"_s).toString() == u"image_url"_s;
    })) << "with the prompt";
}

// Pause during an answer, as the user presses it: the answer ends at once where it is,
// what came stays in the chat and the archive, and nothing says it completed. A second
// press adds nothing; the next request's task leaves the paused voice state.
TEST(ConversationAnswer, APauseEndsTheAnswerWhereItIs)
{
    Chat c;
    AppModel &m = c.m();
    LocalHttpServer::Reply paced = streamOf({u"One"_s, u" two"_s, u" three"_s});
    paced.paced = true;
    c.h.server.enqueue(paced);
    const QString pauseNotice =
        u"Paused. Move the real mouse or press Stop anytime. Say Continue when you want me to resume."_s;
    const qsizetype answer = c.ask(u"count to three"_s);
    // Tries until the server has a request to write to, since the question needs some turns of the
    // event loop to get there. After the first success exactly one token is out.
    ASSERT_TRUE(c.waitFor([&] { return c.h.server.sendNextChunk(); }));
    ASSERT_TRUE(c.waitFor([&] { return m.messages().size() > answer && m.messages()[answer].content == u"One"_s; }));
    EXPECT_EQ(m.status(), AppStatus::working);

    m.pauseTask();
    m.pauseTask();
    // What the provider sends after the pause reaches nothing.
    c.h.server.sendNextChunk();
    c.h.server.sendNextChunk();
    QTest::qWait(100);
    // Long enough for a completed status to turn idle and for a queue to move, neither of which
    // may happen to a paused task.
    c.h.clock.advance(10s);
    QTest::qWait(50);

    EXPECT_EQ(test::chatTexts(m).mid(answer), (QStringList{u"One"_s, pauseNotice})) << "one notice";
    EXPECT_EQ(m.status(), AppStatus::paused) << "never completed";
    EXPECT_EQ(m.voiceTurnState(), VoiceTurnState::paused);
    ASSERT_FALSE(m.taskHistory().isEmpty());
    EXPECT_EQ(m.taskHistory().first().state, TaskHistoryEntry::State::paused);
    EXPECT_EQ(m.taskHistory().first().summary, u"Paused by user."_s);
    EXPECT_EQ(m.sessionArchive().first().text, u"One"_s) << "the answer as far as it came";
    const QStringList logs = test::logLines(m);
    EXPECT_TRUE(logs.contains(u"Assistant: One"_s));
    EXPECT_EQ(logs.count(u"Task paused."_s), 1);
    for (const QString &line : logs) {
        EXPECT_FALSE(line.startsWith(u"Completed: "_s)) << line.toStdString();
        EXPECT_NE(line, u"AI streaming fallback used."_s);
    }
    EXPECT_EQ(c.h.server.requests().size(), 1);

    c.h.server.enqueue(streamOf({u"Hi."_s}));
    c.ask(u"hello"_s);
    // Read right after the question is asked, before any reply, so it is the start of a new task
    // that clears the paused voice state and not its end.
    EXPECT_EQ(m.voiceTurnState(), VoiceTurnState::idle) << "the next task is not paused";
    EXPECT_EQ(m.voiceHint(), u"Voice ready."_s);
    ASSERT_TRUE(c.answered());
    EXPECT_EQ(m.messages().last().content, u"Hi."_s);
}

// Paused before the provider has sent anything (or before the key was read), the
// question ends without an answer message and without a fallback.
TEST(ConversationAnswer, APauseBeforeTheFirstTokenSendsNothingMore)
{
    Chat c;
    AppModel &m = c.m();
    LocalHttpServer::Reply silent;
    // Without even a status line the request stays open with nothing shown, which is the moment
    // the pause has to hit.
    silent.sendHead = false;
    silent.end = LocalHttpServer::Reply::End::stall;
    c.h.server.enqueue(silent);
    c.h.server.enqueue(LocalHttpServer::body(200, reply(u"fallback"_s)));
    const qsizetype answer = c.ask(u"what is a comet?"_s);
    // The pause comes once the request has arrived, so it ends a question that is already on its
    // way. No token can have been shown at that point.
    ASSERT_TRUE(c.waitFor([&] { return c.h.server.requests().size() == 1; }));
    m.pauseTask();
    // Outlasts the limits of the stream and of the plain request. A pause that left the request
    // running would show up as the queued fallback answer or as a failure in the chat.
    c.h.clock.advance(200s);
    QTest::qWait(100);
    EXPECT_EQ(test::chatTexts(m).mid(answer),
              QStringList{u"Paused. Move the real mouse or press Stop anytime. Say Continue when you want me to "
                          u"resume."_s});
    EXPECT_EQ(m.status(), AppStatus::paused);
    EXPECT_EQ(c.h.server.requests().size(), 1) << "no fallback";
}

} // namespace
