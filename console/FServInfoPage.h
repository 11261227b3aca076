#pragma once
// The sub-pages the server page hosts on the right of its tree: what each is told, the general
// information (TSrvInfoForm), the statistics list (TStatForm) and the page that stands for a
// sub-page this console does not have yet. Main thread only.

#include "console/ServerPageRules.h"
#include "nw/Report.h"
#include "nwclient/Types.h"

#include <QtCore/QMap>
#include <QtWidgets/QWidget>
#include <functional>

class QLabel;
class QScrollArea;

namespace console {

class TStatViewer;

// The node a sub-page shows.
struct TServerSubPageNode
{
    nwc::ConnRef Ref = 0;
    QString Path;    // the node texts from the root joined by '\'
    QString Section; // SectionOfPath
    QString Leaf;    // LeafOfPath
    // A file node's entry ("NAME=PATH"); empty for other nodes.
    QString Entry;
};

// What the server page asks of a sub-page.
class TServerSubPage : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Shows Node; Timed is set for the main window's timed refresh (only the sections that
    // SectionRefreshedOnTimer names are shown again then).
    virtual void ShowNode(const TServerSubPageNode &Node, bool Timed) = 0;
    virtual bool CanPrint() { return false; }
    virtual void Print() {}
};

// Stands for a sub-page that is not in this console yet: says so, never a blank panel.
class TMissingSubPage : public TServerSubPage
{
    Q_OBJECT

public:
    explicit TMissingSubPage(const QString &What, QWidget *Parent = nullptr);
    void ShowNode(const TServerSubPageNode &Node, bool Timed) override;
    QLabel &Text() { return *FText; }

private:
    QString FWhat;
    QLabel *FText = nullptr;
};

// The general information: a caption and a value per line, "?" until read. A query that
// fails leaves its values as they were.
class TSrvInfoForm : public TServerSubPage
{
    Q_OBJECT

public:
    explicit TSrvInfoForm(QWidget *Parent = nullptr);

    void ShowNode(const TServerSubPageNode &Node, bool Timed) override;
    // Reads the server's figures and shows them.
    void ShowInfo(nwc::ConnRef Ref);
    // Shows texts read elsewhere (the fields that are unset keep their values).
    void ShowTexts(const TServerInfoTexts &Texts);

    // The captions in order, and the value label of a caption ("Name:").
    static QStringList Captions();
    QLabel *Value(const QString &Caption) const { return FValues.value(Caption); }
    QLabel *Caption(const QString &Caption) const { return FCaptions.value(Caption); }

private:
    QScrollArea *FScroll = nullptr;
    QMap<QString, QLabel *> FValues;
    QMap<QString, QLabel *> FCaptions;
};

// A statistics list of the server, read again at each refresh.
class TStatForm : public TServerSubPage
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 24000;

    explicit TStatForm(std::function<nwc::ConnRef()> CurrentRef, QWidget *Parent = nullptr);

    void ShowNode(const TServerSubPageNode &Node, bool Timed) override;
    // The list of the path's last name; a name that names no list changes nothing.
    void ShowStatistics(const QString &Path);
    void RefreshStats();
    // The report of the list: "Cache statistics of FS1" over its lines, name "|" value, as
    // the list shows them.
    QString ReportTitle() const;
    QStringList ReportLines() const;
    nw::TReport Report() const;
    // Offered while the page shows a statistics list; Print opens the report's preview, which
    // prints it (after the printer setup is confirmed) or saves it. A list the server gave
    // nothing for is said to have nothing to print.
    bool CanPrint() override;
    void Print() override;

    const QString &ShownName() const { return FName; }
    TStatViewer &Viewer() { return *FViewer; }

private:
    std::function<nwc::ConnRef()> FCurrentRef;
    QString FName;
    TStatViewer *FViewer = nullptr;
};

} // namespace console
