#pragma once

#include <QByteArray>
#include <QString>

class lastfmReply;

// Reading one answer of the Last.fm web service into a lastfmReply.
namespace lastfmAnswer {

// The fields the answer to `method` carries: "token" and an error element's code for
// auth.getToken, "key" and "name" for auth.getSession, the "extralarge" image for
// album.getInfo; nothing for other methods. Every start element counts, at any depth; malformed
// XML ends the reading with what was read up to there.
void collectFields(const QString &method, const QByteArray &body, lastfmReply *reply);

} // namespace lastfmAnswer
