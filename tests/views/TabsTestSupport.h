#pragma once

#include "support/QStringPrinter.h"
#include "AppModel.h"
#include "support/LogCapture.h"
#include "views/tabs/ScreenFrame.h"

#include <QCoreApplication>
#include <QLayout>
#include <QLocale>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>


namespace tavro::test {

// Tabs are laid out in English (US), at a window's width, offscreen.
class TabTest : public testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(m_locale); }

    static void show(QWidget &widget, int width = 860, int height = 900)
    {
        widget.resize(width, height);
        widget.show();
        settle();
    }
    // Lets layouts and deferred deletions run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

private:
    QLocale m_locale;
};

// Operations other areas are still writing only log that they are not built. A test of a
// control then accepts either that line (the control called the operation) or the effect
// the finished operation has.
inline bool calledUnbuilt(const LogCapture &log, const QString &operation)
{
    return log.hasWarning(QStringLiteral("tavro.model"), {operation + QStringLiteral(" is not built yet")});
}

inline QStringList logMessages(const AppModel &model)
{
    QStringList result;
    for (const LocalLogEntry &e : model.logs())
        result.append(e.message);
    return result;
}

// The widgets of the screen's column that are shown, in order.
inline QList<QWidget *> shownSections(const ScreenFrame &frame)
{
    QList<QWidget *> shown;
    QLayout *stack = frame.column()->layout();
    for (int i = 0; i < stack->count(); ++i)
        if (QWidget *w = stack->itemAt(i)->widget(); w && !w->isHidden())
            shown.append(w);
    return shown;
}

// A moment of today's local time.
inline QDateTime localTime(int hour, int minute, int second = 0, int daysAgo = 0)
{
    return QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(hour, minute, second));
}

} // namespace tavro::test
