// The M3U reader on arbitrary file contents. Besides not crashing, every path it returns must be
// a usable song identity: non-empty and absolute (the import keys songs by absolute path).

#include "import/m3ureader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const QString playlist = dir.filePath(QStringLiteral("list.m3u"));
    {
        QFile file(playlist);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    const QStringList paths = m3uReader::read(playlist);
    for (const QString &path : paths) {
        if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
            std::fprintf(stderr, "m3uReader returned a path that is not absolute: \"%s\"\n",
                         path.toUtf8().constData());
            std::abort();
        }
    }
    return 0;
}
