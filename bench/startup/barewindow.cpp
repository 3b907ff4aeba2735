// The yardstick: the smallest Qt 6 window program, shown with a title of its own.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("barewindow"));
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
