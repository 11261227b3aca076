/*
 * Finds lines and byte strings in a paged file by offset, reading only a stretch at a time.
 * TextLineStart and NextTextLine settle where lines begin and end, and the other text functions
 * build on them. Searches in both directions go through FindWithin. The bytes stay in the OEM code
 * page until a line is turned into a QString for display.
 */
#include "filemgr/ViewerLines.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <limits>

namespace filemgr {

// Offset 0x1A0 starts the line as "000001A0". Each byte takes three columns, and bytes missing
// past the end of the file are filled with blanks, so the text column stays aligned on a short
// last line.
QString TViewerLines::HexLine(TPagedFile &File, qint64 Offset)
{
    QByteArray Bytes;
    File.Read(Offset, HexBytes, Bytes);
    QString Line = QStringLiteral("%1  ").arg(Offset, 8, 16, QLatin1Char('0')).toUpper();
    QByteArray Shown;
    for (int I = 0; I < HexBytes; ++I) {
        if (I == HexBytes / 2)
            Line += QLatin1Char(' ');
        if (I < Bytes.size()) {
            const auto B = static_cast<unsigned char>(Bytes[I]);
            Line += QStringLiteral("%1 ").arg(B, 2, 16, QLatin1Char('0')).toUpper();
            Shown += B < 32 ? '.' : char(B);
        } else {
            Line += QStringLiteral("   ");
        }
    }
    return Line + QLatin1Char(' ') + platform::oemToUnicode(Shown);
}

qint64 TViewerLines::TextLineStart(TPagedFile &File, qint64 Offset)
{
    Offset = std::clamp<qint64>(Offset, 0, File.Size());
    // A line longer than MaxLineBytes is cut in steps of MaxLineBytes from its true start, which
    // lies within the window looked at; a start further back is taken as a cut.
    const qint64 From = std::max<qint64>(0, Offset - MaxLineBytes);
    QByteArray Before;
    if (!File.Read(From, Offset - From, Before))
        return Offset;
    const qsizetype Nl = Before.lastIndexOf('\n');
    // The window ends just before Offset, so this is the nearest newline in front of it; with From
    // 0 and a newline at 9 the line starts at 10.
    if (Nl >= 0)
        return From + Nl + 1;
    return From == 0 ? 0 : Offset;
}

// The newline belongs to the line it ends: from 10, a newline 4 bytes on gives 15. Without one the
// line is cut after the bytes read, and at the end of the file the answer is the file's size.
qint64 TViewerLines::NextTextLine(TPagedFile &File, qint64 Start)
{
    QByteArray Bytes;
    if (!File.Read(Start, MaxLineBytes, Bytes) || Bytes.isEmpty())
        return File.Size();
    const qsizetype Nl = Bytes.indexOf('\n');
    return Start + (Nl >= 0 ? Nl + 1 : Bytes.size());
}

// Start - 1 is normally the newline that ends the previous line. TextLineStart looks only at bytes
// before the offset it gets, so it passes over that newline and finds the one before.
qint64 TViewerLines::PrevTextLine(TPagedFile &File, qint64 Start)
{
    if (Start <= 0)
        return 0;
    return TextLineStart(File, Start - 1);
}

QString TViewerLines::TextLine(TPagedFile &File, qint64 Start)
{
    QByteArray Bytes;
    const qint64 End = NextTextLine(File, Start);
    File.Read(Start, End - Start, Bytes);
    while (Bytes.endsWith('\n') || Bytes.endsWith('\r'))
        Bytes.chop(1);
    QByteArray Shown;
    Shown.reserve(Bytes.size());
    for (char C : Bytes) {
        if (C == '\t') {
            // The blank is added before the test, so a tab that already stands on a stop still
            // moves on by a whole TabSize.
            do
                Shown += ' ';
            while (Shown.size() % TabSize);
        } else {
            Shown += static_cast<unsigned char>(C) < 32 ? ' ' : C;
        }
    }
    return platform::oemToUnicode(Shown);
}

qint64 TViewerLines::Find(TPagedFile &File, const QByteArray &Needle, qint64 From, bool Backward,
                          bool CaseSensitive)
{
    // Half the largest value serves as "no limit", since adding the full one to a start offset
    // would overflow.
    return FindWithin(File, Needle, From, Backward, CaseSensitive,
                      std::numeric_limits<qint64>::max() / 2);
}

// Answers the offset where the match starts, or -1 for no match or a failed read. Forward, a match
// may start at From itself; backward, it must start before From, so a repeated backward search can
// pass the last hit as it is, while a forward one has to begin a byte later.
qint64 TViewerLines::FindWithin(TPagedFile &File, const QByteArray &Needle, qint64 From,
                                bool Backward, bool CaseSensitive, qint64 Span)
{
    if (Needle.isEmpty() || Span <= 0)
        return -1;
    // Key and data are upper-cased alike. Offsets found in the converted bytes are used for the
    // file, which needs oemUpper to keep the length.
    const QByteArray Key = CaseSensitive ? Needle : platform::oemUpper(Needle);
    constexpr qint64 Window = 65536;
    // A match may start on a window's last byte and run into the next window: a key of 3 bytes
    // needs 2 more to be seen whole.
    const qint64 Overlap = Key.size() - 1;
    QByteArray Bytes;
    if (!Backward) {
        const qint64 Start = std::max<qint64>(0, From);
        const qint64 Stop = std::min(File.Size(), Start + Span); // matches start before it
        for (qint64 At = Start; At < Stop; At += Window) {
            const qint64 Len = std::min(Window, Stop - At);
            if (!File.Read(At, Len + Overlap, Bytes))
                return -1;
            const qsizetype Found =
                (CaseSensitive ? Bytes : platform::oemUpper(Bytes)).indexOf(Key);
            if (Found >= 0 && Found < Len)
                return At + Found;
        }
        return -1;
    }
    const qint64 Top = std::min(From, File.Size());
    const qint64 Low = std::max<qint64>(0, Top - Span);
    for (qint64 End = Top; End > Low; End -= Window) {
        const qint64 At = std::max(Low, End - Window);
        if (!File.Read(At, End - At + Overlap, Bytes))
            return -1;
        const QByteArray Hay = CaseSensitive ? Bytes : platform::oemUpper(Bytes);
        // Starts at the window's last byte and goes down, so the match nearest to From is found
        // first.
        const qsizetype Found = Hay.lastIndexOf(Key, End - At - 1);
        if (Found >= 0)
            return At + Found;
    }
    return -1;
}

} // namespace filemgr
