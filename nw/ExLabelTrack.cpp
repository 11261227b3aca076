#include "nw/ExLabelTrack.h"

namespace nw {

int ExLabelTrackPos(const QString &Caption, TExLabelTrackStyle Style,
                    const std::function<int(int)> &PrefixWidth, int MouseX)
{
    if (Style != exl_TrackPath && Style != exl_TrackName)
        return 0;
    const auto separator = [Style](QChar c) {
        return Style == exl_TrackPath ? c == u':' || c == u'\\' : c == u'.';
    };
    const int length = int(Caption.size());
    int candidate = 0;
    for (int p = 2; p <= length; ++p) {
        if (!separator(Caption.at(p - 1)) && p != length)
            continue;
        if (MouseX < PrefixWidth(p))
            // A path is tracked up to the separator after the mouse, a name from the one
            // before it.
            return Style == exl_TrackPath ? p : candidate;
        candidate = p;
    }
    return 0;
}

QString ExLabelSelected(const QString &Caption, TExLabelTrackStyle Style, int TrackPos)
{
    if (TrackPos == 0 || Style == exl_TrackSimple)
        return Caption;
    if (Style == exl_TrackName)
        return Caption.mid(TrackPos);
    return Caption.left(TrackPos);
}

} // namespace nw
