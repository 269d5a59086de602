// The reference of the start-up benchmark: a 620 by 720 Qt Widgets window and nothing else,
// linked only to Qt Widgets.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(620, 720);
    window.show();
    return app.exec();
}
