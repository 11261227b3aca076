#pragma once
// The picture of each kind of directory object (nw::ObjectKindOfClass and the fixed kinds:
// 1 "[Root]" and "[Public]", 4 and 5 bindery groups and users, 7 the bindery, 16 the tree):
// an icon of the Breeze theme where one fits, our own drawing (":/nw/...") where none does.
// Main thread.

#include <QtGui/QIcon>

namespace nw {

QIcon ObjectImage(int Kind);
// The picture's name: a theme icon's, or the resource of one of ours (":/nw/...").
QString ObjectImageName(int Kind);

} // namespace nw
