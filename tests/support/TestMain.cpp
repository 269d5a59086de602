#include <QApplication>

#include <gtest/gtest.h>

// Unit tests run without a display. Desktop tests (TAVRO_TEST_DESKTOP=1) use the X
// server that scripts/test starts and skip themselves where there is none. Test
// discovery also runs this binary, so it must start anywhere.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const bool desktop = qEnvironmentVariableIntValue("TAVRO_TEST_DESKTOP") == 1
                             && !qEnvironmentVariableIsEmpty("DISPLAY");
        qputenv("QT_QPA_PLATFORM", desktop ? "xcb" : "offscreen");
    }
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
