#pragma once
// What the remote console window decides without a widget: which keys the window keeps for
// itself, the server named on the command line, stepping through the screen list, the menu of
// NDS trees, the caption, and the two options that say how the viewed screen follows the
// server's active one. Pure; any thread.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/qnamespace.h>

namespace rconsole {

// Keys the window takes before the terminal: they never reach the server.
enum class TFormKey { None, DropConnectTo, DropScreenList, CloseWindow };
TFormKey FormKeyAction(int Key, Qt::KeyboardModifiers Modifiers);

// The server the program was asked to show: its first argument (Arguments without the
// program), trimmed and upper-case; empty when none was given.
QString ServerArgument(const QStringList &Arguments);
// The first of Servers named Name, compared without regard to case; -1 for none.
int FindServer(const QStringList &Servers, const QString &Name);

// The screen before and after Current in a list of Count, going round at either end; -1 for an
// empty list. None selected (-1) counts as the first.
int PreviousScreen(int Current, int Count);
int NextScreen(int Current, int Count);

// Longest tree name a menu item shows whole.
inline constexpr int MaxTreeCaption = 60;
QString TreeMenuCaption(const QString &Tree);
// The trees of the tree menu: those the current server's bindery advertises and those of the
// attached servers, upper-case, each once, sorted.
QStringList TreeMenuTrees(const QStringList &Advertised, const QStringList &Attached);

// "FS1 - System Console"; the server alone while no screen is chosen.
QString ScreenCaption(const QString &Server, const QString &Screen);

// The options "Auto activate" and "Synchronize". While "Synchronize" is ticked the viewed screen
// follows the server's active one, which only works when viewing a screen makes it active, so
// "Auto activate" is then ticked and cannot be unticked. The terminal's auto activation is
// always what the "Auto activate" item shows, also after "Synchronize" is turned off.
class TRConOptions
{
public:
    bool AutoActivateChecked() const { return FAutoActivate; }
    bool AutoActivateEnabled() const { return !FSynchronize; }
    bool SynchronizeChecked() const { return FSynchronize; }
    // What the terminal's AutoActivate should be.
    bool AutoActivate() const { return FAutoActivate; }
    // Whether the viewed screen is to follow the server's active screen.
    bool FollowsActiveScreen() const { return FSynchronize && FAutoActivate; }

    // A click on the item. Each answers whether the viewed screen is to be made the server's
    // active one now.
    bool ToggleAutoActivate();
    bool ToggleSynchronize();
    // The stored options, read back.
    void Restore(bool Synchronize, bool AutoActivate);

private:
    bool FAutoActivate = true;
    bool FSynchronize = true;
};

} // namespace rconsole
