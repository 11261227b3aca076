#pragma once
// The "Compare Analysis" dialog: on its first page the base (a stored configuration or an
// attached server) and the attached servers of the base's version to compare with it (the one
// offered ticked at once; none offered said so, with the versions of the others); on its second
// the differences, loaded modules and SET values, each in a report whose rows a view chooser
// groups. A server that cannot be reached is named above the results and left out of them.
// Main thread only; the analysis runs with the hourglass shown.

#include "console/CompareRules.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTabWidget;
class QTreeView;

namespace console {

// A report of rows of texts, shown ungrouped or grouped by some of its columns (group rows
// holding the count of their rows), chosen in its "View:" box.
class TGroupedReport : public QWidget
{
    Q_OBJECT
public:
    struct TView
    {
        QString Caption;
        QList<int> GroupBy; // columns, outermost first; none: ungrouped
    };
    // RightAligned: the columns whose texts stand at their right edge.
    TGroupedReport(const QStringList &Columns, const QList<int> &Widths, const QList<TView> &Views,
                   const QList<int> &RightAligned, QWidget *Parent = nullptr);

    void Clear();
    // Status: the row's colour and picture key (a module status), empty for none.
    void AddRow(const QStringList &Fields, const QString &Status = QString());
    // Shows the rows in the chosen view, every group expanded.
    void Rebuild();
    int RowCount() const { return int(FRows.size()); }
    // The texts of the view as shown, a line per row ("  " per level, fields joined by " | ").
    QStringList ShownLines() const;

    QComboBox *ViewBox = nullptr;
    QTreeView *View = nullptr;

private:
    struct TRow
    {
        QStringList Fields;
        QString Status;
    };
    QStringList FColumns;
    QList<int> FWidths;
    QList<TView> FViews;
    QList<int> FRightAligned;
    std::vector<TRow> FRows;
    QStandardItemModel *FModel = nullptr;
};

class TCompareDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 100061;

    explicit TCompareDlg(QWidget *Parent = nullptr);

    // The pages.
    enum { ConfigPage, ResultsPage };
    int Page() const;
    // Chooses the base of that row of the base box and fills the servers to compare.
    void ChooseBase(int Row);
    // Compares the ticked servers with the base and shows the results.
    void Analyse();

    QListWidget *BaseSetsBox = nullptr;
    QLabel *lbComment = nullptr;
    QListWidget *ServersList = nullptr;
    QLabel *lbNoServers = nullptr;
    QLabel *lbConfigInfo = nullptr;
    QLabel *lbUnreachable = nullptr;
    QTabWidget *Notebook = nullptr;
    TGroupedReport *ModuleReport = nullptr;
    TGroupedReport *SetReport = nullptr;
    QPushButton *btnAnalyse = nullptr;
    QPushButton *btnBack = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *CloseBtn = nullptr;

protected:
    void hideEvent(QHideEvent *Event) override;

private:
    void Fill();
    void ShowPage(int Page);
    void UpdateAnalyse();

    QStackedWidget *FPages = nullptr;
    QList<TCompareBase> FBases;
    QList<TAttachedServer> FServers;
    QList<int> FOffered; // the servers list's rows, as indices into FServers
    int FBase = -1;
};

} // namespace console
