/*
 * Takes a snapshot of a server's modules and SET lines, writes it as a sectioned text file, reads
 * it back and compares two snapshots line by line. Data stays text throughout: a set holds whole
 * "name=value" lines, which are cut into key and value, and into version and date, where a check
 * or comparison needs them. TCompareSets maps names to files in one folder, with ConfigNameError
 * deciding which names may become a path. Reading, loading and saving report failure by exception,
 * while the listing, header, delete and rename calls answer with a plain result. The folder
 * setting is the one state shared between threads, and a mutex guards it.
 */
#include "nw/uCompareSets.h"

#include "nw/NwClient.h"
#include "nw/StationList.h"
#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uServ.h"
#include "nw/uSetCmd.h"
#include "nwclient/Connections.h"
#include "platform/MessageBox.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtCore/QSaveFile>
#include <mutex>

namespace nw {

namespace {

// Guards gFolder, which stays empty as long as the default folder applies.
std::mutex gFolderLock;
QString gFolder;

// Every message here is looked up under the one context "nw::TCompareSets", so a changed source
// text or context loses its translation.
QString tr(const char *Text)
{
    return QCoreApplication::translate("nw::TCompareSets", Text);
}

// The text before a line's first "=", upper-cased, to match names without regard to case.
QString LineKey(const QString &Line)
{
    return Line.section(QLatin1Char('='), 0, 0).toUpper();
}

// Cuts at the first "=", so later ones stay in the value: "A=b=c" gives "b=c". A line without "="
// gives a null string, which compares equal to an empty value.
QString LineValue(const QString &Line)
{
    const qsizetype at = Line.indexOf(QLatin1Char('='));
    return at < 0 ? QString() : Line.mid(at + 1);
}

// Each name's first line, by its key.
QHash<QString, QString> LinesByName(const QStringList &Lines)
{
    QHash<QString, QString> byName;
    for (const QString &line : Lines) {
        const QString key = LineKey(line);
        // Without this test insert would replace the earlier entry, and the last duplicate would
        // win instead of the first.
        if (!byName.contains(key))
            byName.insert(key, line);
    }
    return byName;
}

// Takes the digits 0 to 9 alone. toInt would also accept a sign, so "-6" or "+6" has to be stopped
// here before a version or date is converted.
bool IsNumber(const QString &Text)
{
    if (Text.isEmpty())
        return false;
    for (const QChar c : Text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The file's first lines, at most Count, without their line ends; false when it cannot be read.
bool ReadFirstLines(const QString &Path, int Count, QStringList &Lines)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Lines already in the list count towards Count, so callers pass an empty list.
    while (Lines.size() < Count && !file.atEnd()) {
        // The limit bounds what one line can take in memory. A longer line is cut there and its
        // remainder is read as the next line.
        QByteArray line = file.readLine(4096);
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        Lines.append(QString::fromUtf8(line));
    }
    return true;
}

} // namespace

QString CompareSetsFolder()
{
    {
        // The inner block releases the lock before StationListFolder runs, so no other code is
        // called with it held.
        std::lock_guard lock(gFolderLock);
        if (!gFolder.isEmpty())
            return gFolder;
    }
    return StationListFolder() + QLatin1Char('/') + QLatin1String(CompareFolderName);
}

QString SetCompareSetsFolder(const QString &Folder)
{
    // Reading the old value and storing the new one happen under one lock, so two callers cannot
    // both get the same previous folder back. A test can pass the answer in again to restore the
    // setting.
    std::lock_guard lock(gFolderLock);
    QString previous = gFolder;
    gFolder = Folder;
    return previous;
}

int ParseServerVersion(const QString &Text)
{
    bool ok = false;
    const double value = Text.trimmed().toDouble(&ok);
    // The upper bound keeps the product below within int: just under 100000 times 100 is about ten
    // million.
    if (!ok || value < 0 || value >= 100000)
        return 0;
    // Rounded to the hundredth: the parsed 4.56 lies a hair below 4 + 56/100.
    return int(qRound(value * 100));
}

QString ServerVersionText(int VersionKey)
{
    if (VersionKey <= 0)
        return QString();
    // The minor part is padded to two digits so that the text parses back to the same key: 405
    // becomes "4.05", while "4.5" would be read as 450.
    return QStringLiteral("%1.%2")
        .arg(VersionKey / 100)
        .arg(VersionKey % 100, 2, 10, QLatin1Char('0'));
}

// Works from the left: the version runs to the first comma, the date to the next comma after its
// second slash, and what remains is the description. "4.1103,06/21/1999,NetWare C Library" gives
// 41103, 21 June 1999 and "NetWare C Library".
TModuleVersion ParseModuleVersion(const QString &Text)
{
    TModuleVersion result;
    const qsizetype comma = Text.indexOf(QLatin1Char(','));
    const QString version = Text.left(comma < 0 ? Text.size() : comma).trimmed();
    const QString major = version.section(QLatin1Char('.'), 0, 0);
    QString fraction = version.section(QLatin1Char('.'), 1);
    // A bare "4" passes, but "4." fails for its empty fraction and "4.1.2" because its fraction
    // "1.2" holds a point. Four digits at most on either side keep the result at 99999999 or less,
    // within int.
    if (!IsNumber(major) || major.size() > 4 ||
        (version.contains(QLatin1Char('.')) && (!IsNumber(fraction) || fraction.size() > 4)))
        throw EConvertError(tr("'%1' is not a valid module version").arg(version));
    // Padding on the right gives the digits their place value: "1" becomes "1000" and "11" becomes
    // "1100", so 4.11 is 41100. Converted unpadded, "11" would count as 0011.
    fraction = fraction.leftJustified(4, QLatin1Char('0'));
    result.Version = major.toInt() * 10000 + fraction.toInt();

    const QString rest = comma < 0 ? QString() : Text.mid(comma + 1);
    const qsizetype firstSlash = rest.indexOf(QLatin1Char('/'));
    const qsizetype secondSlash =
        firstSlash < 0 ? -1 : rest.indexOf(QLatin1Char('/'), firstSlash + 1);
    const qsizetype end = secondSlash < 0 ? -1 : rest.indexOf(QLatin1Char(','), secondSlash + 1);
    // The three pieces are cut before both slashes are known to exist. What they hold is used only
    // after the check below has refused a missing comma or slash.
    const QString month = rest.left(firstSlash).trimmed();
    const QString day = rest.mid(firstSlash + 1, secondSlash - firstSlash - 1).trimmed();
    const QString year = rest.mid(secondSlash + 1, end < 0 ? -1 : end - secondSlash - 1).trimmed();
    if (comma < 0 || secondSlash < 0 || !IsNumber(month) || !IsNumber(day) || !IsNumber(year) ||
        year.size() > 4)
        throw EConvertError(tr("'%1' is not a valid module date").arg(rest.left(end)));
    // The year is taken as written, with no century added to a short one. QDate turns an
    // impossible day such as 02/30 into an invalid date, which the next check refuses.
    result.Date = QDate(year.toInt(), month.toInt(), day.toInt());
    if (!result.Date.isValid())
        throw EConvertError(tr("'%1' is not a valid module date").arg(rest.left(end)));
    // The description may hold commas and slashes of its own, since the search stopped at the
    // comma after the date.
    result.Rest = end < 0 ? QString() : rest.mid(end + 1);
    return result;
}

TCompareSet TCompareSet::FromServer(nwc::ConnRef ConnRef)
{
    TCompareSet set;
    {
        // The handle serves the name and version query and lives no longer than this block. The
        // module and SET reads below start again from ConnRef.
        ConnHandleScope handle(ConnRef);
        if (!handle.IsOpen())
            throw EServerUnreachable(tr("The server cannot be reached.") + QLatin1Char('\r') +
                                         GetNWErrorText(std::int32_t(handle.OpenResult())),
                                     std::int32_t(handle.OpenResult()));
        nwc::ClientConnInfo info;
        // A failed query is not fatal: Name stays empty and Version 0, and the modules are still
        // read.
        if (NWClient().connections().getConnHandleInfo(handle.Handle(), nwc::InfoLevel2, info) ==
            0) {
            set.Name = QStringLiteral("%1 v%2.%3")
                           .arg(OemToAnsiStr(info.serverName))
                           .arg(info.majorVersion)
                           .arg(info.minorVersion, 2, 10, QLatin1Char('0'));
            set.Version = ServerVersionKey(int(info.majorVersion), int(info.minorVersion));
        }
    }
    GetModuleVersionList(ConnRef, set.Modules);
    // A running server has modules: none read means it stopped answering on the way.
    if (set.Modules.isEmpty())
        throw EServerUnreachable(tr("The loaded modules of %1 cannot be read.").arg(set.Name), 0);
    set.Modules.sort(Qt::CaseInsensitive);
    set.Comment = tr("Configuration saved at %1 by %2")
                      .arg(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat),
                           OemToAnsiStr(GetConnUserName(ConnRef)));
    TCmdList lines;
    GetAllSetLines(ConnRef, lines);
    // A line that begins with "=" is left out. Once stored, it would make LoadFromFile refuse the
    // whole file.
    for (const QString &line : lines.Lines())
        if (!LineKey(line).isEmpty())
            set.SetLines.append(line);
    set.SetLines.sort(Qt::CaseInsensitive);
    return set;
}

void TCompareSet::LoadFromFile(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(tr("Can't read the stored configuration %1: %2")
                              .arg(QDir::toNativeSeparators(FileName), file.errorString()));
    // Builds the exception and leaves the throw to the caller, so each failing check below reads
    // as one statement and names the file and line alike.
    const auto damaged = [&](int Line, const QString &Why) {
        return EConvertError(tr("The stored configuration %1 is damaged: line %2: %3")
                                 .arg(QDir::toNativeSeparators(FileName))
                                 .arg(Line)
                                 .arg(Why));
    };
    if (file.size() > MaxCompareFileSize)
        throw damaged(1, tr("the file is larger than %1 bytes").arg(MaxCompareFileSize));
    // Asks for one byte more than allowed, so a file that grew after the size check, or whose size
    // was reported too small, is still caught.
    const QByteArray bytes = file.read(MaxCompareFileSize + 1);
    if (bytes.size() > MaxCompareFileSize)
        throw damaged(1, tr("the file is larger than %1 bytes").arg(MaxCompareFileSize));
    // Text files of this format hold no zero byte. Plain text saved as UTF-16 is refused here as
    // well.
    if (bytes.contains('\0'))
        throw damaged(1, tr("the file holds binary data"));

    enum class Section { None, Header, Modules, Sets };
    // Lines collect in a local set that is moved into this object at the very end, so an exception
    // on the way leaves the object untouched.
    TCompareSet read;
    Section section = Section::None;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        // Blank lines are counted too, so the number in a message is the one a text editor shows.
        // The trim below also removes the "\r" that splitting at "\n" leaves behind.
        const int number = int(index + 1);
        const QString line = QString::fromUtf8(lines.at(index)).trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.toUpper();
            if (name == QLatin1String("[HEADER]"))
                section = Section::Header;
            else if (name == QLatin1String("[NLM]"))
                section = Section::Modules;
            else if (name == QLatin1String("[SETS]"))
                section = Section::Sets;
            continue;
        }
        switch (section) {
        case Section::None:
            break;
        case Section::Header:
            // Both prefixes are eight characters long, hence mid(8) in either branch. Other header
            // lines are passed over.
            if (line.startsWith(QLatin1String("VERSION="), Qt::CaseInsensitive))
                read.Version = ParseServerVersion(line.mid(8));
            else if (line.startsWith(QLatin1String("COMMENT="), Qt::CaseInsensitive))
                read.Comment = line.mid(8).trimmed();
            break;
        case Section::Modules:
            // Both tests are needed: for a line without "=" LineKey returns the whole line, so the
            // key alone would look valid.
            if (LineKey(line).trimmed().isEmpty() || !line.contains(QLatin1Char('=')))
                throw damaged(number, tr("a module line without a module's name"));
            try {
                // The parsed value is dropped and the line is kept as text. Parsing here finds a
                // bad line at load time, where its number is known, and not later in Compare.
                ParseModuleVersion(LineValue(line));
            } catch (const EConvertError &e) {
                throw damaged(number, e.Message());
            }
            read.Modules.append(line);
            break;
        case Section::Sets:
            if (LineKey(line).trimmed().isEmpty() || !line.contains(QLatin1Char('=')))
                throw damaged(number, tr("a SET line without a parameter's name"));
            read.SetLines.append(line);
            break;
        }
    }
    // The name is not stored in the file: a loaded set has none.
    *this = std::move(read);
}

// The order matters: FileVersion and ReadHeader look for "Version=" on the second line and
// "Comment=" on the third, by position and in this letter case. An unknown version is written as
// "0.00", which parses back to 0.
QStringList TCompareSet::FileLines() const
{
    QStringList lines{QStringLiteral("[Header]"),
                      QStringLiteral("Version=") +
                          (Version > 0 ? ServerVersionText(Version) : QStringLiteral("0.00")),
                      QStringLiteral("Comment=") + Comment, QString(), QStringLiteral("[NLM]")};
    lines += Modules;
    lines << QString() << QStringLiteral("[SETS]");
    lines += SetLines;
    return lines;
}

void TCompareSet::SaveToFile(const QString &FileName) const
{
    QSaveFile file(FileName);
    QByteArray bytes;
    for (const QString &line : FileLines())
        bytes += line.toUtf8() + "\r\n";
    // The order of the tests matters: commit replaces the old file only after all bytes were
    // accepted. If an earlier step fails, QSaveFile discards its temporary file and the old
    // configuration remains.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EInOutError(tr("Can't write the stored configuration %1: %2")
                              .arg(QDir::toNativeSeparators(FileName), file.errorString()));
}

TCompareResult TCompareResult::Compare(const QString &ServerName, const TCompareSet &A,
                                       const TCompareSet &B)
{
    TCompareResult result;
    result.ServerName = ServerName;
    const QHash<QString, QString> baseModules = LinesByName(B.Modules);
    const QHash<QString, QString> ownModules = LinesByName(A.Modules);
    for (const QString &line : A.Modules) {
        const auto found = baseModules.constFind(LineKey(line));
        if (found == baseModules.cend()) {
            result.NewerModules.append(line);
            continue;
        }
        const QString own = LineValue(line);
        const QString base = LineValue(*found);
        // Equal texts need no parsing. Only a pair that differs is parsed, so that is where an
        // unreadable version can raise.
        if (own == base)
            continue;
        const TModuleVersion a = ParseModuleVersion(own);
        const TModuleVersion b = ParseModuleVersion(base);
        // The date decides only between equal versions: 4.1103 of 05/01/1999 is newer than 4.11 of
        // 06/21/1999, as 41103 is above 41100. A pair that differs in its description alone goes
        // into neither list.
        if (a.Version > b.Version || (a.Version == b.Version && a.Date > b.Date))
            result.NewerModules.append(line);
        else if (a.Version < b.Version || (a.Version == b.Version && a.Date < b.Date))
            result.OlderModules.append(line);
    }
    for (const QString &line : B.Modules)
        if (!ownModules.contains(LineKey(line)))
            result.MissingModules.append(line);
    // A base without SET lines says nothing about the parameters. Comparing against it would
    // report each parameter of A that has a value as changed.
    if (!B.SetLines.isEmpty()) {
        const QHash<QString, QString> baseSets = LinesByName(B.SetLines);
        for (const QString &line : A.SetLines) {
            const auto found = baseSets.constFind(LineKey(line));
            // A parameter the base lacks counts as empty there, so "X=" in A is not reported while
            // "X=5" is. Parameters found only in B are not looked at.
            const QString base = found == baseSets.cend() ? QString() : LineValue(*found);
            if (LineValue(line) != base)
                result.ChangedSets.append(line);
        }
    }
    return result;
}

// Returns the first reason that applies, as text ready to show. The name is judged as given, so
// blanks around it count towards the length; SaveCurrent trims before it asks.
QString ConfigNameError(const QString &Name)
{
    if (Name.trimmed().isEmpty())
        return tr("The name of a configuration cannot be empty.");
    if (Name.size() > MaxConfigNameLength)
        return tr("The name of a configuration takes at most %1 characters.")
            .arg(MaxConfigNameLength);
    if (Name.contains(QLatin1String("..")))
        return tr("The name of a configuration cannot hold \"..\".");
    if (Name.startsWith(QLatin1Char('.')))
        return tr("The name of a configuration cannot begin with a point.");
    for (const QChar c : Name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return tr("The name of a configuration cannot hold control characters.");
        if (QStringLiteral("\\/:*?\"<>|").contains(c))
            return tr("The name of a configuration cannot hold the character %1.").arg(c);
    }
    return QString();
}

int FileVersion(const QString &Path)
{
    QStringList lines;
    if (!ReadFirstLines(Path, 2, lines) || lines.size() < 2)
        return 0;
    const QString line = lines.at(1).trimmed();
    // The letter case must match here, unlike in LoadFromFile: a file with "VERSION=4.11" loads as
    // 411 but gives 0 here, so ListNames leaves it out when asked for 411.
    return line.startsWith(QLatin1String("Version=")) ? ParseServerVersion(line.mid(8)) : 0;
}

TCompareSets::TCompareSets(QString Folder) : FFolder(std::move(Folder)) {}

// The one place where a name becomes a path. It raises for a refused name, so the methods that
// answer false instead test ConfigNameError before they call it.
QString TCompareSets::FilePath(const QString &Name) const
{
    const QString error = ConfigNameError(Name);
    if (!error.isEmpty())
        throw EInOutError(error);
    return FFolder + QLatin1Char('/') + Name + QLatin1Char('.') + QLatin1String(CompareFileSuffix);
}

bool TCompareSets::Exists(const QString &Name) const
{
    return ConfigNameError(Name).isEmpty() && QFileInfo::exists(FilePath(Name));
}

QStringList TCompareSets::ListNames(int Version) const
{
    QStringList names;
    const QDir folder(FFolder);
    const QFileInfoList files = folder.entryInfoList(
        {QStringLiteral("*.") + QLatin1String(CompareFileSuffix)}, QDir::Files | QDir::Readable);
    for (const QFileInfo &file : files) {
        // completeBaseName drops just the last suffix: "FS1 v5.00.cts" gives "FS1 v5.00", where
        // baseName would stop at the first point and give "FS1 v5".
        const QString name = file.completeBaseName();
        // A file someone else put here under a refused name is skipped, so every name listed can
        // be passed to FilePath without raising.
        if (!ConfigNameError(name).isEmpty())
            continue;
        // With version 0 no file is opened; otherwise the first two lines of each candidate are
        // read.
        if (Version == 0 || FileVersion(file.filePath()) == Version)
            names.append(name);
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

bool TCompareSets::ReadHeader(const QString &Name, int &Version, QString &Comment) const
{
    // Cleared first, so a false answer leaves no values from an earlier call in the caller's
    // variables.
    Version = 0;
    Comment.clear();
    if (!ConfigNameError(Name).isEmpty())
        return false;
    QStringList lines;
    if (!ReadFirstLines(FilePath(Name), 3, lines))
        return false;
    if (lines.size() > 1 && lines.at(1).startsWith(QLatin1String("Version=")))
        Version = ParseServerVersion(lines.at(1).mid(8));
    if (lines.size() > 2 && lines.at(2).trimmed().startsWith(QLatin1String("Comment=")))
        Comment = lines.at(2).trimmed().mid(8);
    return true;
}

TCompareSet TCompareSets::LoadSet(const QString &Name) const
{
    TCompareSet set;
    set.LoadFromFile(FilePath(Name));
    return set;
}

void TCompareSets::SaveSet(const QString &Name, const TCompareSet &Set) const
{
    // The path comes first so that a refused name raises before any folder is made.
    const QString path = FilePath(Name);
    if (!QDir().mkpath(FFolder))
        throw EInOutError(tr("Can't make the folder %1").arg(QDir::toNativeSeparators(FFolder)));
    Set.SaveToFile(path);
}

bool TCompareSets::DeleteSet(const QString &Name) const
{
    return ConfigNameError(Name).isEmpty() && QFile::remove(FilePath(Name));
}

bool TCompareSets::RenameSet(const QString &OldName, const QString &NewName) const
{
    if (!ConfigNameError(OldName).isEmpty() || !ConfigNameError(NewName).isEmpty())
        return false;
    const QString from = FilePath(OldName);
    const QString to = FilePath(NewName);
    // Only a change of letter case may name the same file again.
    if (QFileInfo::exists(to) && OldName.compare(NewName, Qt::CaseInsensitive) != 0)
        return false;
    // QFile::rename does not overwrite another file. Where "fs1" and "FS1" are two separate files,
    // the case-only exception above therefore ends in false and not in a lost configuration.
    return QFile::rename(from, to);
}

bool TCompareSets::IsWritable(const QString &Name) const
{
    if (!ConfigNameError(Name).isEmpty())
        return false;
    // The read-only attribute, as the file's permissions keep it (whoever runs the program).
    const QFileInfo file(FilePath(Name));
    return file.exists() && (file.permissions() & QFileDevice::WriteOwner);
}

QString TCompareSets::SaveCurrent(nwc::ConnRef ConnRef, const TConfigNamePrompt &Ask) const
{
    // The server is read before the user is asked, so an unreachable one raises before any name is
    // typed. The rounds below all concern this one snapshot.
    const TCompareSet set = TCompareSet::FromServer(ConnRef);
    QString name = set.Name;
    for (;;) {
        // A missing prompt counts as a cancel. The name variable lives outside the loop's rounds,
        // so the prompt starts from what was typed last.
        if (!Ask || !Ask(name))
            return QString();
        name = name.trimmed();
        if (name.isEmpty())
            return QString();
        const QString error = ConfigNameError(name);
        if (!error.isEmpty()) {
            platform::showMessage(platform::MessageKind::Error, error);
            continue;
        }
        // The name has passed ConfigNameError by now, so FilePath cannot raise here.
        if (!QFileInfo::exists(FilePath(name)))
            break;
        const platform::MessageAnswer answer = platform::showMessage(
            platform::MessageKind::Confirmation,
            tr("Configuration file already exists.\nDo you want to overwrite it?"),
            platform::MessageButtons::YesNoCancel);
        if (answer == platform::MessageAnswer::Yes)
            break;
        // Any answer other than Yes or No ends without saving. No falls through to the top of the
        // loop and asks for a name again.
        if (answer != platform::MessageAnswer::No)
            return QString();
    }
    SaveSet(name, set);
    return name;
}

} // namespace nw
