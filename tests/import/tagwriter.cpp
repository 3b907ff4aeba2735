/*
 * Turns a QMap of property names and values into a TagLib property map and saves it into a file,
 * either in place or into a fresh copy of a template. MP3 files go through TagLib's MPEG class, so
 * that one chosen tag kind is written and the others are stripped. Every other path goes through
 * FileRef, which picks the format from the file. taggedCopy prepares the destination, then calls
 * write with the default ID3v2 kind.
 */
#include "tagwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <taglib/apetag.h>
#include <taglib/fileref.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>

namespace tagWriter {

namespace {

// Each non-empty value becomes a one-element list under its key, with both converted through
// UTF-8. For example, {ARTIST: "A", TITLE: ""} yields ARTIST only.
TagLib::PropertyMap propertyMap(const QMap<QString, QString> &tags)
{
    TagLib::PropertyMap map;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        if (!it.value().isEmpty())
            map.insert(TagLib::String(it.key().toUtf8().constData(), TagLib::String::UTF8),
                       TagLib::StringList(TagLib::String(it.value().toUtf8().constData(), TagLib::String::UTF8)));
    return map;
}

} // namespace

bool write(const QString &path, const QMap<QString, QString> &tags, Mpeg mpeg)
{
    const QByteArray name = QFile::encodeName(path);
    if (path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive)) {
        // The false argument skips reading audio properties, which writing tags does not need.
        TagLib::MPEG::File file(name.constData(), false);
        if (!file.isValid())
            return false;
        const int kind = mpeg == Mpeg::Id3v1 ? TagLib::MPEG::File::ID3v1
                         : mpeg == Mpeg::Ape ? TagLib::MPEG::File::APE
                                             : TagLib::MPEG::File::ID3v2;
        // setProperties() is not virtual in TagLib 1: call it on the concrete tag.
        if (mpeg == Mpeg::Id3v1)
            file.ID3v1Tag(true)->setProperties(propertyMap(tags));
        else if (mpeg == Mpeg::Ape)
            file.APETag(true)->setProperties(propertyMap(tags));
        else
            file.ID3v2Tag(true)->setProperties(propertyMap(tags));
        // StripOthers removes every tag kind except kind, so the file ends up holding only the
        // chosen one.
        return file.save(kind, TagLib::File::StripOthers);
    }
    TagLib::FileRef ref(name.constData(), false);
    if (ref.isNull())
        return false;
    ref.file()->setProperties(propertyMap(tags));
    return ref.save();
}

bool taggedCopy(const QString &templateFile, const QString &destination, const QMap<QString, QString> &tags)
{
    QDir().mkpath(QFileInfo(destination).absolutePath());
    // Removed first because QFile::copy will not overwrite an existing file.
    QFile::remove(destination);
    if (!QFile::copy(templateFile, destination))
        return false;
    // The copy takes the template's permissions. Setting owner write here lets TagLib save into
    // it.
    QFile(destination).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return write(destination, tags);
}

} // namespace tagWriter
