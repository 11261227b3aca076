/*
 * Puts the search path, configuration file and log forms behind the server page's sub-page
 * interface, and lists the files for the tree. AddServerFileSubPages hands over the makers and
 * list functions. A list function yields nodes whose Entry holds a path, perhaps with a label and
 * '=' in front; when such a node is shown, ServerFilePath turns the entry into the path that the
 * form opens. Each page owns its form as a Qt child and passes printing on to it where it prints
 * at all.
 */
#include "console/ServerSubPageKinds.h"

#include "console/FFileEditPage.h"
#include "console/FFileViewPage.h"
#include "console/FSearchPathForm.h"
#include "console/ServerPageRules.h"
#include "nw/ServerFileLists.h"
#include "nw/uDir.h"
#include "nw/uKORD_NLM.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"

#include <QtWidgets/QBoxLayout>

namespace console {

namespace {

// The form fills the whole page; the layout belongs to Page and goes with it.
QVBoxLayout *Host(QWidget *Page, QWidget *Form)
{
    auto *layout = new QVBoxLayout(Page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Form);
    return layout;
}

// Whether the file of a volume path exists on the server.
bool Exists(nwc::ConnRef Ref, const QString &Path)
{
    const QByteArray path = nw::AnsiToOemStr(Path);
    // The directory keeps a colon but loses a backslash: "SYS:A.NCF" splits into "SYS:" and
    // "A.NCF", "SYS:SYSTEM\A.NCF" into "SYS:SYSTEM" and "A.NCF". A path with neither names no
    // volume and counts as absent.
    const qsizetype cut = std::max(path.lastIndexOf('\\'), path.lastIndexOf(':'));
    if (cut < 0)
        return false;
    return nw::NWFileExists(Ref, path.left(cut + (path[cut] == ':' ? 1 : 0)), path.mid(cut + 1));
}

bool IsDosPath(const QString &Path)
{
    return Path.startsWith(QStringLiteral("C:"), Qt::CaseInsensitive);
}

// The table's files that exist, each a node of its own, then the others as Other groups them.
QList<TServerFileNode> FileNodes(nwc::ConnRef Ref, const QStringList &Table,
                                 const QList<nw::TServerFile> &Found, bool Config)
{
    QList<TServerFileNode> nodes;
    bool localChecked = false;
    bool local = false;
    for (const QString &entry : Table) {
        // An entry reads "label=path". Without '=' the index is -1, and both mid(0) and left(-1)
        // give the whole entry, which then serves as label and path.
        const qsizetype eq = entry.indexOf(u'=');
        const QString path = entry.mid(eq + 1);
        if (IsDosPath(path)) {
            // The server is asked about local access at most once per list, and only if the table
            // has a DOS path. That answer alone decides whether such an entry is listed; Exists
            // handles volume paths only.
            if (!localChecked) {
                local = nw::IsServerLocalAccessAllowed(Ref);
                localChecked = true;
            }
            if (!local)
                continue;
        } else if (!Exists(Ref, path)) {
            continue;
        }
        nodes.append({entry.left(eq), entry, siTableFile, QString()});
    }
    const QString other = QStringLiteral("Other...");
    for (const nw::TServerFile &file : Found) {
        // Table files were dealt with in the loop above; taking them again would list them twice.
        if (file.FromTable)
            continue;
        const QString entry = nw::OemToAnsiStr(file.Entry());
        const QString text = nw::OemToAnsiStr(file.Name);
        // Logs get an existence check and go straight under "Other..."; configuration files are
        // taken as found and sorted into a subgroup.
        if (!Config) {
            if (Exists(Ref, nw::OemToAnsiStr(file.Path)))
                nodes.append({text, entry, siOtherFile, other});
            continue;
        }
        // ".NCF" counts anywhere after the first character, in either case, so "start.ncf" goes
        // under NCF and "NET.CFG" under CFG, which takes everything else.
        const bool ncf = entry.indexOf(QStringLiteral(".NCF"), 1, Qt::CaseInsensitive) >= 0;
        nodes.append({text, entry, ncf ? siNcfFile : siOtherFile,
                      other + (ncf ? QStringLiteral("\\NCF") : QStringLiteral("\\CFG"))});
    }
    return nodes;
}

} // namespace

QList<TServerFileNode> ConfigFileNodes(nwc::ConnRef Ref)
{
    QList<nw::TServerFile> found;
    nw::ListConfigFiles(Ref, found);
    return FileNodes(Ref, nw::ConfigFileTable(), found, true);
}

QList<TServerFileNode> LogFileNodes(nwc::ConnRef Ref)
{
    QList<nw::TServerFile> found;
    nw::ListLogFiles(Ref, found);
    return FileNodes(Ref, nw::LogFileTable(), found, false);
}

QString ServerFilePath(nwc::ConnRef Ref, const QString &Entry, bool *IsDos)
{
    // Without '=' the index is -1 and the path starts at 0, so a plain path works as an entry too.
    const QString path = Entry.mid(Entry.indexOf(u'=') + 1);
    const bool dos = IsDosPath(path);
    if (IsDos)
        *IsDos = dos;
    return dos ? path : nw::PathToUNC(Ref, path);
}

TSearchPathSubPage::TSearchPathSubPage(QWidget *Parent)
    : TServerSubPage(Parent), FForm(new TSearchPathForm(this))
{
    Host(this, FForm);
}

// Every call reads the search paths again, timed or not.
void TSearchPathSubPage::ShowNode(const TServerSubPageNode &Node, bool)
{
    FForm->FillSearchPaths(Node.Ref);
}

// The three callbacks are passed on by position, so their order must match the members of the
// form's own host structure.
TConfigFileSubPage::TConfigFileSubPage(TServerFilesHost FilesHost, QWidget *Parent)
    : TServerSubPage(Parent), FForm(new TFileEditForm({std::move(FilesHost.CurrentConnRef),
                                                       std::move(FilesHost.CanLoadExecute),
                                                       std::move(FilesHost.LoadExecute)},
                                                      this))
{
    Host(this, FForm);
}

TConfigFileSubPage::~TConfigFileSubPage() = default;

void TConfigFileSubPage::ShowNode(const TServerSubPageNode &Node, bool)
{
    // A node without an entry has no file to open; the form keeps what it shows.
    if (Node.Entry.isEmpty())
        return;
    bool dos = false;
    const QString path = ServerFilePath(Node.Ref, Node.Entry, &dos);
    FForm->OpenServerFile(path, Node.Ref, dos);
}

bool TConfigFileSubPage::CanPrint()
{
    return FForm->IsOpen();
}

void TConfigFileSubPage::Print()
{
    FForm->PrintFile();
}

TLogFileSubPage::TLogFileSubPage(QWidget *Parent)
    : TServerSubPage(Parent), FForm(new TFileViewForm(this))
{
    Host(this, FForm);
}

void TLogFileSubPage::ShowNode(const TServerSubPageNode &Node, bool)
{
    if (!Node.Entry.isEmpty())
        FForm->OpenLog(ServerFilePath(Node.Ref, Node.Entry));
}

bool TLogFileSubPage::CanPrint()
{
    return FForm->IsOpen();
}

void TLogFileSubPage::Print()
{
    FForm->Print();
}

void AddServerFileSubPages(TServerSubPages &SubPages, TServerFilesHost FilesHost)
{
    SubPages.SearchPath = [](QWidget *Parent) -> TServerSubPage * {
        return new TSearchPathSubPage(Parent);
    };
    // The lambda outlives this call, so it captures FilesHost by value; each page made gets its
    // own copy, which its constructor may move from.
    SubPages.ConfigFile = [FilesHost](QWidget *Parent) -> TServerSubPage * {
        return new TConfigFileSubPage(FilesHost, Parent);
    };
    SubPages.LogFile = [](QWidget *Parent) -> TServerSubPage * {
        return new TLogFileSubPage(Parent);
    };
    SubPages.ConfigFiles = ConfigFileNodes;
    SubPages.LogFiles = LogFileNodes;
}

} // namespace console
