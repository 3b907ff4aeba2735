#pragma once

#include <QImage>
#include <QList>
#include <QString>

// Writes an endlessly looping animated GIF. GIF knows only fully transparent or opaque pixels:
// a pixel at least half opaque keeps its colour, any other becomes transparent. Each frame
// replaces the previous one completely (disposal "restore to background").
class gifWriter
{
public:
    static bool write(const QString &path, const QList<QImage> &frames, int delayCentiseconds);

private:
    static QByteArray compress(const QByteArray &indices, int minimumCodeSize);
};
