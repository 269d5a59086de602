// Speaks a 420-character answer with the system voice and reports how long after
// startSpeaking() the first samples reach the audio sink, and how long the call itself
// holds the main thread. Needs an audio output (scripts/bench starts a silent one).
#include "platform/linux/EspeakSpeechSynthesizer.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>

#include <benchmark/benchmark.h>

#include <vector>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString answer =
    u"Here is a summary of what I found. The meeting with the design team moved to Thursday at three in the "
    u"afternoon, and the room changed to the small one on the second floor. Two people asked for the slides in "
    u"advance, so I attached them to the invitation. The budget review is still open; finance wants the final "
    u"numbers by Friday, noon. I also drafted a reply to the supplier about the late delivery. Shall I send it now?"_s;

void BM_SystemVoiceFirstAudio(benchmark::State &state)
{
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        state.SkipWithError("no audio output: start a sound server (scripts/bench does)");
        return;
    }
    SystemClock clock;
    EspeakSpeechSynthesizer synthesizer(clock);
    synthesizer.voices(); // the voice list is read once per synthesizer, before speaking
    std::vector<double> calls;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!synthesizer.startSpeaking(answer, {})) {
            state.SkipWithError("the sink refused to start");
            return;
        }
        calls.push_back(double(timer.nsecsElapsed()) / 1e6);
        while (synthesizer.framesPlayed() == 0 && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        synthesizer.stopSpeaking();
    }
    double longestCall = 0;
    for (double c : calls)
        longestCall = std::max(longestCall, c);
    state.counters["longest_call_ms"] = longestCall;
    state.SetLabel("target: first audio <= 30ms after speak (" + std::to_string(answer.size()) + " characters)");
}
BENCHMARK(BM_SystemVoiceFirstAudio)->UseManualTime()->Iterations(20)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
