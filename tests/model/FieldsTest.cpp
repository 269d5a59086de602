/*
 * Checks the model's fields as a view uses them: assign through a setter, hear about it through
 * the changed signal, read the value back. A QSignalSpy records the signals, and the harness's
 * defaults show which assignments reach storage and which stay in memory. The last test needs no
 * model, as it calls the static clean-up of model lists directly.
 */
#include "core/StoredJson.h"
#include "services/VoiceTurnSettingsStore.h"

#include "support/ModelHarness.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tavro;
using namespace Qt::Literals::StringLiterals;

namespace {

using Field = AppModel::Field;

// Takes the field out of each recorded signal, in the order of emission, so a test can compare the
// whole sequence at once.
QList<Field> fields(const QSignalSpy &spy)
{
    QList<Field> result;
    for (const QList<QVariant> &args : spy)
        result.append(args.at(0).value<Field>());
    return result;
}

// A view connects once and re-reads; every assignment announces itself, also one that
// stores an equal value.
TEST(Fields, EveryAssignmentIsAnnouncedOnce)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    QSignalSpy spy(&m, &AppModel::changed);

    m.setTypedMessage(u"hello"_s);
    m.setTypedMessage(u"hello"_s);
    m.setMemoryDraft(u"tea"_s);
    m.setMemoryCategoryDraft(UserMemoryEntry::Category::workContext);
    m.setSessionSearchQuery(u"invoice"_s);
    m.setShortcutStatus(u"Shortcut Ctrl+Alt+Space is taken."_s);
    m.setAvailableModels({u"a"_s, u"b"_s});
    m.appendLog(u"line"_s);

    // Eight assignments give eight signals. typedMessage stands there twice because the second,
    // equal "hello" is announced as well.
    EXPECT_EQ(fields(spy),
              (QList<Field>{Field::typedMessage, Field::typedMessage, Field::memoryDraft, Field::memoryCategoryDraft,
                            Field::sessionSearchQuery, Field::shortcutStatus, Field::availableModels, Field::logs}));
    EXPECT_EQ(m.typedMessage(), u"hello"_s);
    EXPECT_EQ(m.memoryCategoryDraft(), UserMemoryEntry::Category::workContext);
    EXPECT_EQ(m.shortcutStatus(), u"Shortcut Ctrl+Alt+Space is taken."_s);
}

TEST(Fields, ViewsEditTheConfigurationsInMemoryOnly)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    ProviderConfiguration provider = m.providerConfig();
    provider.modelName = u"other-model"_s;
    m.setProviderConfig(provider);
    VoiceConfiguration voice = m.voiceConfig();
    voice.voiceID = u"en-us"_s;
    m.setVoiceConfig(voice);

    EXPECT_EQ(m.providerConfig().modelName, u"other-model"_s);
    EXPECT_EQ(m.voiceConfig().voiceID, u"en-us"_s);
    // An absent key proves that nothing was written; comparing values could not tell an unsaved
    // edit from a saved one.
    EXPECT_FALSE(h.defaults.value(h.providerSettings.defaultsKey())) << "stored only by saving the settings";
    EXPECT_FALSE(h.defaults.value(h.voiceSettings.defaultsKey()));
}

TEST(Fields, OnboardingDismissalIsStoredForGood)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    m.setHasCompletedOnboarding(true);
    EXPECT_TRUE(m.hasCompletedOnboarding());
    EXPECT_EQ(h.defaults.boolean(u"tavro-agent-onboarding-complete"_s).optional(), true);

    // A second harness plays the next run: the flag is put under the same key before start(), so
    // the model has to read it from the defaults.
    test::ModelHarness next;
    next.defaults.setBoolean(u"tavro-agent-onboarding-complete"_s, true);
    EXPECT_TRUE(next.start().hasCompletedOnboarding());
}

TEST(Fields, RemovingAPendingAttachmentByItsIdentity)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    m.removePendingAttachment(QUuid::createUuid());
    EXPECT_TRUE(m.pendingAttachments().isEmpty());
    // The spy is attached before the second removal, so signals from starting the model are not
    // counted.
    QSignalSpy spy(&m, &AppModel::changed);
    m.removePendingAttachment(QUuid::createUuid());
    EXPECT_EQ(spy.count(), 0) << "nothing to remove, nothing changed";
}

TEST(Fields, LiveTalkSettingsAreStoredWhenTheyChange)
{
    test::ModelHarness h;
    AppModel &m = h.start();
    const QString key = VoiceTurnSettingsStore::defaultDefaultsKey();
    QSignalSpy spy(&m, &AppModel::changed);

    m.setVoiceTurnSettings(m.voiceTurnSettings());
    EXPECT_FALSE(h.defaults.value(key)) << "an equal value is not stored";
    EXPECT_EQ(spy.count(), 1) << "but still announced";

    VoiceTurnSettings slow = m.voiceTurnSettings();
    slow.silenceDelay = 5;
    m.setVoiceTurnSettings(slow);
    EXPECT_EQ(m.voiceTurnSettings().silenceDelay, 5) << "the field keeps the value as assigned";
    // The stored bytes are those of normalized(), while the field still reads 5, so memory and
    // store can differ after an assignment outside the range.
    EXPECT_EQ(h.defaults.data(key).value, json::toBytes(slow.normalized().toJson())) << "the store keeps it clamped";
}

TEST(Fields, ModelListsAreNormalized)
{
    // In the first case the empty and the blank name drop out, the two gpt-a become one, and
    // sorting ignores case: GPT-C comes after gpt-b, where a plain comparison of characters would
    // put it first.
    const QList<std::pair<QStringList, QStringList>> cases{
        {{u"gpt-b"_s, u"GPT-C"_s, u""_s, u"  "_s, u"gpt-a"_s, u"gpt-a"_s}, {u"gpt-a"_s, u"gpt-b"_s, u"GPT-C"_s}},
        {{u"zeta"_s, u"Alpha"_s, u"beta"_s}, {u"Alpha"_s, u"beta"_s, u"zeta"_s}},
        {{u"\n"_s, u"\t"_s}, {}},
        {{}, {}},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(AppModel::normalizedModels(input), expected) << input.join(u"|"_s).toStdString();

    // Blanks decide only whether a name is dropped. They are not trimmed from one that stays, so
    // the name still matches what was passed in.
    const QStringList spaced = AppModel::normalizedModels({u" leading"_s, u"model"_s});
    EXPECT_TRUE(spaced.contains(u" leading"_s)) << "a kept name keeps its blanks";
}

} // namespace
