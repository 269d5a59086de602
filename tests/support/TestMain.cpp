#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

// Unit tests run without a display. Desktop tests (TAVRO_TEST_DESKTOP=1) use the X
// server that scripts/test starts and skip themselves where there is none. Test
// discovery also runs this binary, so it must start anywhere.
int main(int argc, char **argv)
{
    const bool desktopTest = qEnvironmentVariableIntValue("TAVRO_TEST_DESKTOP") == 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const bool desktop = desktopTest && !qEnvironmentVariableIsEmpty("DISPLAY");
        qputenv("QT_QPA_PLATFORM", desktop ? "xcb" : "offscreen");
    }
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    // Qt 6.4's PulseAudio engine is torn down with the other static objects, and now
    // and then libpulse trips an assertion there and aborts the process after every
    // test has passed. Desktop tests touch the sound server, so they leave without
    // running static destructors.
    if (desktopTest) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
