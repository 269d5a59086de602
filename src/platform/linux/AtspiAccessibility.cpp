#include "platform/linux/AtspiAccessibility.h"

#include "platform/linux/AtspiRoles.h"

#include <QCoroDBusPendingCall>
#include <QCoroFuture>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFuture>
#include <QLocale>
#include <QLoggingCategory>
#include <QPromise>
#include <QRectF>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <functional>

// GLib names a struct field after Qt's "signals" keyword.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace tavro {

namespace {

Q_LOGGING_CATEGORY(lcAccessibility, "tavro.accessibility")

using namespace Qt::Literals::StringLiterals;

constexpr int sessionBusTimeoutMs = 1000;
constexpr int maxValueCharacters = 4096;
constexpr int maxActions = 32;
constexpr int maxChildrenAtOnce = 256;
constexpr int childrenReadAhead = 32;

const QString accessibleInterface = u"org.a11y.atspi.Accessible"_s;
const QString actionInterface = u"org.a11y.atspi.Action"_s;
const QString componentInterface = u"org.a11y.atspi.Component"_s;
const QString textInterface = u"org.a11y.atspi.Text"_s;
const QString valueInterface = u"org.a11y.atspi.Value"_s;
const QString applicationInterface = u"org.a11y.atspi.Application"_s;
const QString propertiesInterface = u"org.freedesktop.DBus.Properties"_s;
const QString rootPath = u"/org/a11y/atspi/accessible/root"_s;
const QString connectionName = u"tavro-accessibility"_s;

struct ObjectRef {
    QString service;
    QString path;
};

// Runs a blocking function on the thread pool and gives its result back here.
template <typename F>
QCoro::Task<std::invoke_result_t<F>> onThreadPool(F function)
{
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, function = std::move(function)]() mutable {
        promise->addResult(function());
        promise->finish();
    });
    co_return co_await future;
}

// The reply's arguments, or none when the call failed (logged).
std::optional<QList<QVariant>> replyArguments(const QDBusMessage &reply, QStringView what)
{
    if (reply.type() == QDBusMessage::ReplyMessage)
        return reply.arguments();
    qCWarning(lcAccessibility) << "call failed:" << what << reply.errorName() << reply.errorMessage();
    return std::nullopt;
}

QVariant firstArgument(const QDBusMessage &reply, QStringView what)
{
    const auto arguments = replyArguments(reply, what);
    return arguments && !arguments->isEmpty() ? arguments->first() : QVariant();
}

QVariant propertyValue(const QDBusMessage &reply, QStringView what)
{
    return qvariant_cast<QDBusVariant>(firstArgument(reply, what)).variant();
}

// The value as a structure or array of the given kind, when it is one.
std::optional<QDBusArgument> argumentOf(const QVariant &value, QDBusArgument::ElementType kind)
{
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() != kind)
        return std::nullopt;
    return argument;
}

ObjectRef readObjectRef(const QDBusArgument &argument)
{
    ObjectRef ref;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> ref.service >> path;
    argument.endStructure();
    ref.path = path.path();
    return ref;
}

std::optional<ObjectRef> objectRef(const QVariant &value)
{
    const auto argument = argumentOf(value, QDBusArgument::StructureType);
    if (!argument)
        return std::nullopt;
    const ObjectRef ref = readObjectRef(*argument);
    if (ref.service.isEmpty() || ref.path.isEmpty() || ref.path == u"/org/a11y/atspi/null")
        return std::nullopt;
    return ref;
}

QList<ObjectRef> objectRefs(const QVariant &value)
{
    QList<ObjectRef> refs;
    const auto argument = argumentOf(value, QDBusArgument::ArrayType);
    if (!argument)
        return refs;
    argument->beginArray();
    while (!argument->atEnd())
        refs.append(readObjectRef(*argument));
    argument->endArray();
    return refs;
}

// The state bits of GetState (two 32-bit words, lowest states first).
std::optional<quint64> stateBits(const QVariant &value)
{
    QList<uint> words;
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> words;
    else
        words = qdbus_cast<QList<uint>>(value);
    if (words.size() != 2)
        return std::nullopt;
    return (quint64(words[1]) << 32) | words[0];
}

bool hasState(quint64 bits, AtspiStateType state)
{
    return (bits >> unsigned(state)) & 1U;
}

QStringList actionNamesOf(const QVariant &value)
{
    QStringList names;
    const auto argument = argumentOf(value, QDBusArgument::ArrayType);
    if (!argument)
        return names;
    argument->beginArray();
    while (!argument->atEnd() && names.size() < maxActions) {
        QString name, description, keyBinding;
        argument->beginStructure();
        *argument >> name >> description >> keyBinding;
        argument->endStructure();
        names.append(name);
    }
    argument->endArray();
    return names;
}

std::optional<QRectF> extentsOf(const QVariant &value)
{
    const auto argument = argumentOf(value, QDBusArgument::StructureType);
    if (!argument)
        return std::nullopt;
    int x = 0, y = 0, w = 0, h = 0;
    argument->beginStructure();
    *argument >> x >> y >> w >> h;
    argument->endStructure();
    return QRectF(x, y, w, h);
}

QString roleName(uint role)
{
    gchar *name = atspi_role_get_name(AtspiRole(role));
    if (!name)
        return {};
    const QString text = QString::fromUtf8(name);
    g_free(name);
    return roleForAtspiRoleName(text);
}

// A number as people write it: whole numbers without a fraction or an exponent.
QString numberText(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// GTK 4 (4.8) reports extents relative to the window whatever coordinates are asked for.
bool givesWindowRelativePositions(const QString &toolkit, const QString &version)
{
    return toolkit.compare(u"gtk"_s, Qt::CaseInsensitive) == 0 && version.section(u'.', 0, 0).toInt() >= 4;
}

bool isPressActionName(const QString &name)
{
    const QString lower = name.toLower();
    return lower == u"click"_s || lower == u"press"_s || lower == u"activate"_s || lower == u"jump"_s;
}

bool isCheckable(uint role)
{
    switch (role) {
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
        return true;
    default:
        return false;
    }
}

// Finds the window of the application with the given title (or its only one).
// The window's own size, as the toolkit gives it, tells where its content starts in the
// X window (the rest is the client-side decoration's margin).
using LocateWindow = std::function<std::optional<WindowPlacement>(const QString &title, QSizeF size)>;

class AtspiElement final : public AccessibilityElement, public std::enable_shared_from_this<AtspiElement> {
public:
    AtspiElement(QDBusConnection bus, ObjectRef ref)
        : m_bus(std::move(bus))
        , m_ref(std::move(ref))
        , m_resolved(true)
    {
    }
    // The child at `index` of `parent`, found on first use: a list of thousands of rows
    // costs nothing until its rows are read.
    AtspiElement(QDBusConnection bus, ObjectRef parent, int index)
        : m_bus(std::move(bus))
        , m_parent(std::move(parent))
        , m_index(index)
    {
    }

    // The application element: should its toolkit give positions relative to their window,
    // its children are windows, each placed by `locate`. The toolkit is asked with the
    // element's own first reads, so a hung application holds nothing up longer than they do.
    void placeChildWindowsIfRelative(LocateWindow locate) { m_locateIfRelative = std::move(locate); }

    QCoro::Task<Attributes> attributes() override
    {
        const auto self = shared_from_this(); // the reads may outlive the caller's wait
        Attributes a;
        const auto ref = co_await resolve();
        if (!ref)
            co_return a;
        // Started by the parent when it listed its children, or now. An interface is only
        // asked of an element that has it: toolkits complain loudly otherwise.
        FirstReads first = m_firstReads ? *std::exchange(m_firstReads, std::nullopt) : startFirstReads(*ref);
        std::optional<QDBusPendingCall> toolkitCall, versionCall;
        if (m_locateIfRelative) {
            toolkitCall = property(*ref, applicationInterface, u"ToolkitName"_s);
            versionCall = property(*ref, applicationInterface, u"Version"_s);
        }
        const QVariant roleValue = firstArgument(co_await first.role, u"GetRole");
        const QVariant nameValue = propertyValue(co_await first.name, u"Name");
        const QStringList interfaces = firstArgument(co_await first.interfaces, u"GetInterfaces").toStringList();
        const auto states = stateBits(firstArgument(co_await first.state, u"GetState"));
        const QDBusMessage countReply = co_await first.count;
        m_childCount = std::max(propertyValue(countReply, u"ChildCount").toInt(), 0);
        m_childCountKnown = countReply.type() == QDBusMessage::ReplyMessage;
        if (toolkitCall && versionCall) {
            const QString toolkit = propertyValue(co_await *toolkitCall, u"ToolkitName").toString();
            const QString version = propertyValue(co_await *versionCall, u"Version").toString();
            LocateWindow locate = std::exchange(m_locateIfRelative, {});
            if (givesWindowRelativePositions(toolkit, version))
                m_locate = std::move(locate);
        }
        if (!roleValue.isValid())
            co_return a;
        const uint role = roleValue.toUInt();
        a.role = roleName(role);
        if (a.role.isEmpty())
            co_return a;
        a.title = nameValue.toString();
        const bool component = states && interfaces.contains(componentInterface);
        std::optional<QDBusPendingCall> extentsCall, actionsCall, valueCall, characterCall;
        if (interfaces.contains(componentInterface))
            extentsCall = call(*ref, componentInterface, u"GetExtents"_s, {uint(ATSPI_COORD_TYPE_SCREEN)});
        if (interfaces.contains(actionInterface))
            actionsCall = call(*ref, actionInterface, u"GetActions"_s);
        if (isCheckable(role)) {
            a.value = states && hasState(*states, ATSPI_STATE_CHECKED) ? u"1"_s : u"0"_s;
        } else if (role == ATSPI_ROLE_PASSWORD_TEXT) {
            // never read a password out
        } else if (interfaces.contains(valueInterface)) {
            valueCall = property(*ref, valueInterface, u"CurrentValue"_s);
        } else if (interfaces.contains(textInterface)) {
            characterCall = property(*ref, textInterface, u"CharacterCount"_s);
        }
        std::optional<QRectF> extents;
        if (extentsCall)
            extents = extentsOf(firstArgument(co_await *extentsCall, u"GetExtents"));
        // A window of a window-relative toolkit: found on the screen once, for all inside it.
        if (m_windowOf && !m_placement)
            m_placement = std::make_shared<WindowPlacement>(
                m_windowOf(a.title, extents ? extents->size() : QSizeF()).value_or(WindowPlacement{{}, false}));
        if (extents) {
            // Asked for screen positions, GTK 4 still gives them relative to the window.
            a.position = m_placement ? extents->topLeft() + m_placement->origin : extents->topLeft();
            a.size = extents->size();
        }
        // Only what can be on screen (has a frame) can be hidden: the application element
        // itself has no showing state. GTK 4 marks only its windows as showing: there a
        // visible element of a window on screen is shown.
        if (m_placement)
            a.hidden = !m_placement->shown || (component && !hasState(*states, ATSPI_STATE_VISIBLE));
        else
            a.hidden = component
                       && !(hasState(*states, ATSPI_STATE_SHOWING) && hasState(*states, ATSPI_STATE_VISIBLE));
        if (actionsCall) {
            a.actionNames = actionNamesOf(firstArgument(co_await *actionsCall, u"GetActions"));
            if (std::any_of(a.actionNames.begin(), a.actionNames.end(), isPressActionName))
                a.actionNames.append(pressActionName());
        }
        if (valueCall) {
            const QVariant v = propertyValue(co_await *valueCall, u"CurrentValue");
            if (v.isValid())
                a.value = numberText(v.toDouble());
        }
        if (characterCall) {
            const int count = propertyValue(co_await *characterCall, u"CharacterCount").toInt();
            if (count > 0) {
                QDBusPendingCall textCall =
                    call(*ref, textInterface, u"GetText"_s, {0, std::min(count, maxValueCharacters)});
                a.value = firstArgument(co_await textCall, u"GetText").toString();
            }
        }
        co_return a;
    }

    QCoro::Task<int> childCount() override
    {
        const auto self = shared_from_this();
        const auto ref = co_await resolve();
        if (!ref)
            co_return 0;
        if (!m_childCountKnown) {
            QDBusPendingCall countCall = property(*ref, accessibleInterface, u"ChildCount"_s);
            m_childCount = std::max(propertyValue(co_await countCall, u"ChildCount").toInt(), 0);
        }
        m_childCountKnown = false; // read afresh next time
        // A modest number of children is fetched whole, in one round trip, rather than one
        // by one as each is reached; the first ones' reads start at once, all together.
        m_children.clear();
        if (m_childCount > 0 && m_childCount <= maxChildrenAtOnce) {
            QDBusPendingCall childrenCall = call(*ref, accessibleInterface, u"GetChildren"_s);
            const QDBusMessage reply = co_await childrenCall;
            if (reply.type() == QDBusMessage::ReplyMessage) {
                const QList<ObjectRef> refs = objectRefs(reply.arguments().value(0));
                for (const ObjectRef &child : refs) {
                    auto element = std::make_shared<AtspiElement>(m_bus, child);
                    inherit(*element);
                    if (m_children.size() < childrenReadAhead)
                        element->m_firstReads = element->startFirstReads(child);
                    m_children.append(std::move(element));
                }
                m_childCount = int(m_children.size());
            }
        }
        co_return m_childCount;
    }

    AccessibilityElementRef childAt(int index) override
    {
        if (!m_ref || index < 0 || index >= m_childCount)
            return nullptr;
        if (index < m_children.size())
            return m_children.at(index);
        auto element = std::make_shared<AtspiElement>(m_bus, *m_ref, index);
        inherit(*element);
        return element;
    }

    QCoro::Task<PressResult> press() override
    {
        const auto self = shared_from_this();
        const auto ref = co_await resolve();
        if (!ref)
            co_return PressResult::refused;
        // An element without actions (a text area) answers GetActions with a warning of its own.
        QDBusPendingCall interfacesCall = call(*ref, accessibleInterface, u"GetInterfaces"_s);
        if (!firstArgument(co_await interfacesCall, u"GetInterfaces").toStringList().contains(actionInterface))
            co_return PressResult::refused;
        QDBusPendingCall actionsCall = call(*ref, actionInterface, u"GetActions"_s);
        const QStringList names = actionNamesOf(firstArgument(co_await actionsCall, u"GetActions"));
        const auto it = std::find_if(names.begin(), names.end(), isPressActionName);
        if (it == names.end())
            co_return PressResult::refused;
        QDBusPendingCall doCall = call(*ref, actionInterface, u"DoAction"_s, {int(it - names.begin())});
        const QDBusMessage reply = co_await doCall;
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qCWarning(lcAccessibility) << "press failed:" << reply.errorName() << reply.errorMessage();
            // An application busy with what the press started (a modal dialog) answers late.
            if (reply.errorName() == u"org.freedesktop.DBus.Error.NoReply"_s
                || reply.errorName() == u"org.freedesktop.DBus.Error.Timeout"_s)
                co_return PressResult::noAnswer;
            co_return PressResult::refused;
        }
        co_return reply.arguments().value(0).toBool() ? PressResult::pressed : PressResult::refused;
    }

private:
    // A child of the application element is a window to place; anything deeper lies in
    // the window its parent lies in.
    void inherit(AtspiElement &child) const
    {
        child.m_windowOf = m_locate;
        child.m_placement = m_placement;
    }

    // The reads every element gets, whatever it is.
    struct FirstReads {
        QDBusPendingCall role, name, interfaces, state, count;
    };
    FirstReads startFirstReads(const ObjectRef &ref) const
    {
        return {call(ref, accessibleInterface, u"GetRole"_s), property(ref, accessibleInterface, u"Name"_s),
                call(ref, accessibleInterface, u"GetInterfaces"_s), call(ref, accessibleInterface, u"GetState"_s),
                property(ref, accessibleInterface, u"ChildCount"_s)};
    }

    QCoro::Task<std::optional<ObjectRef>> resolve()
    {
        if (!m_resolved) {
            m_resolved = true;
            QDBusPendingCall childCall = call(m_parent, accessibleInterface, u"GetChildAtIndex"_s, {m_index});
            m_ref = objectRef(firstArgument(co_await childCall, u"GetChildAtIndex"));
        }
        // A copy: g++ 12 moves a member named in co_return.
        std::optional<ObjectRef> ref = m_ref;
        co_return ref;
    }

    QDBusPendingCall call(const ObjectRef &ref, const QString &interface, const QString &method,
                          const QVariantList &arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(ref.service, ref.path, interface, method);
        message.setArguments(arguments);
        return m_bus.asyncCall(message, int(AtspiAccessibility::busCallTimeout.count()));
    }

    QDBusPendingCall property(const ObjectRef &ref, const QString &interface, const QString &name) const
    {
        return call(ref, propertiesInterface, u"Get"_s, {interface, name});
    }

    QDBusConnection m_bus;
    std::optional<ObjectRef> m_ref;
    ObjectRef m_parent;
    int m_index = -1;
    bool m_resolved = false;
    int m_childCount = 0;
    bool m_childCountKnown = false; // read with the attributes
    // Fetched whole with the count, when there are few.
    QList<std::shared_ptr<AtspiElement>> m_children;
    std::optional<FirstReads> m_firstReads;
    LocateWindow m_locateIfRelative; // the application element's, until its toolkit is known
    LocateWindow m_locate;           // the application element's, for its windows
    LocateWindow m_windowOf; // a window's, to find itself
    std::shared_ptr<const WindowPlacement> m_placement;
};

QDBusPendingCall busCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                                       u"org.freedesktop.DBus.Properties"_s, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().asyncCall(call, sessionBusTimeoutMs);
}

// The desktop's own switch for toolkit accessibility, where the desktop has one. Blocks
// until the setting is written: run it off the GUI thread.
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

AtspiAccessibility::AtspiAccessibility(std::shared_ptr<X11Display> display)
    : m_display(std::move(display))
{
}

std::optional<WindowPlacement> AtspiAccessibility::windowOf(qint64 processId, const QString &title, QSizeF content)
{
    if (!m_display)
        m_display = X11Display::open();
    if (!m_display)
        return std::nullopt;
    std::optional<X11Display::Client> found;
    for (const X11Display::Client &c : m_display->clients(false)) {
        if (c.processId != processId || c.kind != X11Display::Client::Kind::normal)
            continue;
        if (!found || (c.title && *c.title == title))
            found = c;
    }
    if (!found)
        return std::nullopt;
    // Where the content starts: the toolkit says so with a compositor (_GTK_FRAME_EXTENTS:
    // left, right, top, bottom); without one the margin is the same on every side.
    QPointF inset;
    if (const auto margins = m_display->listProperty(found->window, "_GTK_FRAME_EXTENTS", m_display->atom("CARDINAL"));
        margins && margins->size() == 4)
        inset = QPointF(qreal(margins->at(0)), qreal(margins->at(2)));
    else if (content.isValid() && content.width() < found->frame.width() && content.height() < found->frame.height())
        inset = QPointF((found->frame.width() - content.width()) / 2, (found->frame.height() - content.height()) / 2);
    return WindowPlacement{QPointF(found->frame.topLeft()) + inset, found->onScreen};
}

AtspiAccessibility::~AtspiAccessibility() = default;

QCoro::Task<bool> AtspiAccessibility::busEnabled() const
{
    QDBusPendingCall call = busCall(u"Get"_s, {u"org.a11y.Status"_s, u"IsEnabled"_s});
    const QDBusMessage reply = co_await call;
    if (reply.type() == QDBusMessage::ErrorMessage)
        qCWarning(lcAccessibility) << "the accessibility bus refused Get:" << reply.errorName() << reply.errorMessage();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false;
    co_return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

QCoro::Task<bool> AtspiAccessibility::isProcessTrusted(bool prompt)
{
    if (co_await busEnabled())
        co_return true;
    if (!prompt)
        co_return false;
    QDBusPendingCall set =
        busCall(u"Set"_s, {u"org.a11y.Status"_s, u"IsEnabled"_s, QVariant::fromValue(QDBusVariant(true))});
    const QDBusMessage reply = co_await set;
    if (reply.type() != QDBusMessage::ReplyMessage)
        qCWarning(lcAccessibility) << "could not turn accessibility on:" << reply.errorName() << reply.errorMessage();
    auto turnOn = [] {
        turnOnToolkitAccessibility();
        return true;
    };
    co_await onThreadPool(std::move(turnOn));
    co_return co_await busEnabled();
}

QCoro::Task<std::optional<QDBusConnection>> AtspiAccessibility::bus()
{
    if (m_bus && m_bus->isConnected())
        co_return std::optional<QDBusConnection>(*m_bus); // a copy: g++ 12 moves a member named in co_return
    QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (address.isEmpty()) {
        QDBusMessage message = QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                                              u"org.a11y.Bus"_s, u"GetAddress"_s);
        QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(message, sessionBusTimeoutMs);
        address = firstArgument(co_await call, u"GetAddress").toString();
        if (address.isEmpty())
            co_return std::nullopt;
    }
    // Connecting waits for the bus to greet us. (The function is a named local: g++ 12
    // destroys a temporary in a co_await expression twice.)
    auto connect = [address] {
        if (QDBusConnection(connectionName).isConnected())
            return true;
        QDBusConnection::disconnectFromBus(connectionName); // one that went away
        return QDBusConnection::connectToBus(address, connectionName).isConnected();
    };
    const bool connected = co_await onThreadPool(std::move(connect));
    if (!connected) {
        qCWarning(lcAccessibility) << "could not connect to the accessibility bus";
        co_return std::nullopt;
    }
    m_bus = QDBusConnection(connectionName);
    co_return std::optional<QDBusConnection>(*m_bus);
}

QCoro::Task<AccessibilityElementRef> AtspiAccessibility::applicationElement(qint64 processId)
{
    if (processId <= 0)
        co_return AccessibilityElementRef();
    const auto connection = co_await bus();
    if (!connection)
        co_return AccessibilityElementRef();
    const QDBusConnection a11y = *connection;
    QDBusMessage list = QDBusMessage::createMethodCall(u"org.a11y.atspi.Registry"_s, rootPath, accessibleInterface,
                                                       u"GetChildren"_s);
    QDBusPendingCall listCall = a11y.asyncCall(list, int(busCallTimeout.count()));
    const QList<ObjectRef> applications = objectRefs(firstArgument(co_await listCall, u"GetChildren"));

    // Ask the bus for every application's process at once.
    QList<QDBusPendingCall> owners;
    for (const ObjectRef &app : applications) {
        QDBusMessage m = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                        u"org.freedesktop.DBus"_s, u"GetConnectionUnixProcessID"_s);
        m.setArguments({app.service});
        owners.append(a11y.asyncCall(m, int(busCallTimeout.count())));
    }
    for (qsizetype i = 0; i < applications.size(); ++i) {
        const QDBusMessage reply = co_await owners[i];
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().value(0).toLongLong() != processId)
            continue;
        auto app = std::make_shared<AtspiElement>(a11y, applications[i]);
        app->placeChildWindowsIfRelative(
            [this, processId](const QString &title, QSizeF size) { return windowOf(processId, title, size); });
        co_return app;
    }
    co_return AccessibilityElementRef();
}

} // namespace tavro
