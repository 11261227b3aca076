// The copy engine in a program of its own, on a lab world a test made, for the tests that kill
// it half-way:
//
//   filemgr_copy_runner <lab folder> <from> <to> copy|move <die at>
//
// copies (or moves) the tree at from (a "SERVER/VOLUME:PATH" of the engine) below to, with its
// trustees, answering Yes to every question. Every change it makes to both a volume's folders and
// the lab's database passes the journal's steps; at the die-at-th step, counted over the whole run,
// the program ends there as a kill would (exit code 5). With 0 it runs to the end and says "steps
// N".
#include "filemgr/uCopyDir.h"
#include "lab/server/Journal.h"
#include "nw/NwClient.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QCoreApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: filemgr_copy_runner <lab> <from> <to> copy|move <die at>\n");
        return 2;
    }
    try {
        testsupport::LabWorld world(args.at(1));
        nw::ClientInterfaceScope scope{world.client()};
        filemgr::SetCopyPromptsFactory([] { return std::make_unique<YesPrompts>(); });
        const int dieAt = args.at(5).toInt();
        static std::atomic<int> steps{0};
        lab::server::journal::setStepHook([dieAt](lab::server::journal::Kind, int) {
            if (++steps == dieAt)
                std::_Exit(5);
        });
        filemgr::TCopyParams p;
        filemgr::InitCopyParams(p);
        p.Source = args.at(2);
        p.Dest = args.at(3);
        p.IncludeSubdirs = true;
        p.CopyTrustees = true;
        p.Move = args.at(4) == u"move";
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
