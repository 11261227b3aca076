// The copy engine in a program of its own, on a lab world a test made, for the tests that kill
// it half-way:
//
//   filemgr_copy_runner <lab folder> <from> <to> copy|move|delete|delete-agent <die at>
//
// copies (or moves) the tree at from (a "SERVER/VOLUME:PATH" of the engine) below to, with its
// trustees, answering Yes to every question; or deletes it (to is not used) through the client
// or by the server's file agent. Every change it makes to both a volume's folders and
// the lab's database passes the journal's steps; at the die-at-th step, counted over the whole run,
// the program ends there as a kill would (exit code 5). With 0 it runs to the end and says "steps
// N".
#include "filemgr/uCopyDir.h"
#include "filemgr/uDelDir.h"
#include "lab/db/Sqlite.h"
#include "lab/server/Journal.h"
#include "nw/Hook.h"
#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/rpRequester.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

namespace {

class YesPrompts final : public filemgr::ICopyPrompts
{
public:
    filemgr::TCopyAnswer Ask(const QString &, const QString &, bool, bool &ApplyToAll) override
    {
        ApplyToAll = true;
        return filemgr::TCopyAnswer::Yes;
    }
    filemgr::TCopyAnswer FileError(const QString &Text) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(Text));
        return filemgr::TCopyAnswer::Abort;
    }
    bool OkAbort(const QString &Text) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(Text));
        return false;
    }
};

class YesQuestions final : public filemgr::IDeleteQuestions
{
public:
    filemgr::TActionAnswer Ask(const QString &Message, const QString &, bool,
                               bool &ApplyToAll) override
    {
        std::fprintf(stderr, "asked: %s\n", qPrintable(Message));
        ApplyToAll = true;
        return filemgr::TActionAnswer::Delete;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: filemgr_copy_runner <lab> <from> <to> "
                             "copy|move|delete|delete-agent <die at>\n");
        return 2;
    }
    try {
        testsupport::LabWorld world(args.at(1));
        nw::ClientInterfaceScope scope{world.client()};
        filemgr::SetCopyPromptsFactory([] { return std::make_unique<YesPrompts>(); });
        const int dieAt = args.at(5).toInt();
        static std::atomic<int> steps{0};
        lab::server::journal::setStepHook([dieAt](lab::server::journal::Kind, int) {
            ++steps;
            if (steps == dieAt)
                std::_Exit(5);
            if (steps == -dieAt)
                throw lab::db::Error(13, "database or disk is full");
        });
        const QString how = args.at(4);
        if (how.startsWith(u"delete")) {
            // The tree at from ("SERVER/VOLUME:PATH"), through the client or by the agent.
            nw::ScopedSet road{nw::SetRP_DeleteFiles, how == u"delete-agent"};
            nw::ScopedSet privileges{nw::SetConsolePrivileges, true};
            nw::ScopedSet sleeper{nw::SetSleeper, [](std::chrono::milliseconds) {
                                      std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                  }};
            filemgr::SetDeleteQuestionsFactory([] { return std::make_unique<YesQuestions>(); });
            const QString from = args.at(2);
            const nwc::ConnRef ref =
                world.login(from.section(u'/', 0, 0), QStringLiteral("CN=ADMIN.O=ORVEK"), "pw");
            filemgr::TDeleteCtrl ctrl;
            std::printf("ready\n");
            std::fflush(stdout);
            filemgr::DeleteDirectory(ref, from.section(u'/', 1).toLatin1(), ctrl);
            std::printf("steps %d deleted %d\n", steps.load(), ctrl.DeletedFiles);
            std::fflush(stdout);
            return 0;
        }
        filemgr::TCopyParams p;
        filemgr::InitCopyParams(p);
        p.Source = args.at(2);
        p.Dest = args.at(3);
        p.IncludeSubdirs = true;
        p.CopyTrustees = true;
        p.Move = how == u"move";
        std::printf("ready\n");
        std::fflush(stdout);
        filemgr::CopyDirectory(p);
        std::printf("steps %d copied %d\n", steps.load(), p.CopiedFiles);
        std::fflush(stdout);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "filemgr_copy_runner: %s\n", e.what());
        return 1;
    }
    return 0;
}
