#pragma once
// The names a volume shows for the items on its disk. Most disk names are names a client can
// hold, and a volume shows them as they are. A name a user dropped in by hand may hold what no
// NetWare name can (bytes that are no UTF-8, characters the server's code page lacks, control
// characters, `\ / : * ? " < > |`): the volume shows it under a name it makes, each such byte
// written as '%' and two hex digits ("what?.txt" shows as "what%3F.txt"), and every name a
// client gives maps back to the disk's bytes the same way, so that a made name opens, copies,
// renames and deletes the item it stands for. A disk name that would read as a made name (a '%'
// before two hex digits) has that '%' made "%25", so that no two items show one name.
//
// Pure functions over names, callable from any thread.

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

namespace lab::server::fs::detail {

// The name a volume shows for one disk name (its bytes, without a '/').
QString shownName(QByteArrayView disk);
// The disk's bytes of one name as a client gives it or a volume shows it; empty where they
// could not name an item ('/' or NUL among them, "." or "..").
QByteArray diskName(QStringView shown);
// A path of shown names joined by '\', from its volume's folder, as the disk names it.
QByteArray diskPath(const QString &volumeFolder, const QString &shownPath);
// The name a volume shows for the item a client's name makes: names are kept as they will
// show. Empty where the name could name no item.
QString showableName(QStringView given);

} // namespace lab::server::fs::detail
