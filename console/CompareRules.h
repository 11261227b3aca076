#pragma once
// What the comparison dialog decides without a widget: the bases it offers (stored
// configurations and attached servers), the servers it offers to compare with a base (those of
// the base's version, a server base left out), the analysis of the ticked servers (a server
// that cannot be reached is named as such and left out of the results), and the rows of its
// module and parameter reports. Main thread only (reading a server shows the hourglass).

#include "nw/uCompareSets.h"
#include "nwclient/Types.h"

#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace console {

// A module row's statuses, as the report shows them.
inline constexpr const char *StatusNewer = "Newer";
inline constexpr const char *StatusOlder = "Older";
inline constexpr const char *StatusAdditional = "Additional";
inline constexpr const char *StatusMissing = "Missing";

// An attached server as the dialog knows it: its name, version (major × 100 + minor) and
// connection reference.
struct TAttachedServer
{
    QString Name;
    int Version = 0;
    nwc::ConnRef Ref = 0;
};

// The configuration compared with: a stored one (by name) or an attached server.
struct TCompareBase
{
    enum TKind { Stored, Server };
    TKind Kind = Stored;
    QString Name;
    int Version = 0; // 0: a stored file without a version
    QString Comment; // a stored file's comment
    nwc::ConnRef Ref = 0;
};

// The servers the workstation is attached to, with their versions, in the client's order.
// Raises TNWException when the client cannot list its connections.
QList<TAttachedServer> AttachedServers();

// The text under the base: a stored file's comment, a server's "NetWare 4.11".
QString BaseDescription(const TCompareBase &Base);
// Indices into Servers of those offered for comparison with Base: every server of the base's
// version, but a server base itself; none for a base without a version.
QList<int> OfferedServers(const TCompareBase &Base, const QList<TAttachedServer> &Servers);
// What the dialog says when it offers none: why, naming the versions of the other servers.
QString NoServersText(const TCompareBase &Base, const QList<TAttachedServer> &Servers);

// "4.11C 06/21/1999": version, revision letter (none for 0) and date in the locale's short form,
// from a module line's text after its "=". Raises EConvertError for a text that cannot be read.
QString FormatVersionDate(const QString &ModuleText, const QLocale &Locale = QLocale());

struct TModuleRow
{
    QString Status;
    QString Server;
    QString Module;
    QString Description;
    QString Version;     // empty for a missing module
    QString BaseVersion; // empty when the base lacks the module
    QStringList Fields() const
    {
        return {Status, Server, Module, Description, Version, BaseVersion};
    }
};

struct TParameterRow
{
    QString Server;
    QString Parameter;
    QString Value;
    QString BaseValue;
    QStringList Fields() const { return {Server, Parameter, Value, BaseValue}; }
};

// The analysis of servers against a base set.
struct TAnalysis
{
    QList<nw::TCompareResult> Results;
    QStringList Unreachable; // the servers that could not be read, in the order asked
};

// Reads each server and compares it with Base; raises EConvertError for a module text that
// cannot be read (a damaged base) and what reading a server raises but its being unreachable.
TAnalysis Analyse(const nw::TCompareSet &Base, const QList<TAttachedServer> &Servers);

QList<TModuleRow> ModuleRows(const nw::TCompareResult &Result, const nw::TCompareSet &Base,
                             const QLocale &Locale = QLocale());
// A row per changed parameter; parameters only the base holds are not listed.
QList<TParameterRow> ParameterRows(const nw::TCompareResult &Result, const nw::TCompareSet &Base);

} // namespace console
