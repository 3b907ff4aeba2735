// A whole import in a process of its own, for the test that kills one in the middle:
//   test_import_child <working directory> <file holding one path per line>
#include "common/database.h"
#include "engine/engine.h"
#include "import/resourceparser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    QFile list(args.at(2));
    if (!list.open(QIODevice::ReadOnly))
        return 2;
    const QStringList files = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QDir::setCurrent(args.at(1));
    if (!database::openDefault())
        return 1;
    BASS_Init(-1, 44100, 0, nullptr, nullptr);
    resourceParser parser(nullptr);
    parser.setFiles(files);
    parser.start();
    parser.wait();
    BASS_Free();
    return 0;
}
