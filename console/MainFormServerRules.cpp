/*
 * Decides texts and conditions for the main window's server commands from plain arguments, without
 * asking a server or touching a widget. The window gathers the state, passes it in, and shows or
 * starts what comes back. Nothing is kept between calls apart from the constant table of web
 * items. Texts are translated in the main window's context, so they share its translations.
 */
#include "console/MainFormServerRules.h"

#include <QtCore/QCoreApplication>

namespace console {

namespace {

QString Tr(const char *Text)
{
    return QCoreApplication::translate("console::TMainForm", Text);
}

} // namespace

QString OperationErrorText(std::uint32_t Code)
{
    // The number is formatted and upper-cased by itself, so the sentence around it keeps its case.
    // Code 5 gives "0005", and 0x1898C gives "898C".
    return Tr("Operation not performed due to the error\rError number %1")
        .arg(QStringLiteral("%1").arg(Code & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper());
}

QString LoginStatusCaption(bool Enabled)
{
    return Enabled ? Tr("Disable &login") : Tr("Enable &login");
}

QString TtsStatusCaption(bool Enabled)
{
    return Enabled ? Tr("Disable &TTS") : Tr("Enable &TTS");
}

TTtsState TtsCommandState(bool Server, bool Rights, bool Version402, std::uint32_t Code,
                          const QString &Name)
{
    // The order of the tests sets which reason is shown: the first obstacle wins. Code is looked
    // at last, since it means something only for a server that passed the others.
    if (!Server)
        return {false, Tr("No server is selected")};
    if (!Rights)
        return {false, Tr("Needs console operator rights on %1").arg(Name)};
    if (Version402)
        return {false, Tr("%1 turns transaction tracking at its console only (DISABLE TTS, "
                          "ENABLE TTS)")
                           .arg(Name)};
    if (Code != 0)
        return {false, Tr("%1 does not tell whether it tracks transactions").arg(Name)};
    return {true, QString()};
}

TRemoteConsoleStart RemoteConsoleStart(TRemoteConsole Choice, const QString &Server,
                                       const QString &PeltoPath)
{
    // Only Pelto returns from inside the switch; the other choices leave it and get an explanation
    // with an empty Program.
    switch (Choice) {
    case TRemoteConsole::Pelto:
        return {PeltoPath, Server, QString()};
    case TRemoteConsole::Rconsole:
    case TRemoteConsole::Rconj:
        break;
    }
    const QString program =
        Choice == TRemoteConsole::Rconj ? QStringLiteral("RCONJ") : QStringLiteral("RCONSOLE");
    return {QString(), QString(),
            Tr("%1 is a DOS and Windows program of the server's SYS:PUBLIC and SYS:SYSTEM "
               "folders; it does not run on this workstation.\rChoose Pelto under \"Select "
               "remote console program:\" in the options to open the console of %2.")
                .arg(program, Server)};
}

const std::array<TWebItem, 3> &WebItems()
{
    static const std::array<TWebItem, 3> items{{
        {"mm_NovellUpdates", QT_TRANSLATE_NOOP("console::TMainForm", "&Novell Updates"),
         "https://support.novell.com/patches.html"},
        {"mm_MinimumPatches", QT_TRANSLATE_NOOP("console::TMainForm", "Novell &Minimum Patch List"),
         "https://support.novell.com/produpdate/patchlist.html"},
        {"mm_HomePage", QT_TRANSLATE_NOOP("console::TMainForm", "Orvek on the &Web"),
         "https://www.orvek.com/"},
    }};
    return items;
}

} // namespace console
