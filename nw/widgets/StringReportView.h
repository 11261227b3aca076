#pragma once
// A report view whose rows are string lists, one text per column, sorted by a column without
// regard to case in the user's locale. Main thread only.

#include <QtWidgets/QTreeView>
#include <functional>
#include <memory>
#include <vector>

class QSortFilterProxyModel;

namespace nw {

// The order of two field texts the report sorts by: negative, 0 or positive.
int CompareReportFields(const QString &A, const QString &B);

class TStringReportView : public QTreeView
{
    Q_OBJECT
public:
    explicit TStringReportView(QWidget *parent = nullptr);
    ~TStringReportView() override;

    void SetColumns(const QStringList &Titles);
    // A new row for the caller to fill with its column texts; call Refresh when done filling.
    QStringList &AddRow();
    void ClearRows();
    // Shows what the callers wrote into their rows since the last call, sorted again.
    void Refresh();
    int RowCount() const { return int(FRows.size()); }
    QStringList &Row(int Index) { return *FRows.at(std::size_t(Index)); }

    // The text of a field: the handler's answer when one is set; else the row's string at the
    // column, empty for a row with fewer strings.
    QString FieldText(int Row, int Column) const;
    std::function<QString(int Row, int Column)> OnGetFieldAsString;

private:
    class TModel;
    std::vector<std::unique_ptr<QStringList>> FRows;
    QStringList FTitles;
    TModel *FModel = nullptr;
    QSortFilterProxyModel *FSorter = nullptr;
};

} // namespace nw
