#pragma once
// Class ids as text and as bytes. Any thread may call these.

#include "plugins/toolpage/ToolPageIntf.h"

#include <QtCore/QString>
#include <optional>

namespace toolpage {

// The class id of a text such as "{0BB3869A-32A8-11D2-8338-00A024D5AE34}": upper-cased, every
// character that is no hexadecimal digit skipped, the first 32 digits taken in pairs (high half
// first) as 16 bytes in text order, then bytes 0 to 3 reversed and bytes 4/5 and 6/7 swapped.
// Nothing for a text of fewer than 32 digits, which names no class.
std::optional<TGuid> TagToGuid(const QString &Text);
// The usual text of a class id, "{0BB3869A-32A8-11D2-8338-00A024D5AE34}".
QString GuidToText(const TGuid &Guid);

} // namespace toolpage
