// Digest access authentication (RFC 2617) for the HTTP proxy tunnel and the SIP user
// agent. The nonce count is process-wide, so both share one counter.
#pragma once

#include <QByteArray>
#include <QString>

// Builds the value of an authorization header answering the challenge (the text
// after "Digest "). attempts is the caller's retry counter; a stale challenge lowers
// it. False when the challenge cannot be answered or the retries are used up.
// Raises when the crypto library (its MD5) cannot be bound.
bool BuildDigestAuthorization(const QString &challenge, const QString &user,
                              const QString &password, int &attempts,
                              const QByteArray &entityBody, const QString &method,
                              const QString &uri, QString &value);

// Test access to the process-wide nonce counter.
void ResetDigestNonceCount(unsigned value = 0);
