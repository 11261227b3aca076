/*
 * Turns a password into a random salt and a SHA-256 digest, and checks one by recomputing the
 * digest with the stored salt.
 */
#include "lab/server/Password.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QRandomGenerator>

namespace lab::server {

namespace {

QByteArray digest(const QString &password, const QByteArray &salt)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Stored hashes depend on this order, the upper-casing and UTF-8; changing one stops them
    // matching.
    h.addData(salt);
    h.addData(password.toUpper().toUtf8());
    return h.result();
}

} // namespace

PasswordHash hashPassword(const QString &password)
{
    QByteArray salt(16, Qt::Uninitialized);
    // 16 bytes make 4 words; a size not divisible by 4 would leave the tail uninitialized.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          salt.size() / qsizetype(sizeof(quint32)));
    return {salt, digest(password, salt)};
}

bool passwordMatches(const QString &password, const QByteArray &salt, const QByteArray &hash)
{
    if (hash.isEmpty())
        return password.isEmpty();
    return digest(password, salt) == hash;
}

} // namespace lab::server
