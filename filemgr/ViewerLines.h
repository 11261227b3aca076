#pragma once
// The lines a paged file viewer shows, made from the file's bytes around a position and never
// from the whole file: hexadecimal lines of 16 bytes, and text lines (tabs of 8, control
// characters shown as blanks, a line longer than MaxLineBytes continued on the next). Find
// looks for the text's bytes in the server's code page, a window at a time. Any thread.

#include "filemgr/ViewerSource.h"

namespace filemgr {

class TViewerLines
{
public:
    static constexpr int HexBytes = 16;
    static constexpr int TabSize = 8;
    static constexpr qint64 MaxLineBytes = 4096;

    static QString HexLine(TPagedFile &File, qint64 Offset);
    // The start of the text line holding Offset.
    static qint64 TextLineStart(TPagedFile &File, qint64 Offset);
    // The start of the line after the one starting at Start (the size at the end).
    static qint64 NextTextLine(TPagedFile &File, qint64 Start);
    // The start of the line before the one starting at Start (0 at the top).
    static qint64 PrevTextLine(TPagedFile &File, qint64 Start);
    static QString TextLine(TPagedFile &File, qint64 Start);

    // The offset of the first match at or after From (forward), or the last one starting
    // before From (backward); -1 when there is none or a read failed.
    static qint64 Find(TPagedFile &File, const QByteArray &Needle, qint64 From, bool Backward,
                       bool CaseSensitive);
    // The same over matches starting within Span bytes of From (at or after it forward, before
    // it backward), so that a search over a big file can go a slice at a time.
    static qint64 FindWithin(TPagedFile &File, const QByteArray &Needle, qint64 From, bool Backward,
                             bool CaseSensitive, qint64 Span);
};

} // namespace filemgr
