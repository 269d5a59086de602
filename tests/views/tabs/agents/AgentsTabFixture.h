#pragma once

#include "support/QStringPrinter.h"
#include "AppModel.h"
#include "support/LogCapture.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"
#include "views/tabs/agents/AgentsTabView.h"
#include "views/components/ElidingLabel.h"
#include "views/components/StyledButton.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>


namespace tavro::test {

// The Agents tab over a started model. Model operations that other areas still have to
// write only log that they are not built yet, so a test of a control accepts either that
// line or the operation's visible effect.
class AgentsTabTest : public ::testing::Test {
protected:
    AppModel &start(const ModelHarness::Given &given = {})
    {
        model = &harness.start(given);
        return *model;
    }

    AgentsTabView &showTab(int width = 900)
    {
        if (!model)
            start();
        view = std::make_unique<AgentsTabView>(*model);
        view->resize(width, 1600);
        view->show();
        settle();
        return *view;
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    template <AppModel::Field F, typename V>
    void set(V &&value)
    {
        ModelProbe::set<F>(*model, std::forward<V>(value));
        settle();
    }

    static void click(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // The placeholder of an operation not built yet said it was called.
    bool placeholderCalled(const char *operation) const
    {
        return log.hasWarning(QStringLiteral("tavro.model"),
                              {QString::fromLatin1(operation) + QStringLiteral(" is not built yet")});
    }

    // The request went the typed road: recorded in the chat or queued.
    bool requestSubmitted(const QString &text) const
    {
        if (placeholderCalled("submitUserText"))
            return true;
        const bool inChat = std::ranges::any_of(model->messages(), [&](const ChatMessage &m) {
            return m.role == ChatMessage::Role::user && m.content == text;
        });
        const bool queued = std::ranges::any_of(model->queuedPrompts(),
                                                [&](const PromptQueueEntry &e) { return e.text == text; });
        return inChat || queued;
    }

    ModelHarness harness;
    LogCapture log;
    AppModel *model = nullptr;
    std::unique_ptr<AgentsTabView> view;
};

} // namespace tavro::test
