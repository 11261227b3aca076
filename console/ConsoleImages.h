#pragma once
// The console's pictures, asked for by role: icons of the Breeze theme where one fits, our own
// drawings (resource ":/console/...") where none does, and the style's own icon when neither
// can be drawn. Main thread.

#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QStyle>

namespace console {

// A theme icon when the theme can draw it, else the style's.
QIcon ThemeIcon(const char *Name, QStyle::StandardPixmap Fallback);

// The image of an object kind (nw::ObjectKindOfClass and the fixed kinds): containers, users,
// groups, servers, volumes, trees, the bindery.
QIcon ObjectImage(int Kind);
inline constexpr int BinderyKind = 7;
inline constexpr int TreeKind = 16;

// The server page's images by their number among the console's misc images: 7 a group, 8 a
// configuration root, 9 the information root, 10 an "other" group, 11 and 12 a leaf (selected
// and not), 13 a found file, 14 a well-known file, 15 a command file, 35 a network or protocol,
// 36 a LAN board; a null icon for -1 and numbers it does not know.
QIcon MiscImage(int Index);

// The server box's images: 0 a server that is not attached, 1 an attached one.
QIcon ConnImage(bool Attached);

// The suite's mark, drawn at any size.
QPixmap LogoPixmap(int Size);

} // namespace console
