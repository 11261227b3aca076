#pragma once
// The trustee assignments of one file or directory, carried from a source to its copy: read
// through the client's trustee scan, written to another path (of the same server, or of another
// server of the same directory tree, where objects are found again by their full names). Any
// thread: a copy's job calls it on its worker, and the prompts writing puts failures to ask on
// the main thread by themselves.

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <cstdint>

namespace filemgr {

class ICopyPrompts;

// One trustee: the object's id on the server read, its full name, its rights.
class TTrusteeObj
{
public:
    nwc::ObjectId ObjectID = 0;
    QByteArray ObjectName; // relative to [Root]
    std::uint16_t Rights = 0;
};

class TFileTrustees
{
public:
    // Reads the trustees of Path (a volume path, OEM) through Handle. A trustee whose id names
    // no object is left out; a failed scan raises TNWException "Error reading trustee list"
    // with the path.
    TFileTrustees(nwc::ConnHandle Handle, const QByteArray &Path);

    // Assigns every trustee on Path through Handle: by the stored id through the handle the
    // list was read with, else by the object's name there (an object the other server does not
    // know is passed over). Each failure is put to Prompts.OkAbort: OK goes on, Abort raises
    // EAbort.
    void WriteTo(nwc::ConnHandle Handle, const QByteArray &Path, ICopyPrompts &Prompts) const;

    void Clear() { FItems.clear(); }
    bool IsEmpty() const { return FItems.isEmpty(); }
    const QList<TTrusteeObj> &Items() const { return FItems; }
    const QByteArray &Path() const { return FPath; }
    nwc::ConnHandle Handle() const { return FHandle; }

private:
    nwc::ConnHandle FHandle;
    QByteArray FPath;
    QList<TTrusteeObj> FItems;
};

} // namespace filemgr
