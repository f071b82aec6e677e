#include "database/PasswordHash.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

#include <openssl/evp.h>

namespace {
const QLatin1String kScheme("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kMaxIterations = 10000000;

bool equalBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// PBKDF2 with HMAC-SHA256 of the password's UTF-8 bytes (RFC 8018). libcrypto
// derives the same bytes as Qt's QPasswordDigestor in about a quarter of the
// time, and a login waits for it. Empty when libcrypto fails (it cannot
// allocate): an empty key matches no stored one.
QByteArray derive(const QString &password, const QByteArray &salt, int iterations, int bytes)
{
    const QByteArray secret = password.toUtf8();
    QByteArray key(bytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), bytes,
                          reinterpret_cast<unsigned char *>(key.data())) != 1)
        return QByteArray();
    return key;
}

struct Parsed
{
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

bool parse(const QString &stored, Parsed *out)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    out->iterations = parts[1].toInt(&ok);
    if (!ok || out->iterations < 1 || out->iterations > kMaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[3].toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.isEmpty())
        return false;
    out->salt = salt.decoded;
    out->key = key.decoded;
    return true;
}
} // namespace

namespace PasswordHash {

QString make(const QString &password, int iterations)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          kSaltBytes / int(sizeof(quint32)));
    const QByteArray key = derive(password, salt, iterations, kKeyBytes);
    return kScheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') +
           QString::fromLatin1(key.toBase64());
}

bool isHash(const QString &stored)
{
    Parsed parsed;
    return parse(stored, &parsed);
}

bool verify(const QString &password, const QString &stored, bool *isClearText)
{
    Parsed parsed;
    if (parse(stored, &parsed)) {
        if (isClearText)
            *isClearText = false;
        return equalBytes(derive(password, parsed.salt, parsed.iterations, int(parsed.key.size())),
                          parsed.key);
    }
    if (isClearText)
        *isClearText = true;
    // Digests of equal length, so that the time does not depend on where the
    // texts differ or how long the stored one is.
    return equalBytes(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256),
                      QCryptographicHash::hash(stored.toUtf8(), QCryptographicHash::Sha256));
}

} // namespace PasswordHash
