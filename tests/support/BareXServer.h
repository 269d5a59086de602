#pragma once

// An X server of the caller's own (Xvfb, 1280x800; no window manager until the caller
// starts one, so no tray), and the windows mapped on its root. Used by the launch tests, the
// runs under a window manager of a test's own and the benchmarks.
#include <QByteArray>
#include <QProcess>
#include <QRect>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace tavro::test {

class BareXServer {
public:
    BareXServer()
    {
        m_server.setProgram(QStringLiteral("Xvfb"));
        // The server writes its display number to standard output once it accepts clients.
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start();
        if (!m_server.waitForStarted(10'000) || !m_server.waitForReadyRead(10'000))
            return;
        m_display = ":" + m_server.readLine().trimmed();
        m_connection = xcb_connect(m_display.constData(), nullptr);
        if (!xcb_connection_has_error(m_connection))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    }
    BareXServer(const BareXServer &) = delete;
    BareXServer &operator=(const BareXServer &) = delete;

    ~BareXServer()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        m_server.terminate();
        m_server.waitForFinished(5'000);
    }

    bool ready() const { return m_root != nullptr; }
    const QByteArray &display() const { return m_display; }
    xcb_connection_t *connection() const { return m_connection; }
    xcb_screen_t *root() const { return m_root; }

    // Whether a window manager speaking EWMH runs on the server.
    bool hasWindowManager() const
    {
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr),
            &std::free);
        if (!atom)
            return false;
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, m_root->root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
                                   nullptr),
            &std::free);
        return property && xcb_get_property_value_length(property.get()) == 4;
    }

    // The windows mapped on the root, from the bottom of the stack to its top: a few bytes
    // to ask, all requests sent before the first answer is read.
    std::vector<QRect> mappedWindows() const
    {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root->root), nullptr), &std::free);
        if (!tree)
            return {};
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_geometry_cookie_t>> cookies;
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            cookies.emplace_back(xcb_get_window_attributes(m_connection, children[i]),
                                 xcb_get_geometry(m_connection, children[i]));
        std::vector<QRect> mapped;
        for (const auto &[attributesCookie, geometryCookie] : cookies) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(m_connection, attributesCookie, nullptr), &std::free);
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                xcb_get_geometry_reply(m_connection, geometryCookie, nullptr), &std::free);
            if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                mapped.emplace_back(geometry->x, geometry->y, geometry->width, geometry->height);
        }
        return mapped;
    }

private:
    QProcess m_server;
    QByteArray m_display;
    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_root = nullptr;
};

} // namespace tavro::test
