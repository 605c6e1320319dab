#include <QApplication>

#include <gtest/gtest.h>

// One application object for every test: widgets, timers and the clipboard all need it. Headless
// unless told otherwise, also when CTest lists the tests at build time.
int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
