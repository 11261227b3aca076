/*
 * Finds the attached servers that can be compared with a base, runs the comparison and lays the
 * outcome out as table rows. AttachedServers collects names and versions, OfferedServers selects
 * those of the base's version, and NoServersText explains an empty selection. Analyse reads and
 * compares the servers it is given; ModuleRows and ParameterRows then join each result with the
 * base's lines. These lines have the form name=value, and names match regardless of case.
 */
#include "console/CompareRules.h"

#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nwclient/Connections.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>

namespace console {

namespace {

QString tr(const char *Text)
{
    return QCoreApplication::translate("console::TCompareDlg", Text);
}

QString LineKey(const QString &Line)
{
    return Line.section(QLatin1Char('='), 0, 0).toUpper();
}

QString LineValue(const QString &Line)
{
    // Only the first '=' separates, so "A=B=C" has the value "B=C"; a line without one has an
    // empty value.
    const qsizetype at = Line.indexOf(QLatin1Char('='));
    return at < 0 ? QString() : Line.mid(at + 1);
}

// The base's line of the module or parameter Line names, or empty.
QString BaseLine(const QStringList &BaseLines, const QString &Line)
{
    const QString key = LineKey(Line);
    for (const QString &base : BaseLines)
        if (LineKey(base) == key)
            return base;
    return QString();
}

} // namespace

QList<TAttachedServer> AttachedServers()
{
    nw::TConnInfoList records;
    nw::ScanConnInfos(records);
    QList<TAttachedServer> servers;
    for (const nwc::ClientConnInfo &record : records) {
        TAttachedServer server;
        server.Name = nw::OemToAnsiStr(record.serverName);
        server.Ref = record.connRef;
        nwc::ClientConnInfo info;
        // A server whose query fails stays in the list, only without a version filled in here.
        if (nw::NWClient().connections().getConnInfo(record.connRef, nwc::InfoLevel2, info) == 0)
            server.Version = nw::ServerVersionKey(int(info.majorVersion), int(info.minorVersion));
        servers.append(server);
    }
    return servers;
}

QString BaseDescription(const TCompareBase &Base)
{
    if (Base.Kind == TCompareBase::Server)
        return tr("NetWare %1").arg(nw::ServerVersionText(Base.Version));
    return Base.Comment;
}

QList<int> OfferedServers(const TCompareBase &Base, const QList<TAttachedServer> &Servers)
{
    QList<int> offered;
    // Version 0 means the base names no version; without this return it would match servers whose
    // version is 0.
    if (Base.Version == 0)
        return offered;
    for (int index = 0; index < Servers.size(); ++index) {
        const TAttachedServer &server = Servers.at(index);
        if (server.Version != Base.Version)
            continue;
        // A server is not compared with itself, but a stored configuration of the same name is
        // allowed, so a server can be checked against its own saved state.
        if (Base.Kind == TCompareBase::Server &&
            server.Name.compare(Base.Name, Qt::CaseInsensitive) == 0)
            continue;
        // These are positions in Servers, valid only as long as that list is unchanged.
        offered.append(index);
    }
    return offered;
}

QString NoServersText(const TCompareBase &Base, const QList<TAttachedServer> &Servers)
{
    if (Base.Version == 0)
        return tr("The stored configuration %1 names no NetWare version: no server can be "
                  "compared with it.")
            .arg(Base.Name);
    // Meant for when OfferedServers found nothing: every server left after skipping the base then
    // runs another version, which is not tested again here.
    QStringList others;
    for (const TAttachedServer &server : Servers)
        if (Base.Kind != TCompareBase::Server ||
            server.Name.compare(Base.Name, Qt::CaseInsensitive) != 0)
            others << tr("%1 runs %2").arg(server.Name, nw::ServerVersionText(server.Version));
    QString text = tr("No other attached server runs NetWare %1, the version of %2.")
                       .arg(nw::ServerVersionText(Base.Version), Base.Name);
    if (!others.isEmpty())
        text +=
            QLatin1Char(' ') + tr("Different versions: %1.").arg(others.join(QStringLiteral(", ")));
    return text;
}

QString FormatVersionDate(const QString &ModuleText, const QLocale &Locale)
{
    const nw::TModuleVersion version = nw::ParseModuleVersion(ModuleText);
    // The number packs major, minor and revision in steps of 100: 51203 splits into 5, 12 and 3
    // and shows as 5.12C.
    const int major = version.Version / 10000;
    const int minor = version.Version / 100 % 100;
    const int revision = version.Version % 100;
    QString letter;
    if (revision > 0 && revision <= 26)
        letter = QChar(char16_t(u'@' + revision));
    else if (revision > 26)
        letter = QStringLiteral("+%1").arg(revision);
    return QStringLiteral("%1.%2%3 %4")
        .arg(major)
        .arg(minor, 2, 10, QLatin1Char('0'))
        .arg(letter, Locale.toString(version.Date, QLocale::ShortFormat));
}

TAnalysis Analyse(const nw::TCompareSet &Base, const QList<TAttachedServer> &Servers)
{
    TAnalysis analysis;
    for (const TAttachedServer &server : Servers) {
        nw::TCompareSet set;
        try {
            set = nw::TCompareSet::FromServer(server.Ref);
        } catch (const nw::EServerUnreachable &) {
            // An unreachable server is noted and the others still run; another kind of exception
            // leaves the function and the results so far are lost.
            analysis.Unreachable.append(server.Name);
            continue;
        }
        analysis.Results.append(nw::TCompareResult::Compare(server.Name, set, Base));
    }
    return analysis;
}

QList<TModuleRow> ModuleRows(const nw::TCompareResult &Result, const nw::TCompareSet &Base,
                             const QLocale &Locale)
{
    QList<TModuleRow> rows;
    const auto add = [&](const QString &Line, const char *Status) {
        TModuleRow row;
        row.Server = Result.ServerName;
        row.Module = Line.section(QLatin1Char('='), 0, 0);
        const QString text = LineValue(Line);
        row.Description = nw::ParseModuleVersion(text).Rest;
        const QString base = BaseLine(Base.Modules, Line);
        // A module the base does not list counts as additional, whichever list it came from.
        row.Status = QLatin1String(base.isEmpty() ? StatusAdditional : Status);
        // A missing module has no version on the server, so that column stays empty. The status is
        // compared by its text, not by its address.
        if (qstrcmp(Status, StatusMissing) != 0)
            row.Version = FormatVersionDate(text, Locale);
        if (!base.isEmpty())
            row.BaseVersion = FormatVersionDate(LineValue(base), Locale);
        rows.append(row);
    };
    // The order of these loops is the order of the rows: newer, older, missing.
    for (const QString &line : Result.NewerModules)
        add(line, StatusNewer);
    for (const QString &line : Result.OlderModules)
        add(line, StatusOlder);
    for (const QString &line : Result.MissingModules)
        add(line, StatusMissing);
    return rows;
}

QList<TParameterRow> ParameterRows(const nw::TCompareResult &Result, const nw::TCompareSet &Base)
{
    QList<TParameterRow> rows;
    for (const QString &line : Result.ChangedSets) {
        // A parameter absent from the base gives an empty line here and so an empty base value in
        // the row.
        const QString base = BaseLine(Base.SetLines, line);
        rows.append({Result.ServerName, line.section(QLatin1Char('='), 0, 0), LineValue(line),
                     LineValue(base)});
    }
    return rows;
}

} // namespace console
