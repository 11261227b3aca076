#pragma once
// The console as its program runs it, around the client the program's main chose: the library
// talking through that client, the displays of the library's prompts (thread waits, tree walk
// errors, the file dialogs' questions), the help window, the file icons, the station list, the
// one add-trustee dialog, the wait cursor, a SIGTERM that closes the window as the user would,
// and then the start itself (TKordStartUp: splash, options, main window, its pages and the tool
// pages found beside the program). The program's main makes one and runs the message loop; the
// journeys through the program make one the same way, so that the two cannot drift apart.
// What it installs is put back when it goes. Main thread.

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <memory>

namespace nwc {
class Client;
}

namespace filemgr {
class TAddRightDlg;
}

namespace console {

class TKordStartUp;
class TMainForm;

class TKordProgram
{
public:
    // Client: what the library talks through while the object lives. Arguments: the command
    // line as the application has it; the first argument after the program names a server.
    TKordProgram(nwc::Client &Client, const QStringList &Arguments);
    ~TKordProgram();
    TKordProgram(const TKordProgram &) = delete;
    TKordProgram &operator=(const TKordProgram &) = delete;

    TMainForm &Form();

private:
    struct TInstalled;
    std::unique_ptr<TInstalled> FInstalled;
    // The add-trustee dialog lives as long as the program, so that its rights and its place in
    // the tree carry over from one use to the next; the main window's close frees it early.
    QPointer<filemgr::TAddRightDlg> FAddRightDlg;
    std::unique_ptr<TKordStartUp> FStartUp;
};

} // namespace console
