// The self-extracting program: appending the archives and the trailer, reading them back.
#include "setup/SelfExtractor.h"

#include "setup/KitExceptions.h"
#include "setup/SetupArchive.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cstring>
#include <limits>

namespace setup {

namespace {

// sizeof counts the terminating zero, so one is taken off: the marker text has 14 characters.
constexpr int MarkerLength = int(sizeof(SelfExtractMarker)) - 1;
constexpr qint64 CopyBlock = 64 * 1024;

// Appends the whole of source to out; false when fewer bytes than source's size went.
bool AppendWhole(QFile &out, const QString &source)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = in.size();
    qint64 copied = 0;
    QByteArray block;
    // An empty block before size is reached means a read error or a source that shrank, and it
    // ends the loop instead of letting it spin.
    while (copied < size) {
        block = in.read(CopyBlock);
        if (block.isEmpty() || out.write(block) != block.size())
            return false;
        copied += block.size();
    }
    // The last read asks for a full block, so a source that grew meanwhile can take copied past
    // size; that counts as a failure too.
    return copied == size;
}

[[noreturn]] void Damaged(const QString &program, const QString &why)
{
    throw ETrvlCompress(
        QStringLiteral("The distribution %1 is damaged or incomplete (%2)").arg(program, why));
}

} // namespace

TSelfExtractTrailer MakeSelfExtractor(const QString &program, const QString &setupArchive,
                                      const QString &mainArchive)
{
    QFile out(program);
    // ReadWrite keeps the loader's bytes, where WriteOnly alone would truncate them. The seek to
    // the end makes the archives land behind the loader.
    if (!out.open(QIODevice::ReadWrite) || !out.seek(out.size())) {
        throw IEInstall(QStringLiteral("Cannot create the self-extracting exe because %s could "
                                       "not be loaded onto %s"),
                        {setupArchive, program});
    }
    // Appends one archive at the current end and sets its first and last byte, both inclusive. The
    // trailer holds 32-bit positions, so the last one is tested before either is narrowed.
    auto append = [&](const QString &archive, std::int32_t &first, std::int32_t &last) {
        const qint64 start = out.pos();
        if (!AppendWhole(out, archive) ||
            out.pos() - 1 > std::numeric_limits<std::int32_t>::max()) {
            throw IEInstall(QStringLiteral("Cannot create the self-extracting exe because %s "
                                           "could not be loaded onto %s"),
                            {archive, program});
        }
        first = std::int32_t(start);
        last = std::int32_t(out.pos() - 1);
    };
    TSelfExtractTrailer trailer;
    // With a loader of 1000 bytes, a setup archive of 500 and a main archive of 200, the positions
    // are 1000 to 1499 and 1500 to 1699, and the trailer starts at 1700.
    append(setupArchive, trailer.SetupFirst, trailer.SetupLast);
    if (QFileInfo::exists(mainArchive))
        append(mainArchive, trailer.FilesFirst, trailer.FilesLast);
    const auto bytes = trailer.Encode();
    // QFile buffers its writes, so the flush is what brings out a late failure, such as a full
    // disk, before success is reported.
    if (out.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size())) !=
            qint64(bytes.size()) ||
        !out.flush()) {
        throw IEInstall(QStringLiteral("Cannot create the self-extracting exe because %s could "
                                       "not be loaded onto %s"),
                        {setupArchive, program});
    }
    return trailer;
}

TSelfExtractTrailer ReadSelfExtractor(const QString &program)
{
    QFile in(program);
    if (!in.open(QIODevice::ReadOnly))
        throw ETrvlCompress(QStringLiteral("Cannot open the file %1").arg(program));
    const qint64 size = in.size();
    // Tested before the trailer is decoded. It also refuses a file shorter than a trailer, so end
    // below cannot be negative.
    if (!CarriesSelfExtractMarker(program))
        Damaged(program, QStringLiteral("it carries no trailer"));
    const TSelfExtractTrailer t = TSelfExtractTrailer::Read(program.toStdString());
    const qint64 end = size - SelfExtractTrailerSize; // the first byte of the trailer
    const bool setupSound = t.SetupFirst > 0 && t.SetupFirst <= t.SetupLast && t.SetupLast < end;
    // A pair of zeros stands for a distribution without files.1.
    const bool noFiles = t.FilesFirst == 0 && t.FilesLast == 0;
    // No gap is allowed: files.1 starts right behind setup.1 and ends on the byte before the
    // trailer. With the trailer at 1700, setup.1 ending at 1499 requires 1500 to 1699.
    const bool filesSound = noFiles || (t.FilesFirst == t.SetupLast + 1 &&
                                        t.FilesFirst <= t.FilesLast && t.FilesLast == end - 1);
    // Without files.1 it is setup.1 that must reach up to the trailer.
    const bool setupEnds = noFiles ? t.SetupLast == end - 1 : true;
    if (!setupSound || !filesSound || !setupEnds)
        Damaged(program, QStringLiteral("its archives do not lie where its trailer says"));
    return t;
}

void CheckMainArchive(const QString &program, const TSelfExtractTrailer &trailer)
{
    if (trailer.FilesFirst == 0)
        return;
    // GetFileCount alone is not enough: ReadTable keeps an entry with impossible sizes or volumes
    // and only marks it damaged, and GetFileStats is what raises for it.
    TTrvlCompress archive;
    // Must be set before the first call that loads the table, because ReadTable seeks to Offset
    // and the table is then kept.
    archive.Offset = trailer.FilesFirst;
    archive.SetCompressedFile(program.toStdString());
    // Reading each header's statistics refuses a header whose data cannot be found.
    for (int i = 0, count = archive.GetFileCount(); i < count; ++i)
        archive.GetFileStats(i);
}

bool CarriesSelfExtractMarker(const QString &program)
{
    QFile in(program);
    if (!in.open(QIODevice::ReadOnly) || in.size() < SelfExtractTrailerSize ||
        !in.seek(in.size() - SelfExtractTrailerSize))
        return false;
    // Only the length byte and the text are compared, 15 bytes in all; the positions behind them
    // are ReadSelfExtractor's to check.
    const QByteArray raw = in.read(1 + MarkerLength);
    return raw.size() == 1 + MarkerLength && raw.at(0) == char(MarkerLength) &&
           std::memcmp(raw.constData() + 1, SelfExtractMarker, MarkerLength) == 0;
}

QStringList ExtractArchiveFiles(const QString &file, std::int64_t offset, const QString &folder)
{
    TTrvlCompress archive;
    archive.Offset = offset;
    archive.SetCompressedFile(file.toStdString());
    archive.ExtractDirectory = folder.toStdString();
    QStringList paths;
    try {
        const int count = archive.GetFileCount();
        if (count == 0)
            Damaged(file, QStringLiteral("its setup archive is empty"));
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            const TlzhFileStats stats = archive.GetFileStats(i);
            names.push_back(stats.FileName);
            // Only the last part of the stored name is used, as TargetName does when extracting,
            // so these paths match the files written. They are collected before extraction so that
            // the handler below knows what to remove.
            paths << QDir(folder).filePath(
                QFileInfo(QString::fromStdString(stats.FileName)).fileName());
        }
        archive.SetFilesToProcess(names);
        archive.ExtractFiles();
        // ExtractFiles swallows a cancel and returns normally with Abort still set; without this
        // test a partial set would be answered as complete.
        if (archive.Abort)
            Damaged(file, QStringLiteral("the extraction was stopped"));
    } catch (...) {
        // Files not yet unpacked are in the list too; removing a missing one just fails and is
        // ignored.
        for (const QString &path : std::as_const(paths))
            QFile::remove(path);
        throw;
    }
    return paths;
}

QStringList ExtractSetupArchive(const QString &program, const QString &folder)
{
    const TSelfExtractTrailer trailer = ReadSelfExtractor(program);
    // Comes before the extraction, so a damaged files.1 table is reported before anything is
    // written to folder.
    CheckMainArchive(program, trailer);
    return ExtractArchiveFiles(program, trailer.SetupFirst, folder);
}

} // namespace setup
