#pragma once
// The console's start as the program runs it: the splash, the options dialog with the stored
// options, the main window with its pages and the agent-install view, the command-line server
// handed over, the window shown. The program's main runs the message loop after it; tests run it
// as it is and look at what it made. The client and the program's displays of the library's
// prompts are installed before it. Main thread.

#include <QtCore/QStringList>
#include <exception>
#include <memory>

namespace console {

class TMainForm;
class TSettingsDlg;

// The application as the console presents it: its title on its boxes (never on the windows'
// own captions, which are exactly theirs), the suite's style and icons.
void SetUpKordApplication();

// Whether a box can be shown to anybody: not on the offscreen and minimal platforms.
bool HasDisplay();

// A message that ends the program: written to standard error, and shown in an error box when
// there is a display to show it on. The caller ends the program with exit code 1.
void ShowFatalMessage(const QString &Text);
// The text of an exception as a fatal message shows it.
QString FatalText(std::exception_ptr Error);

class TKordStartUp
{
public:
    // Arguments: the command line as the application has it; the first argument after the
    // program names a server to open.
    explicit TKordStartUp(const QStringList &Arguments);
    ~TKordStartUp();
    TKordStartUp(const TKordStartUp &) = delete;
    TKordStartUp &operator=(const TKordStartUp &) = delete;

    TMainForm &Form() { return *FForm; }

private:
    void TearDown();

    std::unique_ptr<TSettingsDlg> FSettings;
    std::unique_ptr<TMainForm> FForm;
};

} // namespace console
