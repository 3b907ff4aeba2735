/*
 * Walks the XML answer token by token and copies into the reply only the fields that the given
 * method's answer carries; the method is compared again at each start element.
 */
#include "lastfm/lastfmanswer.h"

#include "lastfm/lastfmreply.h"

#include <QXmlStreamReader>

namespace lastfmAnswer {

void collectFields(const QString &method, const QByteArray &body, lastfmReply *reply)
{
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (method == QLatin1String("auth.getToken")) {
            if (name == QLatin1String("token"))
                reply->setValue(QStringLiteral("token"), xml.readElementText());
            else if (name == QLatin1String("error"))
                reply->setError(xml.attributes().value(QLatin1String("code")).toInt());
        } else if (method == QLatin1String("auth.getSession")) {
            if (name == QLatin1String("key"))
                reply->setValue(QStringLiteral("key"), xml.readElementText());
            else if (name == QLatin1String("name"))
                reply->setValue(QStringLiteral("name"), xml.readElementText());
        } else if (method == QLatin1String("album.getInfo")) {
            // Only the extralarge image is kept; if several match, the last one read wins, because
            // setValue replaces the earlier value under the same name.
            if (name == QLatin1String("image") &&
                xml.attributes().value(QLatin1String("size")) == QLatin1String("extralarge"))
                reply->setValue(QStringLiteral("image"), xml.readElementText());
        } else {
            // An unknown method stops the reading at its first start element, so the reply stays
            // empty.
            return;
        }
    }
}

} // namespace lastfmAnswer
