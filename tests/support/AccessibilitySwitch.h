#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QVariantList>

#include <optional>

namespace tavro::test {

// The desktop's accessibility switch (org.a11y.Status IsEnabled on the session bus), read and
// set through the bus's own launcher, as a screen reader or the desktop's settings set it.
// The calls block, for at most a few seconds.
class AccessibilitySwitch {
public:
    static bool set(bool on)
    {
        return call(QStringLiteral("Set"), {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                                            QVariant::fromValue(QDBusVariant(on))})
                   .type()
               == QDBusMessage::ReplyMessage;
    }

    // What the switch says now; none when nothing answers for it.
    static std::optional<bool> isOn()
    {
        const QDBusMessage reply =
            call(QStringLiteral("Get"), {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        return reply.arguments().first().value<QDBusVariant>().variant().toBool();
    }

private:
    static QDBusMessage call(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), method);
        message.setArguments(arguments);
        return QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
    }
};

} // namespace tavro::test
