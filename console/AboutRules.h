#pragma once
// What the about box and the tips of the day decide without a display: the program's version
// text, the ring of hints (which hint follows the one shown last) and where each hint's text is
// kept. Any thread.

#include <QtCore/QString>

namespace console {

// The hints of the ring; the page of new features stands apart from it.
inline constexpr int TipCount = 12;
inline constexpr int NewFeaturesTip = 1000;

// The version the build gave the program, as four numbers joined by points ("3.0.0.0").
QString ProgramVersionText();
// Major, minor, release and build as the about box shows them.
QString VersionText(int Major, int Minor, int Release, int Build);

// The hint after Current in the ring: a value outside 0 to TipCount - 1 (none stored: -1, a
// value from an older ring, a damaged store) starts the ring again at 0.
int NextTip(int Current);
// The name of hint Index's text: "TIP_" and Index + 1 ("TIP_1" for 0, "TIP_1001" for the page of
// new features).
QString TipName(int Index);
// Where the program keeps that text among its compiled-in resources.
QString TipResource(int Index);

} // namespace console
