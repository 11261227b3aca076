#include "lab/server/DiskNames.h"

#include "lab/server/Oem.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lab::server::fs::detail {

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

void escape(QString &out, unsigned char byte)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    out += u'%';
    out += QLatin1Char(Digits[byte >> 4]);
    out += QLatin1Char(Digits[byte & 0xF]);
}

// The bytes a UTF-8 sequence starting with lead takes; 0 for a byte that starts none.
int sequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether the byte stands for itself both on the disk and in a name shown: printable ASCII, none
// of the characters a name shown cannot hold, and no '%' (which could start a made byte).
bool plain(char c)
{
    switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
    case '%':
        return false;
    default:
        return c >= 0x20 && c < 0x7F;
    }
}

} // namespace

QString shownName(QByteArrayView disk)
{
    if (std::all_of(disk.begin(), disk.end(), plain))
        return QString::fromLatin1(disk);
    QString out;
    out.reserve(disk.size());
    for (qsizetype i = 0; i < disk.size();) {
        const auto byte = static_cast<unsigned char>(disk[i]);
        if (byte < 0x80) {
            const char c = char(byte);
            const bool looksMade =
                c == '%' && i + 2 < disk.size() && isHex(disk[i + 1]) && isHex(disk[i + 2]);
            if (byte < 0x20 || byte == 0x7F || QByteArrayView("\\/:*?\"<>|").contains(c) ||
                looksMade)
                escape(out, byte);
            else
                out += QLatin1Char(c);
            ++i;
            continue;
        }
        // A character beyond ASCII shows as it is where the server's code page holds it.
        const int length = sequenceLength(byte);
        const QByteArrayView sequence =
            disk.sliced(i, std::min<qsizetype>(length, disk.size() - i));
        const QString character = length ? QString::fromUtf8(sequence) : QString();
        if (length && sequence.size() == length && character.size() <= 2 &&
            !character.contains(QChar::ReplacementCharacter) && character.toUtf8() == sequence &&
            fromOem(toOem(character)) == character) {
            out += character;
            i += length;
            continue;
        }
        escape(out, byte);
        ++i;
    }
    return out;
}

QByteArray diskName(QStringView shown)
{
    if (std::all_of(shown.begin(), shown.end(),
                    [](QChar c) { return c.unicode() < 0x80 && plain(char(c.unicode())); })) {
        QByteArray disk = shown.toLatin1();
        return disk.isEmpty() || disk == "." || disk == ".." ? QByteArray() : disk;
    }
    const QByteArray utf8 = shown.toUtf8();
    QByteArray disk;
    disk.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '%' && i + 2 < utf8.size() && isHex(utf8[i + 1]) && isHex(utf8[i + 2])) {
            disk += char(hexValue(utf8[i + 1]) << 4 | hexValue(utf8[i + 2]));
            i += 2;
        } else {
            disk += utf8[i];
        }
    }
    if (disk.isEmpty() || disk == "." || disk == ".." || disk.contains('/') || disk.contains('\0'))
        return {};
    return disk;
}

QByteArray diskPath(const QString &volumeFolder, const QString &shownPath)
{
    // Every request names a few paths of one volume: its folder is encoded once per thread.
    thread_local QString lastFolder;
    thread_local QByteArray lastEncoded;
    if (volumeFolder != lastFolder) {
        lastEncoded = QFile::encodeName(volumeFolder);
        lastFolder = volumeFolder;
    }
    QByteArray path = lastEncoded;
    if (shownPath.isEmpty())
        return path;
    // A path of plain names is the same bytes on the disk, its separators turned: written
    // straight into the path, until a character that is not plain.
    const qsizetype start = path.size();
    path.resize(start + 1 + shownPath.size());
    char *out = path.data() + start;
    *out++ = '/';
    bool allPlain = true;
    for (const QChar c : shownPath) {
        const char16_t u = c.unicode();
        if (u == u'\\') {
            *out++ = '/';
        } else if (u < 0x80 && plain(char(u))) {
            *out++ = char(u);
        } else {
            allPlain = false;
            break;
        }
    }
    if (allPlain)
        return path;
    path.truncate(start);
    for (const QStringView component : QStringView(shownPath).split(u'\\')) {
        const QByteArray disk = diskName(component);
        // A name that could name no item stays as it is, and so names none of the disk's.
        path += '/';
        path += disk.isEmpty() ? component.toUtf8() : disk;
    }
    return path;
}

QString showableName(QStringView given)
{
    const QByteArray disk = diskName(given);
    return disk.isEmpty() ? QString() : shownName(disk);
}

} // namespace lab::server::fs::detail
