#pragma once
// Salted password hashes of users. NetWare compares passwords without regard to case, so the
// hash is taken of the upper-cased password.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace lab::server {

struct PasswordHash
{
    QByteArray salt;
    QByteArray hash;
};

PasswordHash hashPassword(const QString &password);
// An object without a stored hash has no password: only the empty password matches.
bool passwordMatches(const QString &password, const QByteArray &salt, const QByteArray &hash);

} // namespace lab::server
