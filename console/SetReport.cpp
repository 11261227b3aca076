/*
 * Turns lines of text, some carrying a SET parameter, into printable reports. GatherSetReportLines
 * fills the list, and MakeSetReport passes each line with its object through SetReportLine, which
 * decides between heading and row; statistics lines take the same path without an object.
 */
#include "console/SetReport.h"

#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uSetCmd.h"

#include <QtCore/QCoreApplication>

namespace console {

TSetReportLine SetReportLine(const QString &Line, const QString *ValueText,
                             const nw::TSetDesc *Description)
{
    // '|' is looked for first, so "a=b|5" splits into "a=b" and "5".
    qsizetype separator = Line.indexOf(QLatin1Char('|'));
    if (separator < 0)
        separator = Line.indexOf(QLatin1Char('='));
    if (separator < 0)
        return {Line, QString(), true};
    TSetReportLine result{Line.left(separator), QString(), false};
    if (ValueText) {
        const QString choice = Description && !Description->Choices.isEmpty()
                                   ? Description->GetChoiceText(*ValueText)
                                   : QString();
        result.Value = choice.isEmpty() ? *ValueText : choice;
    } else {
        // The length limit applies to text taken from the line; a value handed in by ValueText is
        // kept whole.
        result.Value = Line.mid(separator + 1).left(SetReportValueLength);
    }
    return result;
}

TSetReportLine SetReportLine(const QString &Line, nw::TSetCmd *Cmd)
{
    if (!Cmd)
        return SetReportLine(Line, nullptr, nullptr);
    const QString value = Cmd->ValueText.trimmed();
    TSetReportLine result = SetReportLine(Line, &value, &Cmd->GetDescription());
    // The parameter knows its name: a string value holding a '|' must not cut it short.
    result.Name = Cmd->Name;
    // A line without a separator came back as a heading; a line with a parameter is a row even
    // then, with an empty value.
    result.Heading = false;
    return result;
}

void GatherSetReportLines(nwc::ConnRef ConnRef, bool AllSections, const QString &Category,
                          nw::TCmdList &Lines)
{
    Lines.Clear();
    if (AllSections) {
        nw::GetAllSetLines(ConnRef, Lines);
        return;
    }
    // The null object has SetReportLine judge this line by its text alone, so it prints as a
    // heading as long as the category's name holds neither '|' nor '='.
    Lines.Add(Category, nullptr);
    nw::GetSetCommandLines(ConnRef, Category, Lines);
}

QString SetReportTitle(nwc::ConnRef ConnRef)
{
    return QCoreApplication::translate("console::TPrnSetDlg", "Parameters of %1")
        .arg(nw::OemToAnsiStr(nw::GetServerName(ConnRef)));
}

nw::TReport MakeSetReport(const QString &Title, const nw::TCmdList &Lines)
{
    nw::TReport report;
    report.Title = Title;
    report.Columns = {{QString(), 1, nw::TReportAlign::Left, false},
                      {QString(), 1.2, nw::TReportAlign::Left, true}};
    for (int i = 0; i < Lines.Count(); ++i) {
        const TSetReportLine line = SetReportLine(Lines.Line(i), Lines.Object(i));
        if (line.Heading)
            report.AddHeading(line.Name);
        else
            report.AddRow({line.Name, line.Value});
    }
    return report;
}

nw::TReport MakeStatisticsReport(const QString &Title, const QStringList &Lines)
{
    nw::TReport report;
    report.Title = Title;
    report.Columns = {{QString(), 2, nw::TReportAlign::Left, false},
                      {QString(), 1, nw::TReportAlign::Right, true}};
    for (const QString &line : Lines) {
        // A counter's value is the text after its name's separator, whatever it holds.
        const TSetReportLine row = SetReportLine(line, nullptr, nullptr);
        // Heading is ignored here: a line without a separator becomes a row with an empty value.
        report.AddRow({row.Name, row.Value});
    }
    return report;
}

} // namespace console
