#pragma once
// Which part of a label's caption the mouse points at: the head of a path up to the separator
// after the mouse, or the tail of a dotted name from the separator before it. Pure, so that
// the label, its painting and tests share one answer. Any thread.

#include <QtCore/QString>
#include <functional>

namespace nw {

enum TExLabelTrackStyle { exl_TrackNone, exl_TrackSimple, exl_TrackPath, exl_TrackName };

// PrefixWidth(p) is the pixel width of the caption's first p characters. Answers the split
// position (1-based, the separator's own position) under the mouse x; 0 when there is no split,
// which is also the answer for a point right of the text.
int ExLabelTrackPos(const QString &Caption, TExLabelTrackStyle Style,
                    const std::function<int(int)> &PrefixWidth, int MouseX);
// The tracked part: the whole caption without a split or for simple tracking; after the
// split for a name; up to and including it for a path.
QString ExLabelSelected(const QString &Caption, TExLabelTrackStyle Style, int TrackPos);

} // namespace nw
