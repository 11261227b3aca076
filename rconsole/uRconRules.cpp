/*
 * Pure decisions for the console window, each worked out from its arguments or from the two flags
 * in TRConOptions. Lookup and stepping functions answer an index, with -1 when there is nothing to
 * point at. The option toggles change the flags and answer whether the viewed screen must be
 * activated now, keeping one invariant: synchronizing implies auto activation.
 */
#include "rconsole/uRconRules.h"

namespace rconsole {

TFormKey FormKeyAction(int Key, Qt::KeyboardModifiers Modifiers)
{
    // AltGr is no Alt here: it types national characters.
    const Qt::KeyboardModifiers Held =
        Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier |
                     Qt::GroupSwitchModifier);
    // Equality, not a bit test: Alt+Shift+F4 yields None, while modifiers outside the mask, such
    // as the keypad's, don't matter.
    if (Held != Qt::AltModifier)
        return TFormKey::None;
    switch (Key) {
    case Qt::Key_F1:
        return TFormKey::DropScreenList;
    case Qt::Key_F3:
        return TFormKey::DropConnectTo;
    case Qt::Key_F4:
        return TFormKey::CloseWindow;
    default:
        return TFormKey::None;
    }
}

QString ServerArgument(const QStringList &Arguments)
{
    return Arguments.isEmpty() ? QString() : Arguments.front().trimmed().toUpper();
}

int FindServer(const QStringList &Servers, const QString &Name)
{
    if (Name.isEmpty())
        return -1;
    for (int i = 0; i < Servers.size(); ++i)
        if (Servers[i].compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int PreviousScreen(int Current, int Count)
{
    if (Count <= 0)
        return -1;
    // An index past the end, left from a longer list, wraps too: with Count 3, both 0 and 5 give
    // 2.
    return Current <= 0 || Current >= Count ? Count - 1 : Current - 1;
}

int NextScreen(int Current, int Count)
{
    if (Count <= 0)
        return -1;
    return Current < 0 || Current >= Count - 1 ? 0 : Current + 1;
}

QString TreeMenuCaption(const QString &Tree)
{
    return Tree.size() > MaxTreeCaption ? Tree.left(MaxTreeCaption) + QStringLiteral("...") : Tree;
}

QStringList TreeMenuTrees(const QStringList &Advertised, const QStringList &Attached)
{
    QStringList Trees;
    for (const QStringList *List : {&Advertised, &Attached})
        for (const QString &Tree : *List)
            if (!Tree.isEmpty())
                Trees.append(Tree.toUpper());
    // Runs after upper-casing, so "Acme" and "ACME" merge into one entry.
    Trees.removeDuplicates();
    Trees.sort();
    return Trees;
}

QString ScreenCaption(const QString &Server, const QString &Screen)
{
    return Screen.isEmpty() ? Server : Server + QStringLiteral(" - ") + Screen;
}

bool TRConOptions::ToggleAutoActivate()
{
    if (FSynchronize)
        return false;
    FAutoActivate = !FAutoActivate;
    return FAutoActivate;
}

bool TRConOptions::ToggleSynchronize()
{
    FSynchronize = !FSynchronize;
    // Switching off leaves FAutoActivate ticked; only its lock is lifted.
    if (!FSynchronize)
        return false;
    FAutoActivate = true;
    return true;
}

void TRConOptions::Restore(bool Synchronize, bool AutoActivate)
{
    FSynchronize = Synchronize;
    // Stored flags may contradict each other; Synchronize wins, which restores the invariant.
    FAutoActivate = AutoActivate || Synchronize;
}

} // namespace rconsole
