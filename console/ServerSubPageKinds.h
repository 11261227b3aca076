#pragma once
// The sub-pages the server page hosts from other parts of the console: the module search path,
// a configuration file in its editor and a log in its viewer, each behind the server page's
// sub-page interface; and the lists of the "Files" and "System Logs" nodes. Main thread.

#include "console/FServerInfoPage.h"

#include <functional>

namespace console {

class TFileEditForm;
class TFileViewForm;
class TSearchPathForm;

// What the configuration file's page needs of the main window.
struct TServerFilesHost
{
    std::function<nwc::ConnRef()> CurrentConnRef;
    // Whether the main window's "Load/Execute..." can run now, and running it for a file.
    std::function<bool()> CanLoadExecute;
    std::function<void(const QString &VolumePath)> LoadExecute;
};

// Fills the makers and file lists of SubPages for the search path, configuration files and logs.
void AddServerFileSubPages(TServerSubPages &SubPages, TServerFilesHost Host);

// The nodes under "Files": the table's files that exist (those of the DOS partition only when
// the server allows local access), then the others by kind under "Other...\CFG" and
// "Other...\NCF". Under "System Logs": the table's logs that exist, then the others under
// "Other...".
QList<TServerFileNode> ConfigFileNodes(nwc::ConnRef Ref);
QList<TServerFileNode> LogFileNodes(nwc::ConnRef Ref);

// The path a file node's entry opens: a DOS partition's path ("C:\...") as it stands, any other
// as a UNC path on Ref's server; IsDos tells which.
QString ServerFilePath(nwc::ConnRef Ref, const QString &Entry, bool *IsDos = nullptr);

class TSearchPathSubPage : public TServerSubPage
{
    Q_OBJECT
public:
    explicit TSearchPathSubPage(QWidget *Parent = nullptr);
    void ShowNode(const TServerSubPageNode &Node, bool Timed) override;
    TSearchPathForm &Form() { return *FForm; }

private:
    TSearchPathForm *FForm;
};

class TConfigFileSubPage : public TServerSubPage
{
    Q_OBJECT
public:
    TConfigFileSubPage(TServerFilesHost Host, QWidget *Parent = nullptr);
    ~TConfigFileSubPage() override;
    void ShowNode(const TServerSubPageNode &Node, bool Timed) override;
    bool CanPrint() override;
    void Print() override;
    TFileEditForm &Form() { return *FForm; }

private:
    TFileEditForm *FForm;
};

class TLogFileSubPage : public TServerSubPage
{
    Q_OBJECT
public:
    explicit TLogFileSubPage(QWidget *Parent = nullptr);
    void ShowNode(const TServerSubPageNode &Node, bool Timed) override;
    bool CanPrint() override;
    void Print() override;
    TFileViewForm &Form() { return *FForm; }

private:
    TFileViewForm *FForm;
};

} // namespace console
