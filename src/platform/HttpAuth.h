#pragma once

#include "platform/HttpHeaders.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The answers to a server's WWW-Authenticate challenge that the HTTP client can give:
// Basic, and Digest with MD5 with or without qop=auth (RFC 7617, RFC 7616 and RFC 2069
// servers alike).
namespace HttpAuth {

struct Challenge
{
    QByteArray scheme;
    // Parameter names in lower case, values with quoting and escapes removed.
    QList<QPair<QByteArray, QByteArray>> params;

    QByteArray param(const QByteArray& name) const;
    bool isDigest() const;
};

// Every challenge of one WWW-Authenticate field value; several may share one field.
QList<Challenge> parseChallenges(QByteArrayView fieldValue);

// The challenge the client answers among all WWW-Authenticate fields: a Digest one it can
// compute before a Basic one; none when neither is offered.
std::optional<Challenge> choose(const HttpHeaders& responseHeaders);

// The Authorization field value for a challenge that choose() returned. For Digest,
// `nonceCount` counts the requests made with this nonce (from 1) and `clientNonce` is a
// fresh random text; both are used only when the challenge asks for qop=auth.
QByteArray authorization(const Challenge& challenge, const QString& user, const QString& password,
                         const QByteArray& method, const QByteArray& requestTarget, int nonceCount,
                         const QByteArray& clientNonce);

} // namespace HttpAuth
