#include "nw/StationList.h"

#include "nw/uNWError.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <mutex>
#include <optional>

namespace nw {
namespace {

std::mutex gLock; // guards the members below
QString gFolder;
std::optional<QStringList> gLines;

// A line is the key's when the key is all of the line's start up to a blank or its end: the key
// is the line's first field (or fields, for the one key with blanks, "No address available").
// A key that merely occurs in a line, or begins a longer key, is another station's.
bool IsKeyLine(const QString &line, const QString &key)
{
    return line.startsWith(key) && (line.size() == key.size() || line.at(key.size()) == u' ');
}

qsizetype FindKey(const QStringList &lines, const QString &key)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (IsKeyLine(lines.at(i), key))
            return i;
    }
    return -1;
}

void WriteLines(const QString &path, const QStringList &lines)
{
    QByteArray text;
    for (const QString &line : lines)
        text += line.toUtf8() + '\n';
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw Exception(QCoreApplication::translate("StationList", "Cannot write %1: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace

QString SetStationListFolder(const QString &folder)
{
    std::lock_guard lock(gLock);
    QString previous = gFolder;
    gFolder = folder;
    return previous;
}

QString StationListFolder()
{
    {
        std::lock_guard lock(gLock);
        if (!gFolder.isEmpty())
            return gFolder;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String("/nodewarden");
}

QString StationsFilePath()
{
    return StationListFolder() + QLatin1Char('/') + QLatin1String(StationsFileName);
}

void LoadStationList()
{
    QStringList lines;
    QFile file(StationsFilePath());
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll();
        for (QByteArray line : text.split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (!line.isEmpty())
                lines.append(QString::fromUtf8(line));
        }
    }
    std::lock_guard lock(gLock);
    gLines = lines;
}

void SaveStationList()
{
    const QString path = StationsFilePath();
    QStringList lines;
    {
        std::lock_guard lock(gLock);
        if (!gLines)
            return;
        lines = *gLines;
    }
    WriteLines(path, lines);
}

void FreeStationList()
{
    try {
        SaveStationList();
    } catch (const Exception &) {
        // The program is ending; there is nobody left to tell.
    }
    std::lock_guard lock(gLock);
    gLines.reset();
}

bool StationListExists()
{
    std::lock_guard lock(gLock);
    return gLines.has_value();
}

QStringList StationLines()
{
    std::lock_guard lock(gLock);
    return gLines.value_or(QStringList());
}

QString GetStationDescription(const QString &key)
{
    std::lock_guard lock(gLock);
    if (!gLines || key.isEmpty())
        return {};
    const qsizetype at = FindKey(*gLines, key);
    if (at < 0)
        return {};
    return gLines->at(at).mid(key.size()).trimmed();
}

void SetStationDescription(const QString &key, const QString &description)
{
    {
        std::lock_guard lock(gLock);
        if (!gLines || key.isEmpty())
            return;
        const qsizetype at = FindKey(*gLines, key);
        if (at >= 0) {
            if (description.isEmpty())
                gLines->removeAt(at);
            else
                (*gLines)[at] = key + QLatin1Char(' ') + description;
        } else if (!description.isEmpty()) {
            gLines->append(key + QLatin1Char(' ') + description);
        }
    }
    SaveStationList();
}

} // namespace nw
