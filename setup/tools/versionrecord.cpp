// Build-time tool: gives one of our binaries its version record, the stand-in for a Windows
// program's version resource that the setup program reads to decide on overwriting.
//
//     versionrecord <file> <version a.b.c[.d]> <description>
//
// A record the file already ends with is replaced, so that running the tool again on the same
// binary leaves one record.
#include "setup/VersionReader.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <cstdio>

namespace {

int Fail(const QString &text)
{
    std::fprintf(stderr, "versionrecord: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return Fail(QStringLiteral("usage: versionrecord <file> <version> <description>"));
    const QString fileName = args.at(1);
    const QStringList parts = args.at(2).split(u'.');
    std::uint32_t numbers[4] = {};
    if (parts.size() > 4)
        return Fail(QStringLiteral("a version has at most four parts"));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).toUInt(&ok);
        if (!ok || numbers[i] > 0xFFFF)
            return Fail(QStringLiteral("not a version: ") + args.at(2));
    }
    const QString version = QStringLiteral("%1.%2.%3.%4")
                                .arg(numbers[0])
                                .arg(numbers[1])
                                .arg(numbers[2])
                                .arg(numbers[3]);
    const QString name = QFileInfo(fileName).fileName();

    setup::TVersionData data;
    const std::uint32_t ms = numbers[0] << 16 | numbers[1];
    const std::uint32_t ls = numbers[2] << 16 | numbers[3];
    // No file-OS value names Linux: the kind of system stays unknown; the file is a program.
    data.Fixed = setup::TFixedFileInfo{ms, ls, ms, ls, 0, 1, 0};
    data.Translation = QByteArray("\x09\x04\xe4\x04", 4);
    data.Tables = {{QStringLiteral("040904E4"),
                    {{QStringLiteral("CompanyName"), QStringLiteral("Orvek")},
                     {QStringLiteral("FileDescription"), args.at(3)},
                     {QStringLiteral("InternalName"), name},
                     {QStringLiteral("OriginalFileName"), name},
                     {QStringLiteral("ProductName"), QStringLiteral("Nodewarden")},
                     {QStringLiteral("ProductVersion"), version}}}};
    const auto record = setup::EncodeVersionRecord(data);
    if (!record)
        return Fail(QStringLiteral("the record does not fit"));

    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite))
        return Fail(file.errorString());
    // The record is a trailer: the file's size without an old one is where the new one goes.
    qint64 end = file.size();
    const qint64 tail = std::min<qint64>(end, setup::MaxVersionRecordBody + 12);
    file.seek(end - tail);
    const QByteArray last = file.read(tail);
    end -= setup::VersionRecordSize(last);
    if (!file.resize(end) || !file.seek(end) || file.write(*record) != record->size() ||
        !file.flush())
        return Fail(file.errorString());
    return 0;
}
