#pragma once

#include <QHash>
#include <QImage>
#include <QString>

class QIODevice;

// The scaled-cover cache file "albumcovers.th": one hash in a Qt 4.6 data stream (big-endian),
// a 32-bit entry count followed by (album directory, image) pairs, each image a 32-bit marker
// (0 null, 1 present) and a complete PNG file. There is no header and no checksum, so a damaged
// or truncated file is recognised only by the stream running dry, and then nothing of it is used.
class coverCacheFile
{
public:
    static constexpr char fileName[] = "albumcovers.th";

    // Entries go out from the hash's end to its beginning, the order older files were written in;
    // readers put them into a hash, so the order carries no meaning. Returns false on a write error.
    static bool write(QIODevice *device, const QHash<QString, QImage> &covers);

    // The whole hash, or an empty one when the stream ends early or an image cannot be decoded.
    // Every image equal to `shared` (the placeholder of the albums without a cover) is replaced by
    // it as it is read: the file holds a full copy for each such album, and 20,000 decoded copies
    // took more than a gigabyte, which the allocator then kept.
    static QHash<QString, QImage> read(QIODevice *device, const QImage &shared = QImage());

    // The same against the file in the working directory.
    static bool save(const QHash<QString, QImage> &covers);
    static QHash<QString, QImage> load(const QImage &shared = QImage());
};
