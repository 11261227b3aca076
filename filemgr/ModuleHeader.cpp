/*
 * Turns the start of a NetWare module file into the text lines the viewer shows. After the
 * signature check, two strings are read at fixed offsets and the rest is reached by token
 * searches, each starting where the previous step left the shared reader. The order of the steps
 * therefore matters: a token that is absent leaves the position alone and its step is skipped.
 */
#include "filemgr/ModuleHeader.h"

#include "platform/CodePage.h"

#include <QtCore/QDate>

namespace filemgr {

namespace {

const QByteArray Signature = QByteArrayLiteral("NetWare Loadable Module");

// A length byte and that many characters, the characters shown as text.
bool ReadShortString(TSourceReader &In, QString &Text, int Trailing)
{
    std::uint8_t Length = 0;
    QByteArray Bytes;
    // With Length 5 and Trailing 1 six bytes are consumed, so the next search starts behind the
    // trailing byte, but only five can reach Text.
    if (!In.ReadU8(Length) || !In.Read(qint64(Length) + Trailing, Bytes))
        return false;
    Bytes.truncate(Length);
    const qsizetype Nul = Bytes.indexOf('\0');
    if (Nul >= 0)
        Bytes.truncate(Nul);
    Text = platform::oemToUnicode(Bytes);
    return true;
}

} // namespace

QString TModuleHeader::RevisionText(std::uint32_t Revision)
{
    if (Revision == 0)
        return QStringLiteral(" ");
    if (Revision <= 26)
        return QString(QChar(char16_t(u'A' + Revision - 1)));
    return QString::number(Revision);
}

bool TModuleHeader::FindToken(TSourceReader &In, const QByteArray &Token, int Window)
{
    const qint64 Start = In.Pos();
    QByteArray Bytes;
    // Near the end of the file the window shrinks: with 20 bytes left, 20 are read instead of 56.
    // A position behind the end gives 0, not a negative count.
    const qint64 Room = std::max<qint64>(0, std::min<qint64>(Window, In.Size() - Start));
    if (!In.Read(Room, Bytes)) {
        In.Seek(Start);
        return false;
    }
    const qsizetype Found = Bytes.toUpper().indexOf(Token.toUpper());
    if (Found < 0) {
        In.Seek(Start);
        return false;
    }
    In.Seek(Start + Found + Token.size());
    return true;
}

TModuleHeaderInfo TModuleHeader::Read(TViewerSource &Source, const QLocale &Locale)
{
    TModuleHeaderInfo Info;
    TPagedFile File(Source);
    TSourceReader In(File);
    QByteArray Head;
    if (!In.Read(Signature.size(), Head) || Head != Signature)
        return Info;
    // Set before the remaining reads, so a header cut short still counts as a module and keeps the
    // lines gathered so far, with Complete left false.
    Info.IsModule = true;

    QString Text;
    In.Seek(28);
    if (!ReadShortString(In, Text, 0))
        return Info;
    Info.Lines << Text << QString();

    In.Seek(130);
    if (!ReadShortString(In, Text, 1))
        return Info;
    Info.Lines << Text;

    if (FindToken(In, "LONG")) {
        QString Skipped;
        if (!ReadShortString(In, Skipped, 1) || !ReadShortString(In, Skipped, 1))
            return Info;
    }
    if (FindToken(In, "VERSION#")) {
        std::uint32_t V[6] = {};
        for (std::uint32_t &Value : V)
            if (!In.ReadU32(Value))
                return Info;
        // The values are capped before the cast, since a large unsigned number could turn negative
        // as an int. A month or day capped to 99 is still invalid and is refused below.
        const QDate Date(int(std::min<std::uint32_t>(V[3], 99999)),
                         int(std::min<std::uint32_t>(V[4], 99)),
                         int(std::min<std::uint32_t>(V[5], 99)));
        if (!Date.isValid())
            return Info;
        // The minor number is padded to two digits: 4, 7 and revision 2 give "Version 4.07B".
        Info.Lines << QStringLiteral("Version %1.%2%3 (%4)")
                          .arg(V[0])
                          .arg(V[1], 2, 10, QLatin1Char('0'))
                          .arg(RevisionText(V[2]), Locale.toString(Date, QLocale::ShortFormat));
    }
    if (FindToken(In, "COPYRIGHT=")) {
        if (!ReadShortString(In, Text, 1))
            return Info;
        Info.Lines << Text;
    }
    Info.Complete = true;
    return Info;
}

} // namespace filemgr
