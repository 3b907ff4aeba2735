#pragma once

#include <QString>
#include <QStringList>

// Album covers are image files beside the audio files. Every place that looks for one (the
// library's cover finder, the desktop media controls) uses this list and this rule, so they always
// agree on which file is the cover.

// The names looked for, in order of preference.
const QStringList &coverFileNames();

// The path of the album directory's cover: the first name of the list that exists there. Files
// copied from other systems are often called "Folder.jpg" or "COVER.JPG", so a name matches
// whatever its case, an exact match first. Empty when there is none. Whether the file decodes is
// not examined: the first existing name decides.
QString coverFile(const QString &albumDir);
