// The cover-cache reader on arbitrary file contents. Besides not crashing: a cache that was read
// whole is written and read again to the same albums, with the same images present.

#include "library/covercachefile.h"

#include <QBuffer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    const QHash<QString, QImage> covers = coverCacheFile::read(&in);
    if (covers.isEmpty())
        return 0;

    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    if (!coverCacheFile::write(&out, covers)) {
        std::fprintf(stderr, "a cache that was read cannot be written\n");
        std::abort();
    }
    out.close();
    out.open(QIODevice::ReadOnly);
    const QHash<QString, QImage> again = coverCacheFile::read(&out);
    if (again.size() != covers.size()) {
        std::fprintf(stderr, "%lld albums written, %lld read back\n", static_cast<long long>(covers.size()),
                     static_cast<long long>(again.size()));
        std::abort();
    }
    for (auto it = covers.constBegin(); it != covers.constEnd(); ++it) {
        if (!again.contains(it.key()) || again.value(it.key()).isNull() != it.value().isNull() ||
            again.value(it.key()).size() != it.value().size()) {
            std::fprintf(stderr, "album \"%s\" changed in the round trip\n", it.key().toUtf8().constData());
            std::abort();
        }
    }
    return 0;
}
