#pragma once

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace tavro::test {

// True when the test runs on a real X server (scripts/test starts one).
inline bool onXServer()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// True when scripts/test started the session bus, keyring, accessibility bus and sound server.
inline bool desktopServicesReady()
{
    return qEnvironmentVariableIntValue("TAVRO_TEST_DESKTOP_READY") == 1;
}

} // namespace tavro::test

// Skips a desktop test that cannot run here, saying why.
#define TAVRO_REQUIRE_X_SERVER()                                                                                       \
    do {                                                                                                               \
        if (!::tavro::test::onXServer())                                                                               \
            GTEST_SKIP() << "needs an X server (run scripts/test)";                                                    \
    } while (0)

#define TAVRO_REQUIRE_DESKTOP_SERVICES()                                                                               \
    do {                                                                                                               \
        if (!::tavro::test::desktopServicesReady())                                                                    \
            GTEST_SKIP() << "needs the session services of scripts/test";                                              \
    } while (0)
