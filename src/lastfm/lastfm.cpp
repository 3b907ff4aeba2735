#include "lastfm/lastfm.h"

#include "common/limitednetworkaccess.h"
#include "common/serviceaddresses.h"
#include "common/settingskeys.h"
#include "lastfm/lastfmanswer.h"
#include "lastfm/lastfmreply.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

namespace {

const QLatin1StringView logFileName{"log.txt"};

// The service decodes the pairs as form data, so a value is escaped only where form decoding
// would change it: "&" would end the pair, "+" would become a space and "%" would start an
// escape. Everything else (including "=" and spaces) goes out as it is; the signature is always
// computed over the raw value, which is what the service compares after decoding.
QByteArray escapePair(const QByteArray &pair)
{
    QByteArray escaped;
    escaped.reserve(pair.size());
    for (const char c : pair) {
        switch (c) {
        case '%':
            escaped += "%25";
            break;
        case '&':
            escaped += "%26";
            break;
        case '+':
            escaped += "%2B";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// A pair of a query: name and value are encoded apart, everything but the unreserved characters,
// so the service decodes exactly the raw value that was signed ("&" and "=" in a value included).
QByteArray queryPair(const QByteArray &name, const QByteArray &value)
{
    return QUrl::toPercentEncoding(QString::fromUtf8(name)) + '=' + QUrl::toPercentEncoding(QString::fromUtf8(value));
}

void appendToLog(const QByteArray &line)
{
    QFile log(logFileName);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    log.write(line);
    log.write("\n");
}

} // namespace

lastfm::lastfm()
    : key(serviceAddresses::lastfmApiKey())
    , secret(serviceAddresses::lastfmSecret())
    , serviceUrl(serviceAddresses::lastfmApiUrl())
    , manager(new limitedNetworkAccess(this))
{
    connect(manager, &QNetworkAccessManager::finished, this, &lastfm::replyFinished);
}

void lastfm::setParameter(const QString &name, const QString &value)
{
    params.insert(name, value);
}

void lastfm::callRequest(QString method, bool api, bool sign, bool session, bool post)
{
    if (api)
        params.insert(QStringLiteral("api_key"), key);

    if (session) {
        const QString user = settings.value(settingsKeys::lastfmUser).toString();
        // Without a stored user there is no one to act for; the pending parameters stay for the
        // next call of this client.
        if (user.isEmpty())
            return;
        QSqlQuery query;
        query.prepare(QStringLiteral("SELECT session_key FROM lastfm_sessions WHERE user = ?"));
        query.addBindValue(user);
        QString sessionKey;
        if (query.exec() && query.next())
            sessionKey = query.value(0).toString();
        params.insert(QStringLiteral("sk"), sessionKey);
    }

    params.insert(QStringLiteral("method"), method);

    // QMap walks its names in code-unit order, which is the order the service signs in.
    QByteArray pairs;
    QByteArray loggedPairs;
    QByteArray signatureSource;
    const QMap<QString, QString> sent = params;
    params.clear();
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        const QByteArray name = it.key().toUtf8();
        const QByteArray value = it.value().toUtf8();
        if (sign)
            signatureSource += name + value;
        const QByteArray pair = (post ? escapePair(name + '=' + value) : queryPair(name, value)) + '&';
        pairs += pair;
        // The session key is a credential; the log keeps the pair's shape without its value.
        loggedPairs += it.key() == QLatin1String("sk") ? QByteArray("sk=&") : pair;
    }

    if (post)
        appendToLog(loggedPairs);

    if (!signatureSource.isEmpty()) {
        signatureSource += secret.toUtf8();
        pairs += "api_sig=" + QCryptographicHash::hash(signatureSource, QCryptographicHash::Md5).toHex();
    }

    QNetworkRequest request;
    if (post) {
        request.setUrl(QUrl(serviceUrl));
        // What the network layer would assume anyway; said here so it does not warn each time.
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    } else {
        request.setUrl(QUrl::fromEncoded(serviceUrl.toUtf8() + pairs));
    }
    request.setAttribute(QNetworkRequest::User, method);

    if (post)
        manager->post(request, pairs);
    else
        manager->get(request);
}

void lastfm::replyFinished(QNetworkReply *reply)
{
    const QString method = reply->request().attribute(QNetworkRequest::User).toString();
    auto *result = new lastfmReply;
    result->setMethod(method);
    // A reply cancelled by its time-out is closed and has no body.
    const QByteArray body = reply->isReadable() ? reply->readAll() : QByteArray();
    qDebug().nospace() << "method=" << method;

    // A time-out ends the exchange with OperationCanceledError, so it lands here like any
    // other failure and the caller still gets its one answer.
    if (reply->error() != QNetworkReply::NoError)
        appendToLog(body);
    else
        lastfmAnswer::collectFields(method, body, result);

    emit finished(result);
    result->deleteLater();
    reply->deleteLater();
}
