#pragma once

#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "support/StreamedAnswer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace tavro::test {

inline const QString kLiveTalkHint = QStringLiteral("Listening. Pause when you are done.");

// The model over its doubles, with the recognizer and synthesizer driven by the test
// and every voice hint and state the model showed recorded in order.
class VoiceBench {
public:
    using Probe = ModelProbe;

    // `answered`: the chat provider is the local server, with a key, so a sent turn is
    // really answered from what the test queues there.
    explicit VoiceBench(bool answered = false)
    {
        if (answered) {
            m = &h.start({.providerKey = QStringLiteral("sk-local-test"),
                          .providerConfig = ProviderConfiguration{QStringLiteral("custom"), QStringLiteral("Local"),
                                                                  QStringLiteral("local-model"),
                                                                  h.server.baseAddress(QStringLiteral("/v1/"))}});
        } else {
            m = &h.start();
        }
        QObject::connect(m, &AppModel::changed, [this](AppModel::Field field) {
            if (field == AppModel::Field::voiceHint)
                hints.append(m->voiceHint());
            else if (field == AppModel::Field::voiceTurnState)
                states.append(m->voiceTurnState());
        });
    }

    // Runs what was posted to the main thread: engine starts, results, completions.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    void advance(std::chrono::milliseconds by)
    {
        h.clock.advance(by);
        settle();
    }

    void listen()
    {
        m->startListening();
        settle();
    }
    void liveTalk()
    {
        Probe::beginConversationMode(*m);
        settle();
    }
    // The recognizer reports for the latest recognition, or for the one at `task`.
    void hear(const QString &transcript, bool isFinal = false, qsizetype task = -1)
    {
        h.recognizer.deliver({SpeechRecognitionUpdate{transcript, isFinal}, std::nullopt}, task);
        settle();
    }
    void failRecognition(const QString &error)
    {
        h.recognizer.deliver({std::nullopt, error});
        settle();
    }
    // A reply of the assistant as the conversation hands it over to be spoken.
    void reply(const QString &text)
    {
        Probe::speakAssistant(*m, text);
        settle();
    }

    // A streamed reply of one chunk, as a provider sends it (with `answered`).
    void queueAnswer(const QString &content) { h.server.enqueue(test::streamedAnswer(content)); }

    bool logged(const QString &line) const
    {
        for (const LocalLogEntry &entry : m->logs())
            if (entry.message == line)
                return true;
        return false;
    }
    int recognitions() const { return int(h.recognizer.tasks().size()); }

    ModelHarness h;
    AppModel *m = nullptr;
    QStringList hints;
    QList<VoiceTurnState> states;
};

class VoiceSessionTest : public testing::Test, public VoiceBench {};

class AnsweredVoiceSessionTest : public testing::Test, public VoiceBench {
public:
    AnsweredVoiceSessionTest()
        : VoiceBench(true)
    {
    }
};

} // namespace tavro::test
