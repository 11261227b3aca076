#pragma once
// Module files are real files in the lab folder, under <lab>/volumes/<SERVER>/SYS/SYSTEM, so
// that a user can look at them and drop new ones in. Names are written in capitals, as the
// server shows them, and found whatever their case, as the server finds them. Any thread may
// call these; they touch the file system only.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QString>

namespace lab::db {
class Database;
}

namespace lab::server {

// What is below a lab folder is named as on a server, where case does not count: these find
// the entry of parent named name in any case (the one in capitals when there are several).
// The entry of the kinds given (files and folders unless told), or empty when there is none.
QString findAnyCase(const QString &parent, const QString &name,
                    QDir::Filters kinds = QDir::AllEntries);
// The folder; where there is none, made in capitals with create (throws LabError when it cannot
// be made, or when a file has its name), else empty.
QString findOrMakeFolder(const QString &parent, const QString &name, bool create);

// The lab folder whose database db is.
QString labFolder(const db::Database &db);

// The server's SYS:SYSTEM folder; with create, made when missing, else empty when missing.
// Throws LabError when it cannot be made.
QString systemFolder(const QString &labFolder, const QString &server, bool create);

// Path of the file in the server's SYS:SYSTEM folder; empty when there is none.
QString findSystemFile(const QString &labFolder, const QString &server, const QString &fileName);

// Writes the file into the server's SYS:SYSTEM folder (in place of one of the same name in
// any case), with modified as its modification time. Throws LabError when fileName is not a
// plain file name or the file cannot be written; a failed write leaves an older file as it was.
void placeSystemFile(const QString &labFolder, const QString &server, const QString &fileName,
                     const QByteArray &bytes, const QDateTime &modified);

} // namespace lab::server
