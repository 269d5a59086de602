#include "services/SessionArchiveStore.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>
#include <QStringList>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

// A full archive of long messages: prose with capitals, accented and decomposed
// letters, emoji and line feeds, about 2,500 characters each.
QList<SessionArchiveEntry> fullArchive()
{
    const QStringList words{u"the"_s,      u"Assistant"_s, u"opened"_s,  u"Café"_s,     u"naïve"_s,   u"résumé"_s,
                            u"project"_s,  u"İzmir"_s,     u"schedule"_s, u"Straße"_s,  u"meeting"_s, u"notes"_s,
                            u"👍🏽"_s,       u"deploy"_s,    u"cafe\u0301"_s, u"QUARTERLY"_s, u"budget,"_s, u"review."_s,
                            u"window"_s,   u"browser"_s,   u"Ελληνικά"_s, u"файл"_s,    u"summary"_s, u"today"_s};
    QList<SessionArchiveEntry> entries;
    quint32 seed = 12345;
    for (int i = 0; i < SessionArchiveStore::kMaxEntries; ++i) {
        QString text;
        while (text.size() < 2500) {
            seed = seed * 1664525u + 1013904223u;
            text += words[int((seed >> 8) % quint32(words.size()))];
            text += (seed & 0x1f) == 0 ? u'\n' : u' ';
        }
        // A rare word, only in a few of the oldest entries: the scan goes through the whole list.
        if (i % 150 == 149)
            text += u" Zanzibar"_s;
        entries.append(SessionArchiveEntry::make(i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user, text,
                                                 {u"report-"_s + QString::number(i) + u".pdf"_s},
                                                 QDateTime::currentDateTimeUtc()));
    }
    return entries;
}

const QList<SessionArchiveEntry> &archive()
{
    static const QList<SessionArchiveEntry> entries = fullArchive();
    return entries;
}

// Each query runs as the user types in the Memory tab.
constexpr double kTargetMs = 1.0;

void searchFor(benchmark::State &state, const QString &query)
{
    const auto &entries = archive();
    qsizetype hits = 0;
    for (auto _ : state) {
        const auto results = SessionArchiveStore::search(query, entries);
        hits = results.size();
        benchmark::DoNotOptimize(results);
    }
    state.counters["hits"] = double(hits);
    state.counters["target_ms"] = kTargetMs;
    state.SetLabel("target: at most 1 ms per query");
}

// No entry matches: every entry is folded and scanned.
void BM_SearchNoMatch(benchmark::State &state) { searchFor(state, u"xylophone quartz"_s); }
// A few old entries match: a full scan plus snippets.
void BM_SearchRareWord(benchmark::State &state) { searchFor(state, u"ZANZIBAR"_s); }
// A term beyond ASCII that no entry holds: every entry is folded.
void BM_SearchNoMatchAccented(benchmark::State &state) { searchFor(state, u"xylophone naïveté"_s); }
// Nearly every entry matches: the first 20 hits, with snippets around a non-ASCII term.
void BM_SearchCommonWord(benchmark::State &state) { searchFor(state, u"İZMİR schedule"_s); }

// Loading the full archive at start: every entry is decoded and folded once.
void BM_LoadFullArchive(benchmark::State &state)
{
    const QJsonArray stored = json::encodeList(archive(), [](const SessionArchiveEntry &e) { return e.toJson(); });
    for (auto _ : state) {
        auto loaded = json::decodeList<SessionArchiveEntry>(stored, SessionArchiveEntry::fromJson);
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["entries"] = double(stored.size());
}

} // namespace

BENCHMARK(BM_SearchNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchNoMatchAccented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchRareWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCommonWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFullArchive)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
