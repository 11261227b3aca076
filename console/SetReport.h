#pragma once
// The SET report without a display: its lines (a category's heading, then "name=value" per
// parameter; or every category's parameters without headings) read from a server, each line
// taken apart into what it prints, and the report (nw/Report.h) they make. The statistics
// report of the server page prints "name|value" lines the same way. Main thread (the
// parameters' text conversions run there).

#include "nw/Report.h"
#include "nwclient/Types.h"

#include <QtCore/QString>

namespace nw {
class TCmdList;
class TSetCmd;
class TSetDesc;
} // namespace nw

namespace console {

// A printed value is cut to this many characters.
inline constexpr int SetReportValueLength = 255;

struct TSetReportLine
{
    QString Name;  // a heading's whole text
    QString Value; // empty for a heading
    bool Heading = false;
};

// Takes Line apart at its first '|', else its first '=': no separator makes it a heading.
// A line that carries a SET parameter prints the parameter's choice (the one whose value is
// exactly the parameter's value) or, without a matching choice, its value text; any other line
// the text after the separator, at most SetReportValueLength characters. A parameter's row
// is named by the parameter, whatever its value holds.
TSetReportLine SetReportLine(const QString &Line, nw::TSetCmd *Cmd);
// The same with the parameter's value text and description given.
TSetReportLine SetReportLine(const QString &Line, const QString *ValueText,
                             const nw::TSetDesc *Description);

// The lines to print: with AllSections every category's parameters with a value, without
// headings; otherwise Category's name as a heading, then its parameters with a value. Lines is
// emptied first. A server that cannot be reached gives no lines (only the heading).
void GatherSetReportLines(nwc::ConnRef ConnRef, bool AllSections, const QString &Category,
                          nw::TCmdList &Lines);
// "Parameters of <server>".
QString SetReportTitle(nwc::ConnRef ConnRef);
// The report of Lines under Title: headings in bold, then rows of name and value (bold).
nw::TReport MakeSetReport(const QString &Title, const nw::TCmdList &Lines);
// The statistics report of Lines ("name|value", as a statistics list gives them) under Title:
// a row of name and value (bold, right-aligned) per line.
nw::TReport MakeStatisticsReport(const QString &Title, const QStringList &Lines);

} // namespace console
