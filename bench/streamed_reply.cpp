#include "AppModel.h"
#include "AnswerProbe.h"
#include "AppServices.h"
#include "EventStreamServer.h"
#include "TranscriptBench.h"
// The benchmark publishes the earlier messages as the model's tests do.
#include "../tests/support/ModelProbe.h"
#include "views/chat/ChatView.h"
#include "views/chat/ChatViewActions.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <QCoroTask>

#include <vector>

using namespace Qt::Literals::StringLiterals;

using namespace tavro;
using namespace tavro::bench;

namespace {

constexpr int kTokens = 5000;
constexpr int kWindow = 500;


// 5,000 tokens from the local server through the model's token handler into one message
// shown in the chat view, each token timed from the one before: the first and the last
// 500, and the whole reply after 20 earlier messages beside the same after 300,
// alternating. Tokens come as fast as the stream is read, so the view's cost per token is
// what grows, if anything does.
struct Reply {
    double firstUs = 0;
    double lastUs = 0;
    double wholeUs = 0;
};

Reply answer(AppServices &services, const ProviderConfiguration &config, int earlier)
{
    AppModel &model = services.model();
    test::ModelProbe::setMessages(model, conversation(earlier));
    serveFor(300);
    std::vector<qint64> stamps;
    stamps.reserve(kTokens + 2);
    QElapsedTimer clock;
    clock.start();
    const auto connection = QObject::connect(&model, &AppModel::changed, &model, [&](AppModel::Field f) {
        if (f == AppModel::Field::messages)
            stamps.push_back(clock.nsecsElapsed());
    });
    QList<ChatMessage> messages = model.messages();
    messages.append(
        ChatMessage::make(ChatMessage::Role::user, u"Tell me a long story."_s, QDateTime::currentDateTimeUtc()));
    OpenAICompatibleClient client(services.http(), config, u"bench-key"_s);
    QCoro::waitFor(test::TaskProbe::answer(model, client, messages));
    QObject::disconnect(connection);
    // One change per token, then the completion's.
    if (stamps.size() < size_t(kTokens))
        return {};
    return {double(stamps[kWindow] - stamps[0]) / kWindow / 1000.0,
            double(stamps[kTokens - 1] - stamps[kTokens - 1 - kWindow]) / kWindow / 1000.0,
            double(stamps[kTokens - 1] - stamps[0]) / (kTokens - 1) / 1000.0};
}

void BM_StreamedReplyIntoTheChatView(benchmark::State &state)
{
    QTemporaryDir home;
    useHome(home.path());
    EventStreamServer server(wordStream(kTokens));
    AppServices services;
    QCoro::waitFor(services.start());
    AppModel &model = services.model();
    ModelChatActions actions(model);
    ChatView view(model, actions, services.workspace());
    view.resize(700, 700);
    view.show();
    serveFor(300);
    const ProviderConfiguration config{u"custom"_s, u"Local"_s, u"local-model"_s, server.baseAddress()};

    std::vector<double> first20, last20, whole20, whole300, last300;
    for (auto _ : state) {
        const Reply a = answer(services, config, 20);
        const Reply b = answer(services, config, 300);
        if (a.wholeUs == 0 || b.wholeUs == 0) {
            state.SkipWithError("the stream ended early");
            return;
        }
        first20.push_back(a.firstUs);
        last20.push_back(a.lastUs);
        whole20.push_back(a.wholeUs);
        whole300.push_back(b.wholeUs);
        last300.push_back(b.lastUs);
    }
    std::vector<double> ratio;
    for (size_t i = 0; i < whole20.size(); ++i)
        ratio.push_back(whole300[i] / whole20[i]);
    spread(state, "first500_us_per_token", first20);
    spread(state, "last500_us_per_token", last20);
    spread(state, "us_per_token_at_20", whole20);
    spread(state, "us_per_token_at_300", whole300);
    spread(state, "last500_at_300_us", last300);
    spread(state, "at_300_over_at_20", ratio);
    state.SetLabel("target: per token at 300 messages <= 1.2x at 20; the last 500 <= 1.2x the first 500");
}

} // namespace

BENCHMARK(BM_StreamedReplyIntoTheChatView)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
