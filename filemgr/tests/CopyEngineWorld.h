#pragma once
// The copy engine's lab world and what its tests answer in place of the user: FS1 (SYS and
// DATA), FS2 and LEGACY with the tree below, scripted questions and boxes, a progress dialog
// that presses Abort when told, and a listener of the directory-change notifier.
#include "filemgr/uCopyDir.h"
#include "nw/ExThreads.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/WsFiles.h"
#include "nw/uFileNotificator.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>
#include <optional>

namespace copytest {

using namespace filemgr;
using testsupport::LabWorld;

constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
constexpr const char *Bob = "CN=BOB.O=ORVEK";
constexpr const char *Eve = "CN=EVE.O=ORVEK";

class FakeProgress final : public ICopyProgress
{
public:
    bool Aborted() const override { return AbortAfter == 0; }
    void ProcessMessages() override
    {
        if (AbortAfter > 0)
            --AbortAfter;
    }
    void ShowScanPage() override { Pages << "scan"; }
    void ShowCopyPage() override { Pages << "copy"; }
    void SetScanDir(const QString &Dir) override { ScanDirs << Dir; }
    void SetFromTo(const QString &From, const QString &) override { Froms << From; }
    void SetFileProgress(qint64 Done, qint64 Size) override { LastFile = {Done, Size}; }
    void SetTotalProgress(int Percent) override { Totals << Percent; }

    int AbortAfter = -1; // messages processed before Abort is pressed; -1 never
    QStringList Pages, ScanDirs, Froms;
    QList<int> Totals;
    std::pair<qint64, qint64> LastFile{-1, -1};
};

// Answers from scripts; an unscripted question aborts, so that none goes unnoticed.
struct Script
{
    std::deque<std::pair<TCopyAnswer, bool>> Asks; // answer, Apply to all
    std::deque<TCopyAnswer> Errors;
    std::deque<bool> OkAborts;
    QStringList Log;
};

class ScriptedPrompts final : public ICopyPrompts
{
public:
    explicit ScriptedPrompts(Script &S) : FS(S) {}
    TCopyAnswer Ask(const QString &Message, const QString &Path, bool, bool &ApplyToAll) override
    {
        FS.Log << "ask " + Message + " | " + Path;
        ApplyToAll = false;
        if (FS.Asks.empty())
            return TCopyAnswer::Abort;
        const auto [answer, all] = FS.Asks.front();
        FS.Asks.pop_front();
        ApplyToAll = all;
        return answer;
    }
    TCopyAnswer FileError(const QString &Text) override
    {
        FS.Log << "error " + Text;
        if (FS.Errors.empty())
            return TCopyAnswer::Abort;
        const TCopyAnswer answer = FS.Errors.front();
        FS.Errors.pop_front();
        return answer;
    }
    bool OkAbort(const QString &Text) override
    {
        FS.Log << "okabort " + Text;
        if (FS.OkAborts.empty())
            return false;
        const bool ok = FS.OkAborts.front();
        FS.OkAborts.pop_front();
        return ok;
    }

private:
    Script &FS;
};

class Recorder final : public nw::IFileListNotify, public nw::IFileChangeNotify
{
public:
    Recorder() { nw::FileNotificator().AddListener({}, this); }
    ~Recorder() override { nw::FileNotificator().RemoveListener(this); }
    void BeginUpdate() override { Log << QStringLiteral("begin"); }
    void EndUpdate() override { Log << QStringLiteral("end"); }
    void FileChanged(std::uint8_t Action, const QByteArray &FileName, const void *) override
    {
        Log << QString::number(Action) + u' ' + QString::fromLatin1(FileName);
    }
    QStringList Log;
};

// The size of B.DAT: more than one chunk of either road, so that a step can fail mid-file.
constexpr int BSize = 100000;

inline QByteArray Pattern(int Size)
{
    QByteArray bytes(Size, '\0');
    for (int i = 0; i < Size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

// FS1 (SYS and DATA), FS2 and LEGACY, all logged in. FS1 SYS:T holds A.TXT (the alpha text),
// B.DAT (BSize bytes), ONE\C.TXT and ONE\DEEP\D.TXT.
class CopyEngineTest : public ::testing::Test
{
protected:
    CopyEngineTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", Admin, "pw")
            .user("ORVEK", Bob)
            .user("ORVEK", Eve)
            .server("FS1", 5, 0, "ORVEK")
            .server("FS2", 4, 11, "ORVEK")
            .server("LEGACY", 3, 12)
            .volume({.server = "FS1", .name = "DATA"});
        Tree();
        fs1 = world.login("FS1", Admin, "pw");
        fs2 = world.login("FS2", Admin, "pw");
        legacy = world.login("LEGACY", "SUPERVISOR");
    }
    void Tree()
    {
        world.file("FS1", "SYS:T\\A.TXT", "alpha")
            .file("FS1", "SYS:T\\B.DAT", Pattern(BSize))
            .file("FS1", "SYS:T\\ONE\\C.TXT", "charlie")
            .file("FS1", "SYS:T\\ONE\\DEEP\\D.TXT", "delta");
    }
    TCopyParams Params(const QString &Source, const QStringList &Names, const QString &Dest)
    {
        TCopyParams p;
        InitCopyParams(p);
        p.Source = Source;
        p.Names = Names;
        p.Dest = Dest;
        p.Progress = &progress;
        return p;
    }
    // A file's contents through the workstation's view of the servers; none when missing.
    std::optional<QByteArray> Read(const QString &Unc)
    {
        if (nw::IsLocalPath(Unc)) {
            QFile file(Unc);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            return file.readAll();
        }
        QByteArray bytes;
        if (world.client().workstationFiles().readFile(Unc, bytes) != 0)
            return std::nullopt;
        return bytes;
    }
    // Temporary files of the engine anywhere in the lab or the local folder.
    QStringList Leftovers()
    {
        QStringList found;
        for (const QString &root : {world.folder(), local.path()}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (it.fileName().startsWith(QLatin1String("~CP"), Qt::CaseInsensitive))
                    found << path;
            }
        }
        return found;
    }
    int Calls(const char *Name) { return world.calls().count(Name); }

    LabWorld world;
    nw::ClientInterfaceScope scope{world.client()};
    Script script;
    nw::ScopedSet prompts{SetCopyPromptsFactory, TCopyPromptsFactory([this] {
                              return std::make_unique<ScriptedPrompts>(script);
                          })};
    FakeProgress progress;
    QTemporaryDir local;
    nwc::ConnRef fs1 = 0, fs2 = 0, legacy = 0;
};

} // namespace copytest
