/*
 * Keeps a table of connections keyed by number and builds each listing from it at the moment of
 * the call, so an edit made between two passes shows in the next one. The listings begin in Enter,
 * which counts the call, waits at the gate, raises the scripted failure and otherwise hands back
 * the held lock, so the table cannot change while the lines are built. Waiting at the gate
 * releases that lock, so a test can still edit the table or read the counters while a listing is
 * held.
 */
#pragma once
// A server's connections, users and open files as a test writes them, answered through the
// connection tree's listing source in the listings' own line forms. A gate, closed by the
// test, holds every listing until it is opened or the listing's stop flag is raised. Any
// thread; the test changes the server between passes.

#include "nw/ConnList.h"
#include "nw/uNWError.h"

#include <QtCore/QMap>
#include <chrono>
#include <condition_variable>
#include <mutex>

class ConnListScript final : public nw::IConnListSource
{
public:
    void Connect(std::uint32_t number, const QString &user, nwc::ObjectId id,
                 const QString &address)
    {
        std::lock_guard lock(lock_);
        // The files are taken from the entry being replaced, so connecting a number again changes
        // its user, id or address and keeps what it has open. A new number starts with no files.
        conns_[number] = {user, id, address, conns_.value(number).files};
    }
    void Disconnect(std::uint32_t number)
    {
        std::lock_guard lock(lock_);
        conns_.remove(number);
    }
    void RenameUser(nwc::ObjectId id, const QString &name)
    {
        std::lock_guard lock(lock_);
        for (Conn &conn : conns_)
            if (conn.id == id)
                conn.user = name;
    }
    void Open(std::uint32_t number, const QString &path)
    {
        std::lock_guard lock(lock_);
        // An unknown number gets an entry here with id 0 and no name, which ListLoggedInUsers
        // passes over. The same path opened twice is held twice, and one Close removes both.
        conns_[number].files.append(path);
    }
    void Close(std::uint32_t number, const QString &path)
    {
        std::lock_guard lock(lock_);
        conns_[number].files.removeAll(path);
    }
    // The agent groups the open files by directory.
    void SetRemote(bool on)
    {
        std::lock_guard lock(lock_);
        remote_ = on;
    }
    // Every listing raises.
    void FailListings(bool on)
    {
        std::lock_guard lock(lock_);
        fail_ = on;
    }
    // A stopped listing of all open files answers half of them, as a walk cut short would.
    void CutWhenStopped(bool on)
    {
        std::lock_guard lock(lock_);
        cut_ = on;
    }

    void CloseGate()
    {
        std::lock_guard lock(lock_);
        gateOpen_ = false;
        // Restarts the count for this closing, so Entered() reaching 1 tells a test that a listing
        // has arrived at the gate. The per-listing counts in calls_ run on.
        entered_ = 0;
    }
    void OpenGate()
    {
        std::lock_guard lock(lock_);
        gateOpen_ = true;
        cond_.notify_all();
    }
    int Entered()
    {
        std::lock_guard lock(lock_);
        return entered_;
    }
    int CallCount(const QString &listing)
    {
        std::lock_guard lock(lock_);
        return calls_.value(listing);
    }
    QByteArray LastFilePath()
    {
        std::lock_guard lock(lock_);
        return lastFilePath_;
    }
    QByteArray LastDir()
    {
        std::lock_guard lock(lock_);
        return lastDir_;
    }
    bool LastSkipUnlicensed()
    {
        std::lock_guard lock(lock_);
        return lastSkip_;
    }

    nw::TTreeItems ListConnections(nwc::ConnHandle, const std::atomic<bool> *stop) override
    {
        std::unique_lock lock(Enter("ListConnections", stop));
        nw::TTreeItems items;
        for (auto conn = conns_.cbegin(); conn != conns_.cend(); ++conn)
            items.append(
                {QStringLiteral("%1: %2 - %3 ").arg(conn.key(), 3).arg(conn->user, conn->address),
                 0});
        return items;
    }
    nw::TTreeItems ListLoggedInUsers(nwc::ConnHandle, bool skipUnlicensed,
                                     const std::atomic<bool> *stop) override
    {
        std::unique_lock lock(Enter("ListLoggedInUsers", stop));
        lastSkip_ = skipUnlicensed;
        nw::TTreeItems items;
        // Id 0 counts as not logged in. A user with two connections is answered twice, with the
        // same text and id.
        for (const Conn &conn : conns_)
            if (conn.id != 0)
                items.append({conn.user, QVariant::fromValue(conn.id)});
        return items;
    }
    nw::TTreeItems ListUserConnections(nwc::ConnHandle, const QString &, nwc::ObjectId id) override
    {
        // With no stop flag to watch, a closed gate holds this listing until OpenGate.
        std::unique_lock lock(Enter("ListUserConnections", nullptr));
        nw::TTreeItems items;
        for (auto conn = conns_.cbegin(); conn != conns_.cend(); ++conn)
            if (conn->id == id)
                items.append({QStringLiteral("%1: %2 ").arg(conn.key(), 3).arg(conn->address), 0});
        return items;
    }
    QStringList GetConnOpenFileDetails(nwc::ConnHandle, std::uint32_t number,
                                       const QString &) override
    {
        std::unique_lock lock(Enter("GetConnOpenFileDetails", nullptr));
        QStringList lines;
        for (const QString &path : conns_.value(number).files)
            lines << path + QStringLiteral(" - (Read) Share");
        return lines;
    }
    QStringList GetFileConnections(nwc::ConnHandle, const QByteArray &path) override
    {
        std::unique_lock lock(Enter("GetFileConnections", nullptr));
        lastFilePath_ = path;
        QStringList lines;
        for (auto conn = conns_.cbegin(); conn != conns_.cend(); ++conn)
            if (conn->files.contains(QString::fromLatin1(path)))
                lines << QStringLiteral("%1: %2 (Read) Share - %3 ")
                             .arg(conn.key(), 3)
                             .arg(conn->user, conn->address);
        return lines;
    }
    QStringList ListServerOpenFiles(nwc::ConnHandle, const std::optional<QByteArray> &dir,
                                    const std::atomic<bool> *stop, const QString &) override
    {
        std::unique_lock lock(Enter("ListServerOpenFiles", stop));
        if (dir)
            lastDir_ = *dir;
        QStringList paths;
        // A path open on two connections is answered twice. The directory part is raised to upper
        // case before the comparison, so a directory given in lower or mixed case finds nothing.
        for (const Conn &conn : conns_)
            for (const QString &path : conn.files)
                if (!dir || nw::OpenFileDirPart(path).toUpper() == QString::fromLatin1(*dir))
                    paths << path;
        if (cut_ && stop && stop->load())
            paths = paths.mid(0, paths.size() / 2);
        return paths;
    }
    bool ListOpenFileDirsRemote(nwc::ConnRef, const QString &, QStringList &dirs,
                                const std::atomic<bool> *stop, int &fileCount) override
    {
        std::unique_lock lock(Enter("ListOpenFileDirsRemote", stop));
        if (!remote_)
            return false;
        // Counts every open, not distinct paths: two connections with two files each give 4 even
        // when they share one. False above leaves dirs and fileCount untouched.
        fileCount = 0;
        for (const Conn &conn : conns_)
            for (const QString &path : conn.files) {
                ++fileCount;
                if (!dirs.contains(nw::OpenFileDirPart(path)))
                    dirs << nw::OpenFileDirPart(path);
            }
        return true;
    }

private:
    struct Conn
    {
        QString user;
        nwc::ObjectId id = 0;
        QString address;
        QStringList files;
    };

    // Counts the call and waits at the gate; answers the lock held.
    std::unique_lock<std::mutex> Enter(const QString &listing, const std::atomic<bool> *stop)
    {
        std::unique_lock lock(lock_);
        ++calls_[listing];
        // Counted before the wait, so a test sees the listing while it is still held.
        ++entered_;
        // Raising the stop flag does not signal cond_, so the wait ends every millisecond to look
        // at the flag again.
        while (!gateOpen_ && !(stop && stop->load()))
            cond_.wait_for(lock, std::chrono::milliseconds(1));
        // Checked after the gate, so a failing listing is still counted and can be held. The lock
        // is released as the exception leaves.
        if (fail_)
            throw nw::TNWException(QStringLiteral("scripted failure"), 0x89FF);
        return lock;
    }

    std::mutex lock_; // guards all below
    std::condition_variable cond_;
    QMap<std::uint32_t, Conn> conns_;
    bool remote_ = false;
    bool fail_ = false;
    bool cut_ = false;
    bool gateOpen_ = true;
    int entered_ = 0;
    QMap<QString, int> calls_;
    QByteArray lastFilePath_;
    QByteArray lastDir_;
    bool lastSkip_ = false;
};
