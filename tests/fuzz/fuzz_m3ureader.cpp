// The M3U reader on arbitrary playlist contents. Besides not crashing, every path it returns must
// be a usable song identity: non-empty and absolute (the import keys songs by absolute path).

#include "import/m3ureader.h"

#include <QDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString base = QStringLiteral("/music/lists");
    const QByteArray content(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QStringList paths = m3uReader::parse(content, base);
    for (const QString &path : paths) {
        if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
            std::fprintf(stderr, "m3uReader returned a path that is not absolute: \"%s\"\n", path.toUtf8().constData());
            std::abort();
        }
    }
    return 0;
}
