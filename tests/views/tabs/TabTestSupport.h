#pragma once

#include "AppModel.h"
#include "support/LogCapture.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace tavro::test {

template <class W>
W *child(QWidget &root, const QString &name)
{
    W *found = root.findChild<W *>(name);
    EXPECT_NE(found, nullptr) << "no widget named " << name.toStdString();
    return found;
}

// The picker's choice with that text, chosen as a person would (the handlers of a
// user's choice run, unlike on a programmatic fill).
inline void choose(QComboBox *picker, const QString &text)
{
    const int index = picker->findText(text);
    ASSERT_GE(index, 0) << "no choice " << text.toStdString();
    picker->setCurrentIndex(index);
    Q_EMIT picker->activated(index);
}

inline void click(QAbstractButton *button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    button->click();
}

inline void type(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
}

// Pasted over what the field holds, as a person pastes a key copied elsewhere: a click into
// the field, Ctrl+A, the text on the clipboard, Ctrl+V.
inline void paste(QLineEdit *field, const QString &text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

// Serves events until the condition holds (asynchronous replies of the local HTTP
// server or the keyring), or the time-out passes.
inline bool eventually(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// While an operation of the model is still a placeholder it only logs that; once written
// its effect is what a test checks.
inline bool notBuiltYet(const LogCapture &log, const char *operation)
{
    return log.hasWarning(QStringLiteral("tavro.model"), {QString::fromLatin1(operation), QStringLiteral("not built yet")});
}

} // namespace tavro::test
