#include "support/ModelHarness.h"
#include "support/SeededRandom.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tavro;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using test::LocalHttpServer;

namespace {

QByteArray streamEvent(const QString &content)
{
    const QJsonObject choice{{u"index"_s, 0}, {u"delta"_s, QJsonObject{{u"content"_s, content}}}};
    return "data: " + QJsonDocument(QJsonObject{{u"choices"_s, QJsonArray{choice}}}).toJson(QJsonDocument::Compact) +
           "\n\n";
}

// A provider's answer: streamed quickly, trickled, cut off, refused, or one that never comes.
LocalHttpServer::Reply providerReply(test::SeededRandom &random)
{
    const QList<QByteArray> words{streamEvent(u"One "_s), streamEvent(u"answer "_s), streamEvent(u"here."_s)};
    switch (random.below(5)) {
    case 0:
        return LocalHttpServer::chunked(200, words + QList<QByteArray>{"data: [DONE]\n\n"}, 1,
                                        {{"Content-Type", "text/event-stream"}});
    case 1: {
        LocalHttpServer::Reply slow = LocalHttpServer::chunked(200, words, 40, {{"Content-Type", "text/event-stream"}});
        slow.end = LocalHttpServer::Reply::End::stall;
        return slow;
    }
    case 2: {
        LocalHttpServer::Reply cut = LocalHttpServer::chunked(200, words, 1, {{"Content-Type", "text/event-stream"}});
        cut.end = LocalHttpServer::Reply::End::drop;
        return cut;
    }
    case 3:
        return LocalHttpServer::body(401, R"({"error":{"message":"bad key"}})");
    default: {
        LocalHttpServer::Reply silent;
        silent.sendHead = false;
        silent.end = LocalHttpServer::Reply::End::stall;
        return silent;
    }
    }
}

// A whole answer of half a megabyte: the fallback after a refused stream reads it on a
// worker, and the next request, which carries it, is written on one.
LocalHttpServer::Reply largeWholeAnswer()
{
    const QJsonObject message{{u"role"_s, u"assistant"_s}, {u"content"_s, QString(u"long answer "_s).repeated(45'000)}};
    const QJsonObject choice{{u"index"_s, 0}, {u"message"_s, message}};
    return LocalHttpServer::body(200, QJsonDocument(QJsonObject{{u"choices"_s, QJsonArray{choice}}}).toJson(),
                                 {{"Content-Type", "application/json"}});
}

// What a person does next: a request through the submit road (questions, desktop actions,
// memories, routines, the swarm, stop and pause words), or another control of the windows.
void act(AppModel &m, test::ModelHarness &h, test::SeededRandom &random)
{
    static const QStringList requests{
        u"what is the capital of France?"_s,
        u"draft a short note to my team about the release"_s,
        u"open Files"_s,
        u"open https://example.org"_s,
        u"search the web for tea"_s,
        u"remember that I like green tea"_s,
        u"run routine 1"_s,
        u"ask the agent swarm to plan a launch"_s,
        u"read my clipboard"_s,
        u"look at my screen"_s,
        u"click 2"_s,
        u"type hello world"_s,
        u"stop"_s,
        u"pause"_s,
        u"continue"_s,
        u"show launch readiness"_s,
        u"save a note: buy milk"_s,
    };
    switch (random.below(24)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        h.server.enqueue(providerReply(random));
        if (random.below(3) == 0)
            h.server.enqueue(largeWholeAnswer());
        m.submitUserText(requests[random.below(quint32(requests.size()))], {});
        break;
    case 5:
        if (m.pendingConfirmation())
            m.confirmPendingTask();
        else
            m.stopAll();
        break;
    case 6:
        m.startConversationMode();
        break;
    case 7:
        h.server.enqueue(providerReply(random));
        (void)m.testProviderConnection(std::nullopt);
        break;
    case 8:
        (void)m.exportDiagnosticsReport();
        break;
    case 9:
        (void)m.captureScreenAttachment();
        break;
    case 10:
        m.clearLogs();
        break;
    case 11:
        m.toggleDictation();
        break;
    case 12:
        // The recognizer's result, also for a listening session that has ended.
        if (!h.recognizer.tasks().isEmpty())
            h.recognizer.deliver(SpeechRecognizer::Outcome{
                SpeechRecognitionUpdate{u"what time is it"_s, random.below(2) == 0}, std::nullopt});
        break;
    case 13:
        if (!h.synthesizer.utterances().isEmpty())
            h.synthesizer.finish();
        break;
    case 14:
        if (!h.players->players.isEmpty())
            h.players->players.last()->end();
        break;
    case 15:
        h.server.enqueue(providerReply(random));
        (void)m.refreshModels(std::nullopt);
        break;
    case 16:
        (void)m.saveProviderSettings(m.providerConfig(), random.below(2) == 0 ? u"sk-new-key"_s : QString());
        break;
    case 17: {
        const QString file = h.folders.documents() + u"/note.txt"_s;
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write("a small note");
        out.close();
        (void)m.addAttachments({QUrl::fromLocalFile(file)});
        break;
    }
    case 18:
        h.server.enqueue(providerReply(random));
        m.submitUserText(u"Please summarize document: "_s + u"pasted words "_s.repeated(2'000), {});
        break;
    case 19:
        m.deleteMemoryAndLogs();
        break;
    case 20:
        (void)m.saveVoiceSettings(VoiceConfiguration{u"openai"_s, u"OpenAI TTS"_s, u"tts-1"_s, u"alloy"_s,
                                                     h.server.baseAddress(u"/v1"_s)},
                                  u"vk-voice"_s);
        break;
    case 21:
        h.server.enqueue(LocalHttpServer::body(200, QByteArray("ID3-audio"), {{"Content-Type", "audio/mpeg"}}));
        (void)m.testVoice(std::nullopt);
        break;
    // The keyring sits on its answers, as while an unlock prompt is open, or gives them.
    case 22:
        h.secrets.holdAnswers();
        break;
    default:
        h.secrets.releaseAnswers();
        break;
    }
}

// Lets time pass: the event loop turns a few times, and the clock moves on, so timers,
// countdowns and retries come due.
void passTime(test::ModelHarness &h, test::SeededRandom &random)
{
    for (quint32 turns = random.below(6); turns > 0; --turns)
        QCoreApplication::processEvents();
    if (random.below(2) == 0)
        h.clock.advance(std::chrono::milliseconds(random.below(9000)));
}

// A model made per input and dropped while its requests are in flight, its writes queued
// and its timers running, many in one process, as a fuzzer of the submit road runs it:
// whatever goes on after a model is gone must not touch it (AddressSanitizer reports
// any such touch and ends the test).
TEST(ModelLifetime, ManyModelsMadeUsedAndDroppedMidWayLeaveNothingThatTouchesThem)
{
    test::SeededRandom random(20240611);
    for (int round = 0; round < 12; ++round) {
        test::ModelHarness h;
        const ProviderConfiguration local{u"custom"_s, u"Local"_s, u"local-model"_s, h.server.baseAddress(u"/v1/"_s)};
        static const QString modes[] = {u"Chat only"_s, u"Ask before actions"_s, u"Autopilot for safe actions"_s};
        for (int made = 0; made < 8; ++made) {
            const test::ModelHarness::Given given{.providerKey = u"sk-local-test"_s,
                                                  .providerConfig = local,
                                                  .safetyMode = modes[random.below(3)],
                                                  .accessibilityTrusted = random.below(2) == 0};
            // Some keyrings sit on their answers, as while an unlock prompt is open.
            const bool silentKeyring = random.below(4) == 0;
            // The answers a dropped model still waited for come now.
            h.secrets.releaseAnswers();
            if (silentKeyring)
                h.secrets.holdAnswers();
            // Some are dropped before their start-up load has ended.
            AppModel &m = silentKeyring || random.below(4) == 0 ? h.build(given) : h.start(given);
            if (!m.hasLoadedStoredState())
                (void)m.load();
            for (quint32 steps = 1 + random.below(6); steps > 0; --steps) {
                act(m, h, random);
                passTime(h, random);
            }
            h.destroyModel();
            // What outlives the model comes due now.
            passTime(h, random);
            h.clock.advance(70s);
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        }
        // A keyring that answers at last answers before the program ends.
        h.secrets.releaseAnswers();
        h.clock.advance(70s);
        QCoreApplication::processEvents();
    }
    SUCCEED();
}

} // namespace
