// The main window's commands on the current server's SET parameters: the Server menu's
// "Parameters" submenu, which saves them to a command file, runs such a file on the server
// again and prints them (the SET report), and "Change bindery context", which sets the server's
// bindery context from a tree of its containers and keeps it in AUTOEXEC.NCF when asked.

#include "console/NcfSetLines.h"
#include "console/main.h"
#include "console/uPrnSetDlg.h"
#include "console/uSetBindCtxDlg.h"
#include "nw/ExThreads.h"
#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uServ.h"
#include "nw/uSetCmd.h"
#include "nw/uVol.h"
#include "nw/widgets/NWObjectsTree.h"
#include "platform/MessageBox.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTreeWidgetItemIterator>

namespace console {

namespace {

// The parameter's name as SetBinderyContextClick looks it up in the list read from the server.
inline constexpr const char *BinderyContextName = "Bindery Context";
inline constexpr const char *AutoexecPath = "SYS:SYSTEM\\AUTOEXEC.NCF";

QAction *SetCommandAction(QObject *Owner, const char *Name, const QString &Text)
{
    auto *action = new QAction(Text, Owner);
    action->setObjectName(QString::fromLatin1(Name));
    return action;
}

// The lines of a command file as the server is to run them.
QStringList CommandFileLines(const QString &FileName)
{
    QFile file(FileName);
    // The exception ends up in the catch of ParametersLoadClick, so nothing is sent to the server
    // from a file that cannot be read.
    if (!file.open(QIODevice::ReadOnly))
        throw nw::EInOutError(
            TMainForm::tr("Cannot read %1: %2").arg(FileName, file.errorString()));
    // Files with either line ending work: "A\r\nB\r\n" splits into "A\r", "B\r" and an empty rest,
    // and becomes "A" and "B". One empty last entry is dropped, while blank lines further up stay.
    // An empty file gives an empty list.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// Opens every container of the tree, reading each level as it goes.
void ExpandAll(nw::TNWObjectsTree &Tree)
{
    // Expanding a node can add items to the tree, so the iterator is given up after each one and
    // the search starts again from the top. It ends with a full pass that opens nothing. This
    // needs ExpandNode to leave its node expanded or childless, or the same node would be found
    // again.
    for (bool opened = true; opened;) {
        opened = false;
        for (QTreeWidgetItemIterator it(&Tree); *it; ++it)
            if (!(*it)->isExpanded() && (*it)->childCount() > 0) {
                Tree.ExpandNode(*it);
                opened = true;
                break;
            }
    }
}

} // namespace

// Puts the Parameters submenu and then the bindery context command at the end of the Server menu
// as it stands at the time of the call.
void TMainForm::BuildSetCommands(QMenu *Server)
{
    mm_Parameters = Server->addMenu(tr("&Parameters"));
    mm_Parameters->setObjectName(QStringLiteral("mm_Parameters"));
    mm_ParametersLoad = SetCommandAction(this, "mm_ParametersLoad", tr("Load"));
    mm_ParametersLoad->setStatusTip(tr("Load server parameters from file"));
    connect(mm_ParametersLoad, &QAction::triggered, this, &TMainForm::ParametersLoadClick);
    mm_Parameters->addAction(mm_ParametersLoad);
    mm_ParametersSave = SetCommandAction(this, "mm_ParametersSave", tr("Save"));
    mm_ParametersSave->setStatusTip(tr("Save server parameters to file"));
    connect(mm_ParametersSave, &QAction::triggered, this, &TMainForm::ParametersSaveClick);
    mm_Parameters->addAction(mm_ParametersSave);
    QAction *print = SetCommandAction(this, "mm_ParametersPrint", tr("&Print..."));
    print->setStatusTip(tr("Print server parameters"));
    // The connection is asked for at the click, not when the menu is built, so the report covers
    // the server current at that moment.
    connect(print, &QAction::triggered, this, [this] {
        if (const nwc::ConnRef ref = GetCurrentConnRef())
            PrintSetParameters(this, ref, QString());
    });
    mm_Parameters->addAction(print);
    mm_SetBinderyContext =
        SetCommandAction(this, "mm_SetBinderyContext", tr("Change &bindery context"));
    connect(mm_SetBinderyContext, &QAction::triggered, this, &TMainForm::SetBinderyContextClick);
    Server->addAction(mm_SetBinderyContext);
    // Enabled with the module commands (UpdateConnectionCommands).
}

QFileDialog &TMainForm::SetFileDialog(bool Save)
{
    // A reference to the member itself, so the dialog created below is kept and used again, with
    // the folder the user last went to. QPointer turns null if the dialog is deleted, and the next
    // call then makes a new one.
    QPointer<QFileDialog> &dialog = Save ? SaveDialog1 : OpenDialog1;
    if (!dialog) {
        dialog = new QFileDialog(this);
        dialog->setObjectName(Save ? QStringLiteral("SaveDialog1") : QStringLiteral("OpenDialog1"));
        // The program's own dialog: the same on every desktop, and answerable in tests.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        // A name typed without a suffix gets this one: "FS1" becomes "FS1.NCF".
        dialog->setDefaultSuffix(QStringLiteral("NCF"));
        if (Save) {
            dialog->setWindowTitle(tr("Save current server parameters"));
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            dialog->setFileMode(QFileDialog::AnyFile);
            dialog->setNameFilters({tr("NetWare Command File (*.NCF *.ncf)"), tr("All files (*)")});
        } else {
            dialog->setWindowTitle(tr("Load server parameters"));
            dialog->setAcceptMode(QFileDialog::AcceptOpen);
            dialog->setFileMode(QFileDialog::ExistingFile);
            dialog->setNameFilters(
                {tr("NetWare Command Files (*.NCF *.ncf)"), tr("All files (*)")});
        }
    }
    return *dialog;
}

void TMainForm::ParametersSaveClick()
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    if (ref == 0)
        return;
    QFileDialog &dialog = SetFileDialog(true);
    // Offers the server's name as the file name, converted from the OEM character set in which the
    // client library holds it.
    dialog.selectFile(nw::OemToAnsiStr(nw::GetServerName(ref)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Remembered in the window because ParametersLoadClick offers this file until one has been
    // loaded.
    FParametersFile = dialog.selectedFiles().constFirst();
    try {
        nw::SaveSetCommandFile(ref, FParametersFile);
    } catch (...) {
        AppException(std::current_exception());
    }
}

// Runs the chosen file's lines on the server as console commands. The SET page is read again even
// after a failure, since some of the lines may have taken effect.
void TMainForm::ParametersLoadClick()
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    if (ref == 0)
        return;
    QFileDialog &dialog = SetFileDialog(false);
    // Until a file is loaded, the file saved last is the one offered.
    if (FLoadedParametersFile.isEmpty() && !FParametersFile.isEmpty()) {
        dialog.setDirectory(QFileInfo(FParametersFile).absolutePath());
        dialog.selectFile(FParametersFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString fileName = dialog.selectedFiles().constFirst();
    FLoadedParametersFile = fileName;
    try {
        // Read in full before the busy state begins, so a file error goes to the catch without
        // having started it.
        const QStringList lines = CommandFileLines(fileName);
        nw::BeginBusy();
        const std::int32_t result = nw::ExecuteConsoleCommands(ref, lines);
        nw::EndBusy();
        // The server ran nothing, or not all: the user must not take the file as applied.
        if (result != 0)
            platform::showMessage(platform::MessageKind::Error,
                                  tr("%1: Unable to execute file\r%2")
                                      .arg(GetCurrentServerName(), nw::TempNcfFileName),
                                  platform::MessageButtons::Cancel);
        // The SET page shows the values the file has set.
        if (FController->CurrentPage() == pgServerInfo)
            PageRefresh(pgServerInfo, false);
    } catch (...) {
        AppException(std::current_exception());
    }
}

// Goes from the server's present value, through the dialog, to the running server and last, if
// asked, to AUTOEXEC.NCF. Each step needs the one before it: a cancelled dialog or a refused value
// ends the command with the start-up file untouched.
void TMainForm::SetBinderyContextClick()
{
    const nwc::ConnRef ref = GetCurrentConnRef();
    if (ref == 0)
        return;
    try {
        nw::TCmdList parameters(true);
        nw::ReadSetCommands(ref, QString(), parameters);
        const int at = parameters.IndexOf(QLatin1String(BinderyContextName));
        if (at < 0) {
            platform::showMessage(
                platform::MessageKind::Error,
                tr("The server %1 has no bindery context to change").arg(GetCurrentServerName()));
            return;
        }
        // Refers to an entry of parameters, so the list has to live until the value has been
        // written.
        nw::TSetCmd &context = *parameters.Object(at);
        TSetBindCtxDlg dialog(this);
        // The tree needs its connection before ExpandAll can read the containers through it.
        dialog.NWObjects->SetConnRef(ref);
        ExpandAll(*dialog.NWObjects);
        QString text;
        try {
            dialog.Execute(context.ValueText, text);
        } catch (const nw::EAbort &) {
            return;
        }
        context.SetValueText(text);
        if (!context.WriteToServer(ref)) {
            platform::showMessage(platform::MessageKind::Error,
                                  tr("The server refused the bindery context\r%1").arg(text));
            return;
        }
        // Done only after the server has accepted the value, so a context it refused is not stored
        // for the next start.
        if (dialog.CB_SaveInAutoexec->isChecked())
            StoreSetLine(ref, nw::VolPathToUNC(ref, AutoexecPath),
                         QStringLiteral("Set Bindery Context"), false, text);
        // The SET page lists this parameter too, so it is read again if it is the page on show.
        if (FController->CurrentPage() == pgServerInfo)
            PageRefresh(pgServerInfo, false);
    } catch (...) {
        AppException(std::current_exception());
    }
}

} // namespace console
