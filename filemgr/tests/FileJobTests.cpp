// Long file work as jobs, on a lab world: the copy runs on a worker inside its progress dialog,
// its questions are made, asked and freed on the main thread while the worker waits, Abort
// pressed mid-run stops it between two files, what the worker raised reaches the caller, and
// what the engine tells the directory-change notifier reaches the listeners on the main thread.
#include "CopyEngineWorld.h"
#include "filemgr/FileJob.h"
#include "filemgr/uCopyProgressDlg.h"
#include "filemgr/uFileAttrProgressDlg.h"
#include "filemgr/uProgressDlg.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"
#include "testsupport/Wait.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <atomic>
#include <thread>

namespace copytest {
namespace {

// The copy's prompts as the user would answer them, noting the thread of each use.
class MainThreadPrompts final : public ICopyPrompts
{
public:
    struct TLog
    {
        QStringList Uses; // "make", "ask", "free": each with "main" or "worker"
        std::function<TCopyAnswer()> Answer = [] { return TCopyAnswer::Yes; };
    };
    explicit MainThreadPrompts(TLog &Log) : FLog(Log) { Note("make"); }
    ~MainThreadPrompts() override { Note("free"); }
    TCopyAnswer Ask(const QString &, const QString &, bool, bool &ApplyToAll) override
    {
        Note("ask");
        ApplyToAll = false;
        return FLog.Answer();
    }
    TCopyAnswer FileError(const QString &) override { return TCopyAnswer::Abort; }
    bool OkAbort(const QString &) override { return false; }

private:
    void Note(const char *What)
    {
        FLog.Uses << QString::fromLatin1(What) + (OnMainThread() ? " main" : " worker");
    }
    TLog &FLog;
};

class FileJobTest : public CopyEngineTest
{
protected:
    MainThreadPrompts::TLog log;
    nw::ScopedSet mainPrompts{SetCopyPromptsFactory, TCopyPromptsFactory([this] {
                                  return std::make_unique<MainThreadPrompts>(log);
                              })};

    // Copies Names of SYS:T on FS1 into Dest through the copy's progress dialog.
    void CopyInDialog(const QStringList &Names, const QString &Dest)
    {
        RunWithCopyProgress(QStringLiteral("Copying files..."), [&](TCopyProgressDlg &dialog) {
            workerRan = !OnMainThread();
            TCopyParams p = Params("FS1/SYS:T", Names, Dest);
            p.Progress = &dialog;
            CopyFiles(p);
        });
    }

    bool workerRan = false;
};

TEST_F(FileJobTest, TheQuestionIsAnsweredOnTheMainThreadWhileTheWorkerWaits)
{
    world.file("FS1", "SYS:U\\A.TXT", "old");
    ASSERT_NO_THROW(CopyInDialog({"A.TXT", "B.DAT"}, "FS1/SYS:U"));
    EXPECT_TRUE(workerRan) << "the copy ran on a worker";
    EXPECT_EQ(log.Uses, QStringList({"make main", "ask main", "free main"}));
    EXPECT_EQ(Read("\\\\FS1\\SYS\\U\\A.TXT"), QByteArray("alpha")) << "Yes overwrote it";
    EXPECT_EQ(Read("\\\\FS1\\SYS\\U\\B.DAT"), Pattern(BSize));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog closed";
}

TEST_F(FileJobTest, AbortPressedMidRunStopsBetweenTwoFiles)
{
    QStringList names;
    for (int i = 0; i < 8; ++i) {
        names << QString("F%1.TXT").arg(i);
        world.file("FS1", QString("SYS:T\\F%1.TXT").arg(i), QByteArray("new"));
    }
    world.file("FS1", "SYS:U\\F3.TXT", "old");
    // The user presses Abort in the progress dialog while the question about F3 is up, then
    // answers it Yes: the copy stops there, F3 and what follows untouched.
    log.Answer = [] {
        auto *dialog = qobject_cast<TCopyProgressDlg *>(QApplication::activeModalWidget());
        if (dialog)
            dialog->AbortButton().click();
        return TCopyAnswer::Yes;
    };
    EXPECT_THROW(CopyInDialog(names, "FS1/SYS:U"), nw::EAbort);
    EXPECT_EQ(log.Uses, QStringList({"make main", "ask main", "free main"}));
    for (int i = 0; i < 8; ++i) {
        const auto copied = Read(QString("\\\\FS1\\SYS\\U\\F%1.TXT").arg(i));
        if (i < 3)
            EXPECT_EQ(copied, QByteArray("new")) << i;
        else if (i == 3)
            EXPECT_EQ(copied, QByteArray("old"));
        else
            EXPECT_EQ(copied, std::nullopt) << i << " copied after Abort";
    }
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(", ").toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(FileJobTest, WhatTheWorkerRaisedReachesTheCaller)
{
    // A directory the server keeps refusing: the walk's error box, asked on the main thread,
    // answered Abort, stops the delete.
    QStringList asked;
    const nw::ScopedSet walkPrompt{nw::SetDirWalkErrorPrompt,
                                   nw::DirWalkErrorPrompt([&asked](const QString &) {
                                       asked << (OnMainThread() ? "main" : "worker");
                                       return nw::TDirWalkAnswer::Abort;
                                   })};
    world.calls().failAlways("removeDirectory", nwc::cc::ReadOnly);
    EXPECT_THROW(RunWithProgress(QStringLiteral("Deleting directories..."),
                                 [&](TProgressDlg &dialog) {
                                     TDeleteCtrl ctrl;
                                     ctrl.Mask = "*.*";
                                     ctrl.Progress = &dialog;
                                     DeleteDirectory(fs1, "SYS:T\\ONE\\DEEP", ctrl);
                                 }),
                 nw::EAbort);
    EXPECT_EQ(asked, QStringList{"main"});
    EXPECT_EQ(Read("\\\\FS1\\SYS\\T\\ONE\\DEEP\\D.TXT"), std::nullopt)
        << "the file went before the directory failed";
    world.calls().clearFaults();

    // A failure of the work keeps its kind and code; a plain exception passes too.
    nwc::Completion code = 0;
    try {
        RunWithProgress(QString(), [](TProgressDlg &) {
            nw::CheckNWError("Error deleting directory", nwc::cc::ReadOnly);
        });
    } catch (const nw::TNWException &e) {
        code = e.ErrorCode();
    }
    EXPECT_EQ(code, nwc::cc::ReadOnly);
    EXPECT_THROW(
        RunWithProgress(QString(), [](TProgressDlg &) { throw std::runtime_error("broken"); }),
        std::runtime_error);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Each progress dialog, with a work that keeps reporting into it through the engine's interface
// until it is stopped.
struct TWorkLog
{
    std::atomic<int> Reports{0};
    std::atomic<bool> Ended{false};
};

struct TReportingDialog
{
    const char *Name;
    std::function<TJobProgressDlg *(TWorkLog &Log)> Make;
};

const TReportingDialog ReportingDialogs[] = {
    {"copy",
     [](TWorkLog &Log) -> TJobProgressDlg * {
         auto *dialog = new TCopyProgressDlg;
         dialog->SetCallback([&Log](TCopyProgressDlg &Dialog) {
             ICopyProgress &progress = Dialog;
             while (!progress.Aborted()) {
                 progress.SetFromTo(QString("SYS:T\\%1").arg(Log.Reports.load()), "SYS:U");
                 progress.SetFileProgress(1, 2);
                 ++Log.Reports;
             }
             Log.Ended = true;
         });
         return dialog;
     }},
    {"delete",
     [](TWorkLog &Log) -> TJobProgressDlg * {
         auto *dialog = new TProgressDlg;
         dialog->SetCallback([&Log](TProgressDlg &Dialog) {
             IProgress &progress = Dialog;
             while (!progress.Aborted()) {
                 progress.SetProgressText(QString("SYS:T\\%1").arg(Log.Reports.load()));
                 progress.SetPosition(50);
                 ++Log.Reports;
             }
             Log.Ended = true;
         });
         return dialog;
     }},
    {"properties",
     [](TWorkLog &Log) -> TJobProgressDlg * {
         auto *dialog = new TFileAttrProgressDlg;
         dialog->SetWork([dialog, &Log] {
             IAttrProgress &progress = *dialog;
             while (!progress.Cancelled()) {
                 progress.ShowPath(QString("SYS:T\\%1").arg(Log.Reports.load()));
                 progress.ShowCounters(Log.Reports.load(), 0);
                 ++Log.Reports;
             }
             Log.Ended = true;
         });
         return dialog;
     }},
};

// A progress dialog freed while its work still reports into it (the window under it closed):
// the work is stopped and waited for before any part of the dialog goes, so that it never
// writes into a freed dialog nor calls what is already taken down.
TEST(FileJobDialogs, ADialogFreedWhileItsWorkRunsStopsTheWorkFirst)
{
    for (const TReportingDialog &kind : ReportingDialogs) {
        SCOPED_TRACE(kind.Name);
        TWorkLog log;
        TJobProgressDlg *dialog = kind.Make(log);
        dialog->show();
        ASSERT_TRUE(testsupport::waitUntil([&] { return log.Reports.load() > 100; },
                                           "the work's first reports"));
        delete dialog;
        EXPECT_TRUE(log.Ended.load()) << "the work still ran when its dialog was gone";
    }
}

// The window a progress dialog belongs to freed while the dialog runs modally: the work stops,
// and the call that showed the dialog returns.
TEST(FileJobDialogs, TheParentFreedWhileTheDialogRunsEndsTheRun)
{
    for (const TReportingDialog &kind : ReportingDialogs) {
        SCOPED_TRACE(kind.Name);
        TWorkLog log;
        auto *parent = new QWidget;
        TJobProgressDlg *dialog = kind.Make(log);
        dialog->setParent(parent, dialog->windowFlags());
        testsupport::whenReady([&] { return log.Reports.load() > 100; }, [&] { delete parent; },
                               "the work's first reports");
        dialog->exec();
        EXPECT_TRUE(log.Ended.load()) << "the work still ran when its dialog was gone";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// A listener that notes where it heard of a change.
class ThreadNotingListener final : public nw::IFileChangeNotify, public nw::IFileListNotify
{
public:
    explicit ThreadNotingListener(const QByteArray &Dir = "SYS:X")
    {
        nw::FileNotificator().AddListener(Dir, this);
    }
    ~ThreadNotingListener() override { nw::FileNotificator().RemoveListener(this); }
    void BeginUpdate() override
    {
        Heard << QString("begin ") + (OnMainThread() ? "main" : "worker");
    }
    void EndUpdate() override { Heard << QString("end ") + (OnMainThread() ? "main" : "worker"); }
    void FileChanged(std::uint8_t Action, const QByteArray &, const void *Info) override
    {
        QString line = QString("%1 ").arg(Action) + (OnMainThread() ? "main" : "worker");
        if (Action == nw::FN_InfoChanged || (Action == nw::FN_Created && Info)) {
            const auto *entry = static_cast<const nwc::EntryInfo *>(Info);
            line += QString(" attributes %1").arg(entry->attributes, 0, 16);
            if (Action == nw::FN_Created) {
                line += QString(" size %1").arg(entry->dataStreamSize);
                Created.append(*entry);
            }
        }
        if (Action == nw::FN_Renamed)
            line += QString(" to ") + static_cast<const char *>(Info);
        Heard << line;
    }
    QStringList Heard;
    QList<nwc::EntryInfo> Created; // the information handed with each creation
};

// A copy run as a job into a folder a view shows: each file arrives at the view with its entry
// as the server holds it once the copy set its metadata, read on the worker, so that the view
// never asks the server on the main thread, once per file, while the copy runs.
TEST_F(FileJobTest, EachCopiedFileReachesAListenerWithItsEntry)
{
    world.file("FS1", "SYS:U\\KEEP.TXT", "keep");
    ThreadNotingListener listener("SYS:U");
    ASSERT_NO_THROW(CopyInDialog({"A.TXT", "B.DAT"}, "FS1/SYS:U"));
    const auto created = [&] { return listener.Heard.filter(QRegularExpression("^0 ")).size(); };
    ASSERT_TRUE(testsupport::waitUntil([&] { return created() == 2; }, "the two creations"));
    EXPECT_EQ(listener.Created.size(), 2) << "a creation came without its entry";
    for (const nwc::EntryInfo &entry : std::as_const(listener.Created)) {
        SCOPED_TRACE(entry.name.toStdString());
        nwc::EntryInfo held;
        ASSERT_TRUE(nw::ReadEntryInfoByRef(fs1, "SYS:U\\" + entry.name, held, nwc::SA_FILES_ALL));
        EXPECT_EQ(entry.attributes, held.attributes);
        EXPECT_EQ(entry.dataStreamSize, held.dataStreamSize);
        EXPECT_EQ(entry.modifyDate, held.modifyDate);
        EXPECT_EQ(entry.modifyTime, held.modifyTime);
    }
}

TEST(FileJobNotifier, AWorkersReportsReachTheListenersOnTheMainThreadInOrder)
{
    ThreadNotingListener listener;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        nw::FileNotificator().BeginUpdate("SYS:X");
        {
            // What Info points to is gone before the main thread hears of it.
            nwc::EntryInfo info;
            info.attributes = 0x21;
            nw::FileNotificator().FileChanged(nw::FN_InfoChanged, "SYS:X\\A.TXT", &info);
            info.attributes = 0x20;
            info.dataStreamSize = 7;
            nw::FileNotificator().FileChanged(nw::FN_Created, "SYS:X\\N.TXT", &info);
            info.attributes = 0;
            const QByteArray name("B.TXT");
            nw::FileNotificator().FileChanged(nw::FN_Renamed, "SYS:X\\A.TXT", name.constData());
        }
        nw::FileNotificator().FileChanged(nw::FN_Deleted, "SYS:X\\C.TXT", nullptr);
        nw::FileNotificator().EndUpdate("SYS:X");
        done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.load() && listener.Heard.size() == 6; },
                                       "the six reports"));
    worker.join();
    EXPECT_EQ(listener.Heard,
              QStringList({"begin main", "2 main attributes 21", "0 main attributes 20 size 7",
                           "4 main to B.TXT", "1 main", "end main"}));
}

} // namespace
} // namespace copytest
