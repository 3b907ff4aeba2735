// A second yardstick: the least text a real window shows, one menu and one label. Text costs what
// the bare window never loads (the font configuration, Qt's font database, a first font face and
// its shaping), so this tells how much of ruvo's start any window with text pays.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("textwindow"));
    window.menuBar()->addMenu(QStringLiteral("File"));
    window.setCentralWidget(new QLabel(QStringLiteral("Hello")));
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
