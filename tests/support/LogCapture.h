#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace tavro::test {

// Records every message logged while it lives, from any thread, and still passes each
// one on to the handler that was there before. Captures may nest; each sees everything.
class LogCapture {
public:
    struct Message {
        QtMsgType type;
        QString category;
        QString text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<Message> messages() const;
    // The texts of the warnings logged in a category ("tavro.stores").
    QStringList warnings(const QString &category) const;
    // Whether a warning of the category holds every one of the parts.
    bool hasWarning(const QString &category, const QStringList &parts) const;
    // Serves events until such a warning arrives, or the time-out passes.
    bool waitForWarning(const QString &category, const QStringList &parts, int timeoutMs = 5000) const;
    // Whether any message, of any kind, holds the text (for what must never be logged).
    bool anyMessageHolds(const QString &text) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QtMessageHandler m_previous = nullptr;
    LogCapture *m_outer = nullptr;
    QList<Message> m_messages;
};

} // namespace tavro::test
