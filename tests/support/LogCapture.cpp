/*
 * Hooks Qt's global message handler and links the live captures into a chain from the innermost
 * outwards. One mutex guards both the chain and the recorded messages, as logging may happen on
 * any thread. Captures must end in the reverse order of their creation, because each destructor
 * puts back the handler and the chain head its own constructor found.
 */
#include "support/LogCapture.h"

#include <QMutex>
#include <QTest>

#include <algorithm>

namespace tavro::test {

namespace {

QMutex &captureMutex()
{
    static QMutex mutex;
    return mutex;
}

LogCapture *innermost = nullptr;

} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&captureMutex());
    m_outer = innermost;
    innermost = this;
    m_previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&captureMutex());
    qInstallMessageHandler(m_previous);
    innermost = m_outer;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&captureMutex());
        // Every capture in the chain sees the message; the handler from before the first
        // one prints it.
        const Message message{type, QString::fromUtf8(context.category ? context.category : ""), text};
        for (LogCapture *c = innermost; c; c = c->m_outer) {
            c->m_messages.append(message);
            // Ends up as the outermost capture's value. An inner capture's m_previous is handle()
            // itself, and calling that would recurse without end.
            previous = c->m_previous;
        }
    }
    // Called with the mutex released, so the previous handler may itself read a capture without
    // deadlocking.
    if (previous)
        previous(type, context, text);
}

QList<LogCapture::Message> LogCapture::messages() const
{
    QMutexLocker lock(&captureMutex());
    return m_messages;
}

QStringList LogCapture::warnings(const QString &category) const
{
    QStringList out;
    for (const Message &m : messages()) {
        if (m.type == QtWarningMsg && m.category == category)
            out.append(m.text);
    }
    return out;
}

bool LogCapture::hasWarning(const QString &category, const QStringList &parts) const
{
    for (const QString &text : warnings(category)) {
        // With no parts given, any warning of the category matches.
        if (std::all_of(parts.begin(), parts.end(), [&](const QString &part) { return text.contains(part); }))
            return true;
    }
    return false;
}

bool LogCapture::waitForWarning(const QString &category, const QStringList &parts, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return hasWarning(category, parts); }, timeoutMs);
}

bool LogCapture::anyMessageHolds(const QString &text) const
{
    const QList<Message> all = messages();
    return std::any_of(all.begin(), all.end(), [&](const Message &m) { return m.text.contains(text); });
}

} // namespace tavro::test
