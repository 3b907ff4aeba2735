#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

// The program's own PNG images, read without asking the image-format plug-ins first. Qt offers a
// file named "*.png" to every installed plug-in before its built-in reader, which loads all of them
// (WebP, TIFF, MNG, SVG and the libraries behind them): several milliseconds and megabytes at
// start-up for images that are always PNG.
QImage resourceImage(const QString &path);
// A PNG image or an icon file ("*.ico"), decoded only when drawn (an icon file's entries one by
// one, at their size).
QIcon resourceIcon(const QString &path);
// One icon of several such files, e.g. one picture per size.
QIcon resourceIcon(const QStringList &paths);
