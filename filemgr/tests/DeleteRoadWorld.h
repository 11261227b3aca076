#pragma once
// The delete engine's tests share these: questions answered from a script, and a tree of both
// kinds of refusal on a server that runs the agent.
#include "AgentWorld.h"
#include "filemgr/uDelDir.h"
#include "nw/LibraryOptions.h"

#include <QtCore/QStringList>
#include <deque>

namespace filemgrtest {

using filemgr::IDeleteQuestions;
using filemgr::TActionAnswer;

// Answers the questions from a script, and records them.
class ScriptedQuestions final : public IDeleteQuestions
{
public:
    struct Answer
    {
        TActionAnswer Button;
        bool ApplyToAll = false;
    };
    struct Asked
    {
        QString Message, Path;
        bool RetryMode;
    };

    explicit ScriptedQuestions(std::deque<Answer> &Script, QList<Asked> &Log)
        : FScript(Script), FLog(Log)
    {
    }
    TActionAnswer Ask(const QString &Message, const QString &Path, bool RetryMode,
                      bool &ApplyToAll) override
    {
        FLog.append({Message, Path, RetryMode});
        if (FScript.empty()) {
            ApplyToAll = false;
            return TActionAnswer::Abort;
        }
        const Answer answer = FScript.front();
        FScript.pop_front();
        ApplyToAll = answer.ApplyToAll;
        return answer.Button;
    }

private:
    std::deque<Answer> &FScript;
    QList<Asked> &FLog;
};

// A tree of both kinds of refusal on a server that runs the agent; each road on its own world.
struct RoadWorld : filemgrtest::AgentWorld
{
    explicit RoadWorld(bool agent) : road(nw::SetRP_DeleteFiles, agent)
    {
        world.file("FS1", "SYS:T\\A.TXT", "a")
            .file("FS1", "SYS:T\\RO.TXT", "r", {.attributes = nwc::FA_READ_ONLY})
            .file("FS1", "SYS:T\\ONE\\B.BAK", "b")
            .file("FS1", "SYS:T\\ONE\\OPEN.TXT", "o")
            .file("FS1", "SYS:T\\ONE\\DEEP\\C.TXT", "c")
            .file("FS1", "SYS:T\\TWO\\D.~1", "d")
            .dir("FS1", "SYS:T\\EMPTY");
        world.openFile("FS1", "SYS:T\\ONE\\OPEN.TXT", world.station("FS1"));
        Login();
    }

    // Every path of the tree that is still there.
    QStringList Left()
    {
        QStringList left;
        for (const char *path :
             {"SYS:T", "SYS:T\\A.TXT", "SYS:T\\RO.TXT", "SYS:T\\ONE", "SYS:T\\ONE\\B.BAK",
              "SYS:T\\ONE\\OPEN.TXT", "SYS:T\\ONE\\DEEP", "SYS:T\\ONE\\DEEP\\C.TXT", "SYS:T\\TWO",
              "SYS:T\\TWO\\D.~1", "SYS:T\\EMPTY"}) {
            try {
                world.entry("FS1", QString::fromLatin1(path));
                left << QString::fromLatin1(path);
            } catch (const std::exception &) {
            }
        }
        return left;
    }
    int Salvageable()
    {
        int count = 0;
        for (const QString &folder : Left())
            count += int(world.deletedFiles("FS1", folder).size());
        try {
            count += int(world.deletedFiles("FS1", "SYS:DELETED.SAV").size());
        } catch (const std::exception &) {
        }
        return count;
    }

    nw::ScopedSet road;
    nw::ScopedSet noQuestions{filemgr::SetDeleteQuestionsFactory,
                              filemgr::TDeleteQuestionsFactory()};
};

} // namespace filemgrtest
