/*
 * Builds the two printed reports of the NLM page, one on the selected module and one on the whole
 * list. NlmReportDetailsOf and NlmReportModulesOf copy what the page's widgets hold at that moment
 * into plain structures; MakeNlmModuleReport and MakeNlmListReport turn these into an nw::TReport
 * without touching the page. Both reports share the columns of NlmReportBase and the cells of
 * ModuleCells, so a change to one of these two needs the other changed as well.
 */
#include "console/NlmReport.h"

#include "console/FNLMPage.h"

#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QIcon>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>

namespace console {

namespace {

// The context must stay the same as in the QT_TRANSLATE_NOOP marks below, because a text is looked
// up by context and source text together.
QString Tr(const char *Text)
{
    return QCoreApplication::translate("console::TPrnNlmDlg", Text);
}

nw::TReport NlmReportBase(const QString &Title)
{
    nw::TReport report;
    report.Title = Title;
    // Name, version, date, then the description (and the copyright under it), which wraps.
    report.Columns = {{QString(), 1.1, nw::TReportAlign::Left, true},
                      {QString(), 0.75, nw::TReportAlign::Right, false},
                      {QString(), 0.8, nw::TReportAlign::Right, false},
                      {QString(), 2.6, nw::TReportAlign::Left, false}};
    return report;
}

QStringList ModuleCells(const TNlmReportModule &Module)
{
    QString description = Module.Description;
    if (!Module.Copyright.isEmpty())
        description += QLatin1Char('\n') + Module.Copyright;
    return {Module.Name, Module.Version, Module.Date, description};
}

QByteArray Png(const QIcon &Icon)
{
    // A row without an icon gives empty bytes instead of an encoded empty image.
    if (Icon.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Icon.pixmap(QSize(32, 32)).toImage().save(&buffer, "PNG");
    return bytes;
}

TNlmReportModule ModuleOf(const QAbstractItemModel &Model, int Row)
{
    // Reads the displayed text of a cell; a cell without data gives an empty string. Row counts in
    // the model passed in, so an index from another model, such as one behind a sorting proxy,
    // would name a different module.
    auto text = [&](int Column) { return Model.index(Row, Column).data().toString(); };
    TNlmReportModule module;
    module.Name = text(TNlmListForm::colName);
    module.Version = text(TNlmListForm::colVersion);
    module.Date = text(TNlmListForm::colDate);
    module.Description = text(TNlmListForm::colDescription);
    module.Copyright = text(TNlmListForm::colCopyright);
    module.Picture =
        Png(Model.index(Row, TNlmListForm::colName).data(Qt::DecorationRole).value<QIcon>());
    return module;
}

} // namespace

QString NlmModuleReportTitle(const QString &Module)
{
    return Tr("About module %1").arg(Module);
}

QString NlmListReportTitle(const QString &Server)
{
    return Tr("Loadad NLM's on server %1").arg(Server);
}

nw::TReport MakeNlmModuleReport(const TNlmReportDetails &Details)
{
    nw::TReport report = NlmReportBase(NlmModuleReportTitle(Details.Module.Name));
    // A single module needs no indent or picture; the list report sets room for both.
    report.RowIndentMm = 0;
    report.AddRow(ModuleCells(Details.Module));
    nw::TReportBand band;
    band.Caption = Tr("Resource tags");
    band.Columns = {{QString(), 3.2, nw::TReportAlign::Left, false},
                    {QString(), 1, nw::TReportAlign::Right, false}};
    for (const TNlmReportTag &tag : Details.Tags)
        band.Rows.push_back({tag.Description, tag.Count});
    // No slices means no pie and no figures either, so a report taken with the memory display
    // switched off ends with the tags.
    if (!Details.Slices.empty()) {
        nw::TReportPie pie;
        pie.Title = Tr("Memory Requirements");
        pie.Slices = Details.Slices;
        pie.Figures = {{Tr("Code:"), Details.Code, false},
                       {Tr("Data:"), Details.Data, false},
                       {Tr("Dynamic:"), Details.Dynamic, false},
                       {Tr("Total:"), Details.Total, true}};
        band.Pies.push_back(pie);
    }
    report.AddBand(band);
    return report;
}

nw::TReport MakeNlmListReport(const QString &Server, const std::vector<TNlmReportModule> &Modules)
{
    nw::TReport report = NlmReportBase(NlmListReportTitle(Server));
    report.RowIndentMm = 8;
    report.PictureMm = 4.2;
    // Rows come in the order of Modules, each with the PNG bytes made by ModuleOf, which are empty
    // for a module without an icon.
    for (const TNlmReportModule &module : Modules)
        report.AddRow(ModuleCells(module), module.Picture);
    return report;
}

bool NlmReportDetailsOf(TNlmListForm &Page, TNlmReportDetails &Details)
{
    // Cleared first, so that nothing of an earlier module is left, also when false is returned
    // because no row is current.
    Details = {};
    const QModelIndex selected = Page.NLMList().currentIndex();
    if (!selected.isValid())
        return false;
    // The row is looked up in the view's own model, the one the current index belongs to.
    Details.Module = ModuleOf(*Page.NLMList().model(), selected.row());
    QTreeWidget &tags = Page.TagList();
    for (int i = 0; i < tags.topLevelItemCount(); ++i)
        Details.Tags.push_back({tags.topLevelItem(i)->text(0), tags.topLevelItem(i)->text(1)});
    // Slices and the four figures are filled only while the box is checked; otherwise they stay
    // empty from the reset above.
    if (Page.ShowMemRequirements().isChecked()) {
        // The names stand in the order Code, Data, Dynamic and are indexed by the slice's "Kind"
        // number: 1 gives "Data". They are only marked here and translated at each use, since the
        // static array is set up once.
        static const char *const Names[] = {QT_TRANSLATE_NOOP("console::TPrnNlmDlg", "Code"),
                                            QT_TRANSLATE_NOOP("console::TPrnNlmDlg", "Data"),
                                            QT_TRANSLATE_NOOP("console::TPrnNlmDlg", "Dynamic")};
        for (const QPieSlice *slice : Page.MemSeries().slices()) {
            const int kind = slice->property("Kind").toInt();
            // Keeps the index inside the three names; a slice with another number is left out.
            if (kind >= 0 && kind < 3)
                Details.Slices.push_back({Tr(Names[kind]), slice->value()});
        }
        // The figures are copied as the page's labels show them, so the report repeats their
        // formatting.
        Details.Code = Page.Figure(TMemorySliceKind::Code).text();
        Details.Data = Page.Figure(TMemorySliceKind::Data).text();
        Details.Dynamic = Page.Figure(TMemorySliceKind::Dynamic).text();
        Details.Total = Page.TotalFigure().text();
    }
    return true;
}

std::vector<TNlmReportModule> NlmReportModulesOf(TNlmListForm &Page)
{
    std::vector<TNlmReportModule> modules;
    const QAbstractItemModel &model = *Page.NLMList().model();
    // Takes the rows in the order of the view's model, whether or not they are scrolled into
    // sight; an empty list gives an empty vector.
    for (int row = 0; row < model.rowCount(); ++row)
        modules.push_back(ModuleOf(model, row));
    return modules;
}

} // namespace console
