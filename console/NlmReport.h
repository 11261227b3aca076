#pragma once
// The NLM reports: one module's information (its details, its resource tags, and its memory as
// a pie beside the figures when the page shows them) and the list of all loaded modules (one
// row per module with its picture, in the page's order, the copyright under the description).
// Both print what the NLM page shows: the page is read into plain values, and the reports are
// made of those. Main thread (the page's widgets are read).

#include "nw/Report.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <vector>

namespace console {

class TNlmListForm;

struct TNlmReportModule
{
    QString Name; // the file name
    QString Version;
    QString Date;
    QString Description;
    QString Copyright;
    QByteArray Picture; // PNG; empty for none
};

struct TNlmReportTag
{
    QString Description;
    QString Count;
};

struct TNlmReportDetails
{
    TNlmReportModule Module;
    std::vector<TNlmReportTag> Tags;
    // The memory's slices ("Code", "Data", "Dynamic", those the page's pie has) and figures;
    // no slices when the page does not show the memory requirements.
    std::vector<nw::TReportSlice> Slices;
    QString Code;
    QString Data;
    QString Dynamic;
    QString Total;
};

// "About module <name>".
QString NlmModuleReportTitle(const QString &Module);
// "Loadad NLM's on server <server>".
QString NlmListReportTitle(const QString &Server);

nw::TReport MakeNlmModuleReport(const TNlmReportDetails &Details);
nw::TReport MakeNlmListReport(const QString &Server, const std::vector<TNlmReportModule> &Modules);

// What the page shows: its selected module (false when none is selected), its modules in the
// list's order.
bool NlmReportDetailsOf(TNlmListForm &Page, TNlmReportDetails &Details);
std::vector<TNlmReportModule> NlmReportModulesOf(TNlmListForm &Page);

} // namespace console
