#include "platform/linux/PocketSphinxRecognizer.h"

#include "core/MainThread.h"
#include "core/TextUtils.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QtEndian>

#include <QLoggingCategory>
#include <QSet>

#include <pocketsphinx.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <future>
#include <limits>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

Q_LOGGING_CATEGORY(lcRecognizer, "tavro.speech.recognizer")

constexpr qsizetype bytesPerBuffer = PocketSphinxRecognizer::framesPerBuffer * 2;

// Debian's model folder holds one folder per language.
QString hmmPath(const QString &dir) { return dir + u"/en-us/en-us"_s; }
QString dictionaryPath(const QString &dir) { return dir + u"/en-us/cmudict-en-us.dict"_s; }
QString languageModelPath(const QString &dir) { return dir + u"/en-us/en-us.lm.bin"_s; }

} // namespace

// One recognition: its handler and whether it was cancelled. Outcomes found on the
// worker are handed to the main thread, where the handler runs with no lock held and
// only while the task is not cancelled; so once cancel() has run on the main thread,
// nothing more reaches the handler.
struct PocketSphinxRecognizer::TaskState : std::enable_shared_from_this<TaskState> {
    // Main thread only.
    OutcomeHandler handler;
    std::atomic<bool> cancelled{false};

    // Any thread.
    void deliver(Outcome outcome)
    {
        if (cancelled)
            return;
        postToMainThread([self = shared_from_this(), outcome = std::move(outcome)] {
            if (self->cancelled || !self->handler)
                return;
            // The handler may cancel the task, which drops the stored one.
            const OutcomeHandler handler = self->handler;
            handler(outcome);
        });
    }
    // Main thread.
    void cancel()
    {
        cancelled = true;
        handler = nullptr;
    }
    bool isCancelled() const { return cancelled; }
};

namespace {

// A word of a decoded utterance, with the frames it spans, its acoustic score and, where
// asked for, its phones.
struct HeardWord {
    QString text;
    int start = 0;
    int end = 0;
    qint32 acoustic = 0;
    QStringList phones;
    // The general model's word lattice's posterior for the word at its time, where asked for.
    double posterior = 0;
};

// Silences, noises and the grammar's empty steps ("(NULL)") are not words; "read(2)" is the
// dictionary's second way to say "read".
bool isSpokenWord(QStringView word)
{
    return !word.isEmpty() && !word.startsWith(u'<') && !word.startsWith(u'[') && !word.startsWith(u'(') &&
           !word.startsWith(u"++");
}

QString withoutVariant(QString word)
{
    if (word.endsWith(u')')) {
        const qsizetype open = word.lastIndexOf(u'(');
        if (open > 0)
            word.truncate(open);
    }
    return word;
}

// The phones of the en-US acoustic model; the user's own words after a command are heard by
// the grammar as any run of them, so the command's words can be told from what follows.
constexpr std::array<const char *, 39> phones{
    "AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D", "DH", "EH", "ER", "EY",
    "F",  "G",  "HH", "IH", "IY", "JH", "K",  "L",  "M", "N",  "NG", "OW", "OY",
    "P",  "R",  "S",  "SH", "T",  "TH", "UH", "UW", "V", "W",  "Y",  "Z",  "ZH",
};
constexpr const char *dictationRule = "dictation_";
constexpr const char *speechNoiseWord = "speech_noise_";
constexpr const char *dictationPhonePrefix = "dictation_";
// The weight of one more phone of the user's own words. At 1e-4 a run of phones still
// beat "open youtube" and "stop" said by espeak-ng. Where the sounds fit the acoustic model
// less well (a voice, room or line it was not trained on), a run of context-free phones fits
// them better than a command's own words do: at 1e-15 rather than 1e-10, 87 commands in 100
// plan as typed on the tuning voices of bench/speech_commands.cpp and 81 through its rooms
// (82 and 77 before), and the user's words after "search for" are still told from the
// command; 1e-12 lies in between, 1e-20 does as 1e-15.
constexpr double phoneCost = 1e-15;

bool isDictationPhone(QStringView word)
{
    return word.startsWith(QLatin1StringView(dictationPhonePrefix));
}

// The search keeps its scores shifted right by this many bits (its SENSCR_SHIFT).
constexpr int scoreShift = 10;

// How alike two runs of phones are: 1 the same, 0 nothing in common (one less the edit
// distance over the longer one's length).
double likeness(const QStringList &a, const QStringList &b)
{
    if (a.isEmpty() || b.isEmpty())
        return 0;
    return 1.0 - double(text::editDistance(a, b)) / double(std::max(a.size(), b.size()));
}

// The least share of one word's phones that line up with equal phones of `heard`; 0 where a
// word has no phones.
double wordsHeard(const QList<HeardWord> &words, const QStringList &heard)
{
    QStringList all;
    for (const HeardWord &w : words)
        all += w.phones;
    const QList<bool> matched = text::matchedInAlignment(all, heard);
    double least = words.isEmpty() ? 0 : 1;
    qsizetype at = 0;
    for (const HeardWord &w : words) {
        const qsizetype count = w.phones.size();
        if (count == 0)
            return 0;
        least = std::min(least, double(std::count(matched.begin() + at, matched.begin() + at + count, true)) / double(count));
        at += count;
    }
    return least;
}

// A command's path through the grammar, and what its words' scores hold beside the sounds.
struct CommandPath {
    QList<HeardWord> segments;
    // What the grammar's decoder adds to the score of every word it enters, in the units of
    // the segments' scores; taken off, they are the sounds' own.
    qint32 wordPenalty = 0;
    // The lattice's posterior for the path and the least of its command words', 0 to 1.
    double posterior = 0;
    double wordPosterior = 0;
};

// What the search that weighs the grammar's readings heard: its command words, its posterior
// for its path and the least of its words'.
struct Weighed {
    QStringList words;
    double posterior = 0;
    double wordPosterior = 0;
};

// Decoder settings both searches share. Every senone is scored in every frame: the decoder
// scores a frame against the best of the senones it computed, so a search that computes only
// those of its few live words (the grammar near its end) would seem to fit any sounds, and
// the two searches' scores could not be compared. No second pass over the lattice: the path
// the search found is what is compared and sent, and it is there as soon as the audio ends.
constexpr std::array<const char *, 4> comparableScores{"-compallsen", "yes", "-bestpath", "no"};

} // namespace

// The decoders. The general one hears every utterance and gives the partial results, on the
// worker thread; with commands, the grammar's hears the same audio on a thread of its own.
struct PocketSphinxRecognizer::Decoder : std::enable_shared_from_this<Decoder> {
    // How a grammar hears the user's own words after a command.
    enum class FreeText { phones, speechNoise };
    Options options;
    // The command grammar decodes on a thread of its own, beside the general model, so the
    // end of an utterance waits for the slower of the two, not for both one after the other.
    std::shared_ptr<QObject> commandWorker;
    // The search that weighs the grammar's readings, on a thread of its own too: on a busy
    // machine, one thread for both fell seconds behind the microphone.
    std::shared_ptr<QObject> verifierWorker;
    cmd_ln_t *config = nullptr;
    ps_decoder_t *ps = nullptr;
    cmd_ln_t *commandConfig = nullptr;
    ps_decoder_t *commands = nullptr;
    cmd_ln_t *verifierConfig = nullptr;
    ps_decoder_t *verifier = nullptr;
    qint32 commandWordPenalty = 0;
    bool triedToLoad = false;
    // Held, not just pointed at: a new task made where a freed one lived must not be
    // taken for it and continue its utterance.
    std::shared_ptr<TaskState> current;
    QString lastHypothesis;

    ~Decoder()
    {
        if (verifier)
            ps_free(verifier);
        if (verifierConfig)
            cmd_ln_free_r(verifierConfig);
        if (commands)
            ps_free(commands);
        if (commandConfig)
            cmd_ln_free_r(commandConfig);
        if (ps)
            ps_free(ps);
        if (config)
            cmd_ln_free_r(config);
    }

    bool load()
    {
        if (triedToLoad)
            return ps != nullptr;
        triedToLoad = true;
        const QByteArray hmm = hmmPath(options.modelDirectory).toLocal8Bit();
        const QByteArray dict = dictionaryPath(options.modelDirectory).toLocal8Bit();
        const QByteArray lm = languageModelPath(options.modelDirectory).toLocal8Bit();
        // The language model is named only without a grammar: it is large and slow to load.
        if (options.grammar)
            config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(),
                                 "-logfn", "/dev/null", "-samprate", "16000", nullptr);
        else
            // No second pass over the whole utterance at its end (-fwdflat, -bestpath): it made
            // the final result come one to three seconds after the audio ended. At most 3000
            // HMMs a frame: a third less work a second of speech for the same words on the
            // test recordings, so the decoder keeps up with the microphone on a busy machine.
            // Scores comparable with the grammar's where commands are heard beside it.
            config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(), "-lm",
                                 lm.constData(), "-fwdflat", "no", "-maxhmmpf", "3000", "-logfn", "/dev/null",
                                 "-samprate", "16000", comparableScores[0],
                                 options.commands ? comparableScores[1] : "no", comparableScores[2],
                                 comparableScores[3], nullptr);
        if (!config)
            return false;
        ps = ps_init(config);
        if (!ps)
            return false;
        if (options.grammar) {
            const QByteArray grammar = options.grammar->toUtf8();
            if (ps_set_jsgf_string(ps, "grammar", grammar.constData()) != 0 || ps_set_search(ps, "grammar") != 0) {
                ps_free(ps);
                ps = nullptr;
                return false;
            }
        } else if (options.commands) {
            // Without the commands the general model still serves.
            if (!loadCommands(hmm, dict))
                qCWarning(lcRecognizer) << "the command grammar could not be loaded; only the general model listens";
        }
        return true;
    }

    bool loadCommands(const QByteArray &hmm, const QByteArray &dict)
    {
        commandConfig = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(),
                                    "-logfn", "/dev/null", "-samprate", "16000", comparableScores[0],
                                    comparableScores[1], comparableScores[2], comparableScores[3], nullptr);
        if (!commandConfig || !(commands = commandSearch(commandConfig, FreeText::phones)))
            return false;
        // The word insertion penalty, scaled as the search scales it (by the language weight,
        // in the units of the segments' scores).
        commandWordPenalty = qint32(logmath_log(ps_get_logmath(commands), cmd_ln_float32_r(commandConfig, "-wip")) *
                                    cmd_ln_float32_r(commandConfig, "-lw")) >>
                             scoreShift;
        // Without the search that weighs its readings, no reading is near certain.
        if (!loadVerifier(hmm, dict))
            qCWarning(lcRecognizer) << "the command grammar's readings cannot be weighed; none is near certain";
        return true;
    }

    // A third search over the same audio, for what PocketSphinx itself knows of its confidence
    // in a reading (ps_get_prob: the word lattice's posterior, with -bestpath on). Its grammar
    // is the commands', with the user's own words one word of speech-like noise instead of
    // the run of phones: a lattice of phone runs takes seconds to build, and spreads its
    // weight over every way to spell the same sounds.
    bool loadVerifier(const QByteArray &hmm, const QByteArray &dict)
    {
        verifierConfig = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(),
                                     "-logfn", "/dev/null", "-samprate", "16000", "-bestpath", "yes", nullptr);
        return verifierConfig && (verifier = commandSearch(verifierConfig, FreeText::speechNoise));
    }

    // A decoder whose one search is the commands' grammar; none where it cannot be made.
    ps_decoder_t *commandSearch(cmd_ln_t *config, FreeText freeText)
    {
        ps_decoder_t *decoder = ps_init(config);
        if (!decoder)
            return nullptr;
        const QByteArray grammar = preparedGrammar(decoder, *options.commands, freeText).toUtf8();
        if (ps_set_jsgf_string(decoder, "commands", grammar.constData()) != 0 || ps_set_search(decoder, "commands") != 0) {
            ps_free(decoder);
            return nullptr;
        }
        return decoder;
    }

    // What the verifier heard, with its posteriors.
    static Weighed weighed(ps_decoder_t *verifier)
    {
        Weighed w;
        const int32 sentence = ps_get_prob(verifier);
        logmath_t *logmath = ps_get_logmath(verifier);
        double least = 1;
        for (ps_seg_t *seg = ps_seg_iter(verifier); seg; seg = ps_seg_next(seg)) {
            const QString word = QString::fromUtf8(ps_seg_word(seg));
            if (!isSpokenWord(word) || word == QLatin1StringView(speechNoiseWord))
                continue;
            qint32 acoustic = 0;
            qint32 language = 0;
            qint32 backoff = 0;
            least = std::min(least, logmath_exp(logmath, ps_seg_prob(seg, &acoustic, &language, &backoff)));
            w.words.append(withoutVariant(word));
        }
        w.posterior = std::clamp(logmath_exp(logmath, sentence), 0.0, 1.0);
        w.wordPosterior = std::clamp(least, 0.0, 1.0);
        return w;
    }

    // The verifier's posteriors for the reading, where its best path says the reading's
    // command words; otherwise none.
    static void weigh(const Weighed &verified, CommandPath &path)
    {
        QStringList reading;
        for (const HeardWord &w : path.segments) {
            if (isDictationPhone(w.text))
                break;
            if (isSpokenWord(w.text))
                reading.append(withoutVariant(w.text));
        }
        if (verified.words.isEmpty() || verified.words != reading) {
            qCDebug(lcRecognizer) << "the verifier heard" << verified.words << "for the reading" << reading;
            return;
        }
        path.posterior = verified.posterior;
        path.wordPosterior = verified.wordPosterior;
    }

    // The phones of a word the decoder's dictionary knows; empty when it does not.
    static QString pronunciation(ps_decoder_t *decoder, const QString &word)
    {
        const QByteArray bytes = word.toUtf8();
        char *phones = ps_lookup_word(decoder, bytes.constData());
        if (!phones)
            return {};
        QString result = QString::fromUtf8(phones);
        ckd_free(phones);
        return result;
    }

    // The phones of a word of the grammar: the dictionary's, those of its spoken form, or
    // those of two words it is made of ("youtube": "you" "tube"); empty when none is found.
    static QString phonesOf(ps_decoder_t *decoder, const QString &word, const QHash<QString, QString> &spokenForms)
    {
        if (QString known = pronunciation(decoder, word); !known.isEmpty())
            return known;
        const auto joinedPhones = [&](const QStringList &parts) {
            QStringList all;
            for (const QString &part : parts) {
                const QString p = pronunciation(decoder, part);
                if (p.isEmpty())
                    return QString();
                all.append(p);
            }
            return all.join(u' ');
        };
        if (const auto form = spokenForms.constFind(word); form != spokenForms.cend())
            return joinedPhones(form->split(u' ', Qt::SkipEmptyParts));
        for (qsizetype cut = 2; cut + 2 <= word.size(); ++cut)
            if (QString p = joinedPhones({word.left(cut), word.sliced(cut)}); !p.isEmpty())
                return p;
        return {};
    }

    // The grammar as `decoder` takes it: words it lacks added to its dictionary (an
    // alternative with a word that cannot be said is left out), and the user's own words a
    // run of phones or one word of speech-like noise.
    QString preparedGrammar(ps_decoder_t *decoder, const SpeechCommands &spoken, FreeText freeText)
    {
        QSet<QString> added;
        const auto known = [&](const QString &word) {
            if (word == spoken.dictationWord || added.contains(word) || !pronunciation(decoder, word).isEmpty())
                return true;
            const QString phones = phonesOf(decoder, word, spoken.spokenForms);
            if (phones.isEmpty())
                return false;
            ps_add_word(decoder, word.toUtf8().constData(), phones.toUtf8().constData(), FALSE);
            added.insert(word);
            return true;
        };
        QStringList lines = spoken.grammar.split(u'\n');
        for (QString &line : lines) {
            const qsizetype equals = line.indexOf(u" = "_s);
            // Only a rule of plain alternatives ("<open> = open | launch;") is checked word by word.
            if (!line.startsWith(u'<') || equals < 0 || !line.endsWith(u';'))
                continue;
            QStringList kept;
            for (const QString &alternative : line.sliced(equals + 3).chopped(1).split(u" | "_s)) {
                const QStringList words = alternative.split(u' ', Qt::SkipEmptyParts);
                if (std::all_of(words.begin(), words.end(), [&](const QString &w) {
                        return w.startsWith(u'<') || w.startsWith(u'[') || known(w);
                    }))
                    kept.append(alternative);
                else
                    qCInfo(lcRecognizer) << "the command" << alternative << "has a word the dictionary lacks";
            }
            // An empty rule would leave the grammar unreadable; a word that is never said holds its place.
            line = line.left(equals + 3) + (kept.isEmpty() ? u"<VOID>"_s : kept.join(u" | "_s)) + u';';
        }
        QString grammar = lines.join(u'\n');
        if (!spoken.dictationWord.isEmpty() && grammar.contains(spoken.dictationWord) &&
            freeText == FreeText::speechNoise) {
            // The acoustic model's own filler for speech it has no words for.
            ps_add_word(decoder, speechNoiseWord, "+SPN+", FALSE);
            const QString rule = u"<"_s + QLatin1StringView(dictationRule) + u">"_s;
            grammar.replace(spoken.dictationWord, rule);
            grammar += u"\n"_s + rule + u" = "_s + QLatin1StringView(speechNoiseWord) + u" [ "_s + rule + u" ];\n"_s;
        } else if (!spoken.dictationWord.isEmpty() && grammar.contains(spoken.dictationWord)) {
            QStringList loop;
            for (const char *phone : phones) {
                const QByteArray word = QByteArray(dictationPhonePrefix) + QByteArray(phone).toLower();
                ps_add_word(decoder, word.constData(), phone, FALSE);
                loop.append(QString::fromLatin1(word));
            }
            // A run of phones fits any speech better than words do, so each phone costs what
            // makes a command's own words win wherever they fit (see phoneCost).
            const QString rule = u"<"_s + QLatin1StringView(dictationRule) + u">"_s;
            grammar.replace(spoken.dictationWord, rule);
            grammar += u"\n"_s + rule + u" = ("_s + loop.join(u" | "_s) + u") ( /"_s + QString::number(phoneCost, 'g', 3) +
                       u"/ "_s + rule + u" | /1/ <NULL> );\n"_s;
        }
        return grammar;
    }

    // Starts an utterance for the task unless one is already running for it.
    bool begin(const std::shared_ptr<TaskState> &task)
    {
        if (!load()) {
            task->deliver(Outcome{std::nullopt, u"The speech recognizer could not load its model."_s, std::nullopt});
            return false;
        }
        if (current == task)
            return true;
        const bool ending = current != nullptr;
        if (ending)
            ps_end_utt(ps);
        const auto restart = [ending](ps_decoder_t *decoder) {
            if (ending)
                ps_end_utt(decoder);
            if (ps_start_utt(decoder) != 0)
                qCWarning(lcRecognizer) << "the command grammar could not start an utterance";
        };
        if (commands)
            onThread(commandWorker, commands, restart);
        if (verifier)
            onThread(verifierWorker, verifier, restart);
        current = task;
        lastHypothesis.clear();
        return ps_start_utt(ps) == 0;
    }

    // Runs `job` for `decoder` on the thread of `worker`, in the order given (here where there
    // is none).
    void onThread(const std::shared_ptr<QObject> &worker, ps_decoder_t *decoder, std::function<void(ps_decoder_t *)> job)
    {
        if (!worker) {
            job(decoder);
            return;
        }
        QMetaObject::invokeMethod(
            worker.get(), [self = shared_from_this(), decoder, job = std::move(job)] { job(decoder); },
            Qt::QueuedConnection);
    }
    static QString hypothesis(ps_decoder_t *decoder)
    {
        qint32 score = 0;
        const char *hyp = ps_get_hyp(decoder, &score);
        return hyp ? QString::fromUtf8(hyp).trimmed() : QString();
    }

    // Every segment of the best path, silences included, and the phones of its words.
    static QList<HeardWord> segments(ps_decoder_t *decoder)
    {
        QList<HeardWord> words;
        for (ps_seg_t *seg = ps_seg_iter(decoder); seg; seg = ps_seg_next(seg)) {
            HeardWord word;
            word.text = QString::fromUtf8(ps_seg_word(seg));
            ps_seg_frames(seg, &word.start, &word.end);
            qint32 language = 0;
            qint32 backoff = 0;
            ps_seg_prob(seg, &word.acoustic, &language, &backoff);
            if (isSpokenWord(word.text) && !isDictationPhone(word.text))
                word.phones = pronunciation(decoder, word.text).split(u' ', Qt::SkipEmptyParts);
            words.append(std::move(word));
        }
        return words;
    }

    // Each word of the general model's path gets the posterior its word lattice gives that word
    // at the middle of its time: the weight of every lattice word with its spelling whose time
    // holds that frame. Over a lattice of the first search's words, without its second pass.
    static void weighWords(ps_decoder_t *decoder, QList<HeardWord> &path)
    {
        ps_lattice_t *dag = ps_get_lattice(decoder);
        ngram_model_t *lm = ps_get_lm(decoder, ps_get_search(decoder));
        if (!dag || !lm) {
            qCDebug(lcRecognizer) << "the general model has no word lattice for the utterance";
            return;
        }
        // As the search's own second pass weighs them: the acoustic scale is the inverse of
        // -ascale, the language weight that of -bestpathlw against the first pass's.
        cmd_ln_t *config = ps_get_config(decoder);
        const float32 ascale = 1.0f / cmd_ln_float32_r(config, "-ascale");
        const float32 languageWeight = cmd_ln_float32_r(config, "-bestpathlw") / cmd_ln_float32_r(config, "-lw");
        if (!ps_lattice_bestpath(dag, lm, languageWeight, ascale)) {
            qCDebug(lcRecognizer) << "the general model's word lattice has no path";
            return;
        }
        ps_lattice_posterior(dag, lm, ascale);
        logmath_t *logmath = ps_lattice_get_logmath(dag);
        struct Span {
            QString word;
            int start;
            int end;
            double posterior;
        };
        QList<Span> spans;
        for (ps_latnode_iter_t *node = ps_latnode_iter(dag); node; node = ps_latnode_iter_next(node)) {
            ps_latnode_t *n = ps_latnode_iter_node(node);
            const QString word = QString::fromUtf8(ps_latnode_baseword(dag, n));
            if (!isSpokenWord(word))
                continue;
            for (ps_latlink_iter_t *exit = ps_latnode_exits(n); exit; exit = ps_latlink_iter_next(exit)) {
                ps_latlink_t *link = ps_latlink_iter_link(exit);
                int16 start = 0;
                const int end = ps_latlink_times(link, &start);
                spans.append({word, start, end, logmath_exp(logmath, ps_latlink_prob(dag, link, nullptr))});
            }
        }
        // The path counts frames on from the decoder's earlier utterances, the lattice from this one's start.
        const int first = path.isEmpty() ? 0 : path.first().start;
        for (HeardWord &w : path) {
            if (!isSpokenWord(w.text))
                continue;
            const QString word = withoutVariant(w.text);
            const int middle = (w.start + w.end) / 2 - first;
            double total = 0;
            for (const Span &span : spans)
                if (span.word == word && span.start <= middle && middle <= span.end)
                    total += span.posterior;
            w.posterior = std::clamp(total, 0.0, 1.0);
        }
    }

    // The general model's acoustic score over frames [start, end], each segment counted for
    // the share of it that lies there.
    static double acousticOver(const QList<HeardWord> &path, int start, int end)
    {
        double total = 0;
        for (const HeardWord &w : path) {
            const int from = std::max(start, w.start);
            const int to = std::min(end, w.end);
            if (to >= from && w.end >= w.start)
                total += double(w.acoustic) * double(to - from + 1) / double(w.end - w.start + 1);
        }
        return total;
    }

    // What the grammar heard, weighed against the general model's words for the same audio:
    // the command's words, the user's own words after them taken from the general model, and
    // the evidence for the command's words; none when it heard no command.
    static std::optional<HeardCommand> heardCommand(const QList<HeardWord> &general, const CommandPath &command)
    {
        QList<HeardWord> said;
        bool withFreeText = false;
        for (const HeardWord &w : command.segments) {
            if (isDictationPhone(w.text)) {
                withFreeText = true;
                break;
            }
            if (isSpokenWord(w.text))
                said.append(w);
        }
        if (said.isEmpty())
            return std::nullopt;
        const int commandEnd = said.last().end;
        // The stretch compared: from the first word either search heard to the command's last
        // word, or, where nothing of the user's follows, to the last word either heard, so
        // speech the grammar can only call noise or silence counts against it.
        int from = said.first().start;
        int to = commandEnd;
        for (const HeardWord &w : general)
            if (isSpokenWord(w.text)) {
                from = std::min(from, w.start);
                if (!withFreeText)
                    to = std::max(to, w.end);
            }
        const auto sounds = [&](const HeardWord &w) {
            return double(w.acoustic) - (w.text.isEmpty() || w.text == u"(NULL)" ? 0 : command.wordPenalty);
        };
        double grammar = 0;
        for (const HeardWord &w : command.segments) {
            if (isDictationPhone(w.text))
                break;
            const int a = std::max(from, w.start);
            const int b = std::min(to, w.end);
            if (b >= a && w.end >= w.start)
                grammar += sounds(w) * double(b - a + 1) / double(w.end - w.start + 1);
        }
        HeardCommand heard;
        heard.withFreeText = withFreeText;
        heard.margin = (grammar - acousticOver(general, from, to)) / double(to - from + 1);
        QStringList commandPhones;
        QStringList transcript;
        for (const HeardWord &w : said) {
            commandPhones += w.phones;
            transcript.append(withoutVariant(w.text));
        }
        QStringList generalPhones;
        for (const HeardWord &w : general)
            if (isSpokenWord(w.text) && (w.start + w.end) / 2 >= from && (w.start + w.end) / 2 <= to)
                generalPhones += w.phones;
        heard.likeness = likeness(commandPhones, generalPhones);
        heard.wordsHeard = wordsHeard(said, generalPhones);
        heard.wordMargin = std::numeric_limits<double>::max();
        for (const HeardWord &w : said)
            heard.wordMargin = std::min(heard.wordMargin, (sounds(w) - acousticOver(general, w.start, w.end)) /
                                                              double(w.end - w.start + 1));
        heard.posterior = command.posterior;
        heard.wordPosterior = command.wordPosterior;
        if (withFreeText) {
            // What the grammar heard after the command's words (its run of phones, and silence),
            // each scored by its sounds alone, to weigh each of the general model's words there.
            QList<HeardWord> after;
            for (const HeardWord &w : command.segments)
                if (w.start > commandEnd) {
                    HeardWord sound = w;
                    sound.acoustic = qint32(sounds(w));
                    after.append(sound);
                }
            double least = 1;
            double leastMargin = std::numeric_limits<double>::max();
            for (const HeardWord &w : general)
                if (isSpokenWord(w.text) && (w.start + w.end) / 2 > commandEnd) {
                    transcript.append(withoutVariant(w.text));
                    least = std::min(least, w.posterior);
                    leastMargin = std::min(leastMargin, (double(w.acoustic) - acousticOver(after, w.start, w.end)) /
                                                            double(w.end - w.start + 1));
                }
            const bool heardFreeText = transcript.size() > said.size();
            heard.freeTextPosterior = heardFreeText ? least : 0;
            heard.freeTextWordMargin = heardFreeText ? leastMargin : 0;
        }
        heard.transcript = transcript.join(u' ');
        qCDebug(lcRecognizer) << "command" << heard.transcript << "margin" << heard.margin << "likeness" << heard.likeness
                              << "posterior" << heard.posterior << heard.wordPosterior << "words heard" << heard.wordsHeard
                              << "word margin" << heard.wordMargin << "free text" << heard.freeTextPosterior
                              << heard.freeTextWordMargin;
        return heard;
    }

    // The general model's words, each said once ("read(2)" is "read").
    static QString words(const QList<HeardWord> &path)
    {
        QStringList said;
        for (const HeardWord &w : path)
            if (isSpokenWord(w.text))
                said.append(withoutVariant(w.text));
        return said.join(u' ');
    }

    void process(const std::shared_ptr<TaskState> &task, const QByteArray &audio)
    {
        if (task->isCancelled() || !begin(task))
            return;
        const auto *samples = reinterpret_cast<const int16 *>(audio.constData());
        const size_t count = size_t(audio.size() / 2);
        const auto feed = [audio](ps_decoder_t *decoder) {
            ps_process_raw(decoder, reinterpret_cast<const int16 *>(audio.constData()), size_t(audio.size() / 2), FALSE,
                           FALSE);
        };
        if (commands)
            onThread(commandWorker, commands, feed);
        if (verifier)
            onThread(verifierWorker, verifier, feed);
        ps_process_raw(ps, samples, count, FALSE, FALSE);
        const QString text = hypothesis(ps);
        if (!text.isEmpty() && text != lastHypothesis) {
            lastHypothesis = text;
            task->deliver(Outcome{SpeechRecognitionUpdate{text, false}, std::nullopt, std::nullopt});
        }
    }

    void finish(const std::shared_ptr<TaskState> &task)
    {
        if (task->isCancelled() || !begin(task))
            return;
        auto commandPath = std::make_shared<std::promise<CommandPath>>();
        std::future<CommandPath> heardByCommands = commandPath->get_future();
        auto weighing = std::make_shared<std::promise<Weighed>>();
        std::future<Weighed> weighedByVerifier = weighing->get_future();
        if (commands)
            onThread(commandWorker, commands, [commandPath, penalty = commandWordPenalty](ps_decoder_t *decoder) {
                ps_end_utt(decoder);
                commandPath->set_value({segments(decoder), penalty});
            });
        if (commands && verifier)
            onThread(verifierWorker, verifier, [weighing](ps_decoder_t *decoder) {
                ps_end_utt(decoder);
                weighing->set_value(weighed(decoder));
            });
        ps_end_utt(ps);
        QList<HeardWord> general = segments(ps);
        if (commands)
            weighWords(ps, general);
        std::optional<HeardCommand> command;
        if (commands) {
            CommandPath path = heardByCommands.get();
            if (verifier)
                weigh(weighedByVerifier.get(), path);
            command = heardCommand(general, path);
        }
        current = nullptr;
        task->deliver(Outcome{SpeechRecognitionUpdate{words(general), true}, std::nullopt, std::move(command)});
    }
};

// Audio of one recognition: kept until a task takes it, then handed to the worker in
// order. It may outlive the recognizer (its owner and the capture keep it): once the
// worker is gone, audio is dropped.
class PocketSphinxRecognizer::SphinxRequest final : public SpeechRecognizer::Request {
public:
    SphinxRequest(std::weak_ptr<QObject> worker, std::shared_ptr<Decoder> decoder)
        : m_worker(std::move(worker))
        , m_decoder(std::move(decoder))
    {
    }

    void append(const QByteArray &buffer) override
    {
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return;
        if (!m_task) {
            m_waiting.push_back(buffer);
            return;
        }
        post(buffer);
    }

    void endAudio() override
    {
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return;
        m_ended = true;
        if (m_task)
            postEnd();
    }

    void attach(std::shared_ptr<TaskState> task)
    {
        std::lock_guard lock(m_mutex);
        m_task = std::move(task);
        for (const QByteArray &buffer : m_waiting)
            post(buffer);
        m_waiting.clear();
        if (m_ended)
            postEnd();
    }

private:
    void post(const QByteArray &buffer)
    {
        if (const auto worker = m_worker.lock())
            QMetaObject::invokeMethod(
                worker.get(), [decoder = m_decoder, task = m_task, buffer] { decoder->process(task, buffer); },
                Qt::QueuedConnection);
    }
    void postEnd()
    {
        if (const auto worker = m_worker.lock())
            QMetaObject::invokeMethod(
                worker.get(), [decoder = m_decoder, task = m_task] { decoder->finish(task); }, Qt::QueuedConnection);
    }

    std::mutex m_mutex;
    std::weak_ptr<QObject> m_worker;
    std::shared_ptr<Decoder> m_decoder;
    std::shared_ptr<TaskState> m_task;
    std::deque<QByteArray> m_waiting;
    bool m_ended = false;
};

namespace {

class SphinxTask final : public SpeechRecognizer::Task {
public:
    explicit SphinxTask(std::shared_ptr<PocketSphinxRecognizer::TaskState> state)
        : m_state(std::move(state))
    {
    }
    ~SphinxTask() override { m_state->cancel(); }
    void cancel() override { m_state->cancel(); }

private:
    std::shared_ptr<PocketSphinxRecognizer::TaskState> m_state;
};

// Whether the sound server cancels the speakers' sound out of this input: PulseAudio's
// module-echo-cancel names its source "<microphone>.echo-cancel" and describes it as
// "<microphone> (echo cancelled with <speakers>)"; PipeWire's is "echo-cancel-source".
bool isEchoCancelled(const QAudioDevice &device)
{
    const QString id = QString::fromUtf8(device.id()).toLower();
    const QString description = device.description().toLower();
    return id.contains(u"echo-cancel"_s) || id.contains(u"echo_cancel"_s) || description.contains(u"echo cancel"_s)
           || description.contains(u"echo-cancel"_s);
}

QAudioFormat captureFormat()
{
    QAudioFormat format;
    format.setSampleRate(PocketSphinxRecognizer::sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

} // namespace

PocketSphinxRecognizer::PocketSphinxRecognizer(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (m_options.modelDirectory.isEmpty())
        m_options.modelDirectory = defaultModelDirectory();
    m_decoder = std::make_shared<Decoder>();
    m_decoder->options = m_options;
    if (m_options.commands) {
        m_decoder->commandWorker = std::make_shared<QObject>();
        m_decoder->commandWorker->moveToThread(&m_commandThread);
        m_commandThread.setObjectName(u"command grammar"_s);
        m_commandThread.start();
        m_decoder->verifierWorker = std::make_shared<QObject>();
        m_decoder->verifierWorker->moveToThread(&m_verifierThread);
        m_verifierThread.setObjectName(u"command weighing"_s);
        m_verifierThread.start();
    }
    m_worker = std::make_shared<QObject>();
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(u"speech recognition"_s);
    m_thread.start();
}

PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    stopCapture();
    m_thread.quit();
    m_thread.wait();
    // After the general model's thread: the end of an utterance there waits for this one.
    m_commandThread.quit();
    m_commandThread.wait();
    m_verifierThread.quit();
    m_verifierThread.wait();
    m_worker.reset();
}

QString PocketSphinxRecognizer::defaultModelDirectory()
{
    return QStringLiteral(TAVRO_POCKETSPHINX_MODELDIR);
}

bool PocketSphinxRecognizer::hasModelFiles() const
{
    const QString &dir = m_options.modelDirectory;
    const bool acoustic = QFileInfo(hmmPath(dir) + u"/mdef"_s).isFile();
    const bool dictionary = QFileInfo(dictionaryPath(dir)).isFile();
    const bool language = m_options.grammar || QFileInfo(languageModelPath(dir)).isFile();
    return acoustic && dictionary && language;
}

bool PocketSphinxRecognizer::hasAudioInput() const
{
    if (m_options.audioFile)
        return QFileInfo(*m_options.audioFile).isFile();
    return !QMediaDevices::audioInputs().isEmpty();
}

SpeechRecognizer::Authorization PocketSphinxRecognizer::speechAuthorization() const
{
    // Missing model files are no question the user can answer: only installing them helps.
    return hasModelFiles() ? Authorization::authorized : Authorization::restricted;
}

SpeechRecognizer::Authorization PocketSphinxRecognizer::microphoneAuthorization() const
{
    return hasAudioInput() ? Authorization::authorized : Authorization::notDetermined;
}

void PocketSphinxRecognizer::requestSpeechAuthorization(std::function<void(Authorization)> onAnswer)
{
    // Nothing to ask here; whether recognition can run shows in isAvailable().
    onAnswer(Authorization::authorized);
}

void PocketSphinxRecognizer::requestMicrophoneAccess(std::function<void(bool)> onAnswer)
{
    onAnswer(true);
}

bool PocketSphinxRecognizer::isAvailable() const
{
    return hasModelFiles() && hasAudioInput();
}

std::shared_ptr<SpeechRecognizer::Request> PocketSphinxRecognizer::makeRequest()
{
    auto request = std::make_shared<SphinxRequest>(m_worker, m_decoder);
    m_latestRequest = request;
    return request;
}

std::unique_ptr<SpeechRecognizer::Task> PocketSphinxRecognizer::startRecognition(std::shared_ptr<Request> request,
                                                                                 OutcomeHandler onOutcome)
{
    auto state = std::make_shared<TaskState>();
    state->handler = std::move(onOutcome);
    if (auto *sphinx = dynamic_cast<SphinxRequest *>(request.get()))
        sphinx->attach(state);
    else
        state->deliver(Outcome{std::nullopt, u"The speech recognizer was given an unknown request."_s, std::nullopt});
    return std::make_unique<SphinxTask>(state);
}

void PocketSphinxRecognizer::installTap(std::function<void(const QByteArray &)> onBuffer)
{
    m_tap = std::move(onBuffer);
}

void PocketSphinxRecognizer::removeTap()
{
    m_tap = nullptr;
}

void PocketSphinxRecognizer::deliverCaptured(const QByteArray &bytes)
{
    m_pending.append(bytes);
    while (m_pending.size() >= bytesPerBuffer) {
        const QByteArray buffer = m_pending.first(bytesPerBuffer);
        m_pending.remove(0, bytesPerBuffer);
        if (m_tap)
            m_tap(buffer);
    }
}

std::expected<QByteArray, QString> PocketSphinxRecognizer::readAudioFile() const
{
    QFile file(*m_options.audioFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(u"The audio file could not be opened."_s);
    const QByteArray data = file.readAll();
    const QString unusable = u"The audio file is not 16 kHz mono 16-bit WAV audio."_s;
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return std::unexpected(unusable);
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    bool formatOk = false;
    qsizetype pos = 12;
    while (pos + 8 <= data.size()) {
        const QByteArray id = data.mid(pos, 4);
        const qsizetype size = qFromLittleEndian<quint32>(bytes + pos + 4);
        const qsizetype body = pos + 8;
        if (body + size > data.size() && id != "data")
            return std::unexpected(unusable);
        if (id == "fmt " && size >= 16) {
            const quint16 kind = qFromLittleEndian<quint16>(bytes + body);
            const quint16 channels = qFromLittleEndian<quint16>(bytes + body + 2);
            const quint32 rate = qFromLittleEndian<quint32>(bytes + body + 4);
            const quint16 bits = qFromLittleEndian<quint16>(bytes + body + 14);
            formatOk = kind == 1 && channels == 1 && rate == quint32(sampleRate) && bits == 16;
        } else if (id == "data") {
            if (!formatOk)
                return std::unexpected(unusable);
            return data.mid(body, std::min(size, data.size() - body));
        }
        pos = body + size + (size & 1);
    }
    return std::unexpected(unusable);
}

QAudioDevice PocketSphinxRecognizer::microphone(const QAudioDevice &defaultInput, const QList<QAudioDevice> &inputs)
{
    if (defaultInput.isNull() || isEchoCancelled(defaultInput))
        return defaultInput;
    // The echo-cancelled form of the default microphone, where the sound server has one:
    // Live Talk then hears the user rather than its own voice from the speakers.
    const QString name = QString::fromUtf8(defaultInput.id());
    const QString description = defaultInput.description();
    for (const QAudioDevice &input : inputs) {
        if (!isEchoCancelled(input))
            continue;
        const QString id = QString::fromUtf8(input.id());
        if (id.startsWith(name + u'.') || input.description().startsWith(description + u" ("_s)) {
            qCInfo(lcRecognizer) << "listening on the echo-cancelled microphone" << id;
            return input;
        }
    }
    return defaultInput;
}

std::expected<void, QString> PocketSphinxRecognizer::startCapture()
{
    stopCapture();
    m_pending.clear();
    const quint64 generation = ++m_captureGeneration;
    if (m_options.audioFile) {
        auto audio = readAudioFile();
        if (!audio)
            return std::unexpected(audio.error());
        m_capturing = true;
        // Fed after this returns, as a microphone would be; the end of the file ends the audio.
        postTo(this, [this, generation, audio = std::move(*audio)] {
            if (generation != m_captureGeneration)
                return;
            deliverCaptured(audio);
            if (!m_pending.isEmpty() && m_tap)
                m_tap(std::exchange(m_pending, QByteArray()));
            if (auto request = m_latestRequest.lock())
                request->endAudio();
        });
        return {};
    }
    const QAudioDevice device = PocketSphinxRecognizer::microphone(QMediaDevices::defaultAudioInput(),
                                                                   QMediaDevices::audioInputs());
    if (device.isNull())
        return std::unexpected(u"No microphone was found."_s);
    if (!device.isFormatSupported(captureFormat()))
        return std::unexpected(u"The microphone cannot record 16 kHz mono audio."_s);
    m_source = std::make_unique<QAudioSource>(device, captureFormat());
    m_sourceDevice = m_source->start();
    if (!m_sourceDevice || m_source->error() != QAudio::NoError) {
        m_source.reset();
        m_sourceDevice = nullptr;
        return std::unexpected(u"The microphone could not be started."_s);
    }
    connect(m_sourceDevice, &QIODevice::readyRead, this, [this, generation] {
        if (generation == m_captureGeneration && m_sourceDevice)
            deliverCaptured(m_sourceDevice->readAll());
    });
    m_capturing = true;
    return {};
}

void PocketSphinxRecognizer::stopCapture()
{
    ++m_captureGeneration;
    m_capturing = false;
    // What the microphone recorded up to now is the end of what the user said.
    if (m_sourceDevice)
        deliverCaptured(m_sourceDevice->readAll());
    if (!m_pending.isEmpty() && m_tap)
        m_tap(m_pending);
    m_pending.clear();
    if (m_source) {
        m_source->stop();
        m_source.reset();
    }
    m_sourceDevice = nullptr;
}

} // namespace tavro
