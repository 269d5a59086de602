#include "platform/linux/AtspiAccessibility.h"

#include "platform/linux/AtspiRoles.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QLocale>
#include <QLoggingCategory>
#include <QRectF>

#include <algorithm>
#include <cmath>

// GLib names a struct field after Qt's "signals" keyword.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {
Q_LOGGING_CATEGORY(lcAccessibility, "tavro.accessibility")
}

namespace tavro {

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int busTimeoutMs = 1000;
constexpr int maxValueCharacters = 4096;

// One application's reading: once a call timed out, or the calls took the whole budget
// together, nothing more is asked of it.
struct AtspiSession {
    bool hung = false;
    qint64 spentMs = 0;

    // A new request (a press after an inspection) gets a new chance and a new budget.
    void restart()
    {
        hung = false;
        spentMs = 0;
    }
};

// Runs one AT-SPI call; a failure gives the fallback, and a failure that took about the
// whole timeout marks the application as hung.
template <typename T, typename F>
T guarded(AtspiSession &session, T fallback, F &&call)
{
    if (session.hung)
        return fallback;
    GError *error = nullptr;
    QElapsedTimer timer;
    timer.start();
    T result = call(&error);
    session.spentMs += timer.elapsed();
    if (session.spentMs >= AtspiAccessibility::readBudget.count())
        session.hung = true;
    if (error) {
        if (timer.elapsed() >= AtspiAccessibility::callTimeout.count() * 3 / 4)
            session.hung = true;
        g_error_free(error);
        return fallback;
    }
    return result;
}

QString takeText(gchar *text)
{
    if (!text)
        return {};
    QString s = QString::fromUtf8(text);
    g_free(text);
    return s;
}

// A number as people write it: whole numbers without a fraction or an exponent.
QString numberText(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool isPressActionName(const QString &name)
{
    const QString lower = name.toLower();
    return lower == u"click"_s || lower == u"press"_s || lower == u"activate"_s || lower == u"jump"_s;
}

template <typename I>
struct Iface {
    I *p = nullptr;
    explicit Iface(I *iface)
        : p(iface)
    {
    }
    ~Iface()
    {
        if (p)
            g_object_unref(p);
    }
    Iface(const Iface &) = delete;
    Iface &operator=(const Iface &) = delete;
    explicit operator bool() const { return p != nullptr; }
};

class AtspiElement final : public AccessibilityElement {
public:
    // An element in hand, or the child at `index` of `parent`, found on first use.
    AtspiElement(std::shared_ptr<AtspiSession> session, AtspiAccessible *object, AtspiAccessible *parent = nullptr,
                 int index = -1)
        : m_session(std::move(session))
        , m_object(object)
        , m_parent(parent)
        , m_index(index)
    {
        if (m_parent)
            g_object_ref(m_parent);
    }
    ~AtspiElement() override
    {
        if (m_object)
            g_object_unref(m_object);
        if (m_parent)
            g_object_unref(m_parent);
    }

    QString role() const override
    {
        const AtspiRole role = atspiRole();
        if (role == ATSPI_ROLE_INVALID)
            return {};
        return roleForAtspiRoleName(takeText(atspi_role_get_name(role)));
    }

    QString title() const override
    {
        AtspiAccessible *o = object();
        if (!o)
            return {};
        return takeText(guarded<gchar *>(*m_session, nullptr, [&](GError **e) { return atspi_accessible_get_name(o, e); }));
    }

    QString value() const override
    {
        AtspiAccessible *o = object();
        if (!o)
            return {};
        switch (atspiRole()) {
        case ATSPI_ROLE_CHECK_BOX:
        case ATSPI_ROLE_RADIO_BUTTON:
        case ATSPI_ROLE_TOGGLE_BUTTON:
        case ATSPI_ROLE_CHECK_MENU_ITEM:
        case ATSPI_ROLE_RADIO_MENU_ITEM: {
            if (m_session->hung)
                return {};
            AtspiStateSet *states = atspi_accessible_get_state_set(o);
            if (!states)
                return {};
            const bool checked = atspi_state_set_contains(states, ATSPI_STATE_CHECKED);
            g_object_unref(states);
            return checked ? u"1"_s : u"0"_s;
        }
        case ATSPI_ROLE_PASSWORD_TEXT:
            return {}; // never read a password out
        default:
            break;
        }
        if (Iface<AtspiValue> v(atspi_accessible_get_value_iface(o)); v) {
            const auto current = guarded(*m_session, std::optional<double>(), [&](GError **e) {
                return std::optional<double>(atspi_value_get_current_value(v.p, e));
            });
            return current ? numberText(*current) : QString();
        }
        if (Iface<AtspiText> t(atspi_accessible_get_text_iface(o)); t) {
            const int count = guarded(*m_session, 0, [&](GError **e) { return atspi_text_get_character_count(t.p, e); });
            if (count <= 0)
                return {};
            return takeText(guarded<gchar *>(*m_session, nullptr, [&](GError **e) {
                return atspi_text_get_text(t.p, 0, std::min(count, maxValueCharacters), e);
            }));
        }
        return {};
    }

    QStringList actionNames() const override
    {
        QStringList names = atspiActionNames();
        if (std::any_of(names.begin(), names.end(), isPressActionName))
            names.append(pressActionName());
        return names;
    }

    std::optional<QPointF> position() const override
    {
        const auto r = extents();
        if (!r)
            return std::nullopt;
        return QPointF(r->x(), r->y());
    }

    std::optional<QSizeF> size() const override
    {
        const auto r = extents();
        if (!r)
            return std::nullopt;
        return QSizeF(r->width(), r->height());
    }

    QList<AccessibilityElementRef> children() const override
    {
        QList<AccessibilityElementRef> list;
        AtspiAccessible *o = object();
        if (!o)
            return list;
        const int n = guarded(*m_session, 0, [&](GError **e) { return atspi_accessible_get_child_count(o, e); });
        for (int i = 0; i < n; ++i)
            list.append(std::make_shared<AtspiElement>(m_session, nullptr, o, i));
        return list;
    }

    bool press() override
    {
        m_session->restart();
        const QStringList names = atspiActionNames();
        const auto it = std::find_if(names.begin(), names.end(), isPressActionName);
        if (it == names.end())
            return false;
        Iface<AtspiAction> action(atspi_accessible_get_action_iface(object()));
        if (!action)
            return false;
        const int index = int(it - names.begin());
        return guarded<gboolean>(*m_session, FALSE,
                                 [&](GError **e) { return atspi_action_do_action(action.p, index, e); });
    }

private:
    AtspiRole atspiRole() const
    {
        AtspiAccessible *o = object();
        if (!o)
            return ATSPI_ROLE_INVALID;
        return guarded(*m_session, ATSPI_ROLE_INVALID, [&](GError **e) { return atspi_accessible_get_role(o, e); });
    }

    // The element's own action names, in the order the Action interface numbers them.
    QStringList atspiActionNames() const
    {
        QStringList names;
        AtspiAccessible *o = object();
        if (!o)
            return names;
        Iface<AtspiAction> action(atspi_accessible_get_action_iface(o));
        if (!action)
            return names;
        const int n = guarded(*m_session, 0, [&](GError **e) { return atspi_action_get_n_actions(action.p, e); });
        for (int i = 0; i < n && i < 32; ++i) {
            names.append(takeText(guarded<gchar *>(
                *m_session, nullptr, [&](GError **e) { return atspi_action_get_action_name(action.p, i, e); })));
        }
        return names;
    }

    AtspiAccessible *object() const
    {
        if (!m_object && m_parent && m_index >= 0) {
            m_object = guarded<AtspiAccessible *>(*m_session, nullptr, [&](GError **e) {
                return atspi_accessible_get_child_at_index(m_parent, m_index, e);
            });
            g_object_unref(m_parent);
            m_parent = nullptr;
            m_index = -1;
        }
        return m_object;
    }

    std::optional<QRectF> extents() const
    {
        AtspiAccessible *o = object();
        if (!o)
            return std::nullopt;
        Iface<AtspiComponent> component(atspi_accessible_get_component_iface(o));
        if (!component)
            return std::nullopt;
        AtspiRect *rect = guarded<AtspiRect *>(*m_session, nullptr, [&](GError **e) {
            return atspi_component_get_extents(component.p, ATSPI_COORD_TYPE_SCREEN, e);
        });
        if (!rect)
            return std::nullopt;
        const QRectF r(rect->x, rect->y, rect->width, rect->height);
        g_free(rect);
        return r;
    }

    std::shared_ptr<AtspiSession> m_session;
    mutable AtspiAccessible *m_object = nullptr;
    mutable AtspiAccessible *m_parent = nullptr;
    mutable int m_index = -1;
};

QDBusMessage busCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                                       u"org.freedesktop.DBus.Properties"_s, method);
    call.setArguments(arguments);
    QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, busTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qCWarning(lcAccessibility) << "the accessibility bus refused" << method << ":" << reply.errorName()
                                   << reply.errorMessage();
    return reply;
}

// The desktop's own switch for toolkit accessibility, where the desktop has one.
void turnOnToolkitAccessibility()
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return;
    GSettingsSchema *schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema)
        return;
    if (g_settings_schema_has_key(schema, "toolkit-accessibility")) {
        GSettings *settings = g_settings_new_full(schema, nullptr, nullptr);
        g_settings_set_boolean(settings, "toolkit-accessibility", TRUE);
        g_settings_sync();
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
}

} // namespace

AtspiAccessibility::AtspiAccessibility() = default;

AtspiAccessibility::~AtspiAccessibility() = default;

bool AtspiAccessibility::busEnabled() const
{
    const QDBusMessage reply = busCall(u"Get"_s, {u"org.a11y.Status"_s, u"IsEnabled"_s});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool AtspiAccessibility::isProcessTrusted(bool prompt)
{
    if (busEnabled())
        return true;
    if (!prompt)
        return false;
    busCall(u"Set"_s, {u"org.a11y.Status"_s, u"IsEnabled"_s, QVariant::fromValue(QDBusVariant(true))});
    turnOnToolkitAccessibility();
    return busEnabled();
}

bool AtspiAccessibility::ensureConnected()
{
    if (m_connected)
        return true;
    const int status = atspi_init(); // 0 on the first call, 1 once connected before
    if (status != 0 && status != 1)
        return false;
    // An application that only just started gets no longer than any other.
    atspi_set_timeout(int(callTimeout.count()), int(callTimeout.count()));
    m_connected = true;
    return true;
}

AccessibilityElementRef AtspiAccessibility::applicationElement(qint64 processId)
{
    if (processId <= 0 || processId == QCoreApplication::applicationPid() || !ensureConnected())
        return nullptr;
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    AtspiSession registry;
    AccessibilityElementRef found;
    const int n = guarded(registry, 0, [&](GError **e) { return atspi_accessible_get_child_count(desktop, e); });
    for (int i = 0; i < n && !found; ++i) {
        registry.restart(); // a hung registry entry is not the application we look for
        AtspiAccessible *app = guarded<AtspiAccessible *>(
            registry, nullptr, [&](GError **e) { return atspi_accessible_get_child_at_index(desktop, i, e); });
        registry.restart();
        if (!app)
            continue;
        const guint pid = guarded<guint>(registry, 0, [&](GError **e) { return atspi_accessible_get_process_id(app, e); });
        if (qint64(pid) == processId) {
            atspi_accessible_clear_cache(app); // read what the application shows now
            // The walk's budget starts here, not with the search for the application.
            found = std::make_shared<AtspiElement>(std::make_shared<AtspiSession>(), app);
        } else {
            g_object_unref(app);
        }
    }
    g_object_unref(desktop);
    return found;
}

} // namespace tavro
