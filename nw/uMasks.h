#pragma once
// Words of a text, mask texts and matching names and paths against them, rename masks, and
// server intervals in clock ticks as readable texts. The word and mask routines keep no state
// and may run on any thread (the search threads match names); TicksToText and TextToTicks are
// called on the main thread. BytesToHex, which this unit's callers also use, is in UConn.h.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>

namespace nw {

// Words are maximal runs of characters not in delims; delims holds each delimiter character
// once. Any run of delimiters separates two words, and leading and trailing ones count for
// nothing. Texts of any length: positions and word numbers are ints.
int WordCount(const QString &s, const QString &delims);
// Position (from 1) of the first character of word n (from 1); 0 when s has fewer words.
int WordPosition(int n, const QString &s, const QString &delims);
// Word n (from 1); empty when s has fewer words.
QString ExtractWord(int n, const QString &s, const QString &delims);

// The masks of a text such as "*.NLM; *.NCF", separated by ',' and ';', each trimmed, empty
// pieces left out, duplicates kept. A blank text gives the empty list when allowEmpty is true
// and the one mask "*.*" otherwise.
QStringList MakeMaskList(const QString &masks, bool allowEmpty);

// '*' matches any run of characters, '?' any one; the letters a to z match either case, all
// other characters only themselves. An empty mask, "*" and "*.*" match every name, an empty one
// included; otherwise an empty name matches nothing.
bool WildcardMatch(const QString &name, const QString &mask);

// Whether the file part of fileName (after its last '\' or ':') matches the file part of one of
// the masks; directory parts are ignored. An empty fileName matches any list.
bool MatchesMaskList(const QStringList &masks, const QString &fileName);
// MatchesMaskList over MakeMaskList(masks, false).
bool MatchesMasks(const QString &fileName, const QString &masks);

// Splits a volume path or a mask of that shape into volume (with its ':'), directory (with its
// trailing '\', without a leading one) and name: "SYS:PUBLIC\X" gives "SYS:", "PUBLIC\", "X";
// "PUBLIC\X" gives "", "PUBLIC\", "X"; "SYS:X" gives "SYS:", "", "X"; a text without separators
// is all name.
void SplitMaskPath(const QString &path, QString &volume, QString &dir, QString &name);

// Whether the volume, directory and name parts of path each match those of one of the masks
// (an empty mask part matches anything, so a mask of a name alone matches it in any directory).
// An empty path matches any list.
bool MatchesPathMaskList(const QStringList &masks, const QString &path);
// MatchesPathMaskList over MakeMaskList(masks, false).
bool MatchesPathMasks(const QString &path, const QString &masks);

// The target name that a rename or copy with mask gives for name: '?' keeps the name's
// character, '*' keeps the name's characters up to the mask character that follows it, other
// mask characters replace the name's. REPORT.TXT with *.BAK gives REPORT.BAK, ABC with X* gives
// XBC. An empty mask, "*" and "*.*" keep the name.
QString ApplyRenameMask(const QString &name, const QString &mask);

// Clock ticks (18.205 to the second) as "2 Days 3 Hours 5 Min 7.5 Sec ": the parts above 0,
// seconds to a tenth, "0" when all are 0.
QString TicksToText(std::int32_t ticks);
// The ticks of a text in the form TicksToText writes (unit words in any case, missing units
// count 0), rounded half to even. Raises nw::Exception when a number is not an integer or the
// interval does not fit in 32 bits.
std::int32_t TextToTicks(const QString &text);

} // namespace nw
