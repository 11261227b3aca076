#pragma once
// The percent-p variable of registry values: a value's text names its folder as "%p", which
// the value's path specifier fills in when the value is written. Any thread may call this.

#include <QtCore/QString>

namespace setup {

// text with "%p" and "%P" replaced by path and "%%" by '%'. A '%' before any other character
// gives that character alone; a '%' at the end is dropped; everything else is copied.
QString ExpandPathVariable(const QString &text, const QString &path);

} // namespace setup
