/*
 * Converts class ids between their text and the sixteen bytes of a TGuid, whose first three groups
 * are stored little-endian. Both directions apply the same reordering, so one undoes the other.
 */
#include "plugins/toolpage/ToolGuid.h"

#include <algorithm>
#include <utility>

namespace toolpage {

namespace {

// Knows upper case only, so the caller upper-cases first; -1 marks a character to skip.
int HexValue(QChar Digit)
{
    const char16_t c = Digit.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

std::optional<TGuid> TagToGuid(const QString &Text)
{
    TGuid guid{};
    int digits = 0;
    for (const QChar ch : Text.toUpper()) {
        const int value = HexValue(ch);
        if (value < 0)
            continue;
        std::uint8_t &byte = guid[std::size_t(digits / 2)];
        // The high digit sets the byte and the low one is added to it: "A5" gives A0, then A5.
        byte = std::uint8_t(digits % 2 == 0 ? value << 4 : byte | value);
        if (++digits == 32)
            break;
    }
    // A shorter text would leave the last bytes to chance; it names no class.
    if (digits < 32)
        return std::nullopt;
    // The first three groups are numbers, kept little-endian in memory.
    std::reverse(guid.begin(), guid.begin() + 4);
    std::swap(guid[4], guid[5]);
    std::swap(guid[6], guid[7]);
    return guid;
}

QString GuidToText(const TGuid &Guid)
{
    // Maps text order to memory order: 0BB3869A lies as 9A 86 B3 0B, so byte 3 is printed first.
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    QString text = QStringLiteral("{");
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += QLatin1Char('-');
        text += QStringLiteral("%1").arg(Guid[std::size_t(order[i])], 2, 16, QLatin1Char('0'));
    }
    text += QLatin1Char('}');
    return text.toUpper();
}

} // namespace toolpage
