/*
 * Converts names between single-byte pages 437 and 850 and UTF-16, and upper-cases them byte by
 * byte. Two constant arrays give the characters of the high bytes; from each, a PageTables object
 * derives a sorted reverse index and an upper-case table, which the conversions then only read.
 * Overloads without a page use the current one, which is settled from the environment on first
 * need unless setOemCodePage came earlier.
 */
#include "platform/CodePage.h"

#include <QtCore/QLoggingCategory>
#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcCodePage, "platform.codepage")

constexpr int kDefaultPage = 437;

using HighHalf = std::array<char16_t, 128>;

// Bytes 0x80-0xFF; the lower half of both pages is ASCII.
constexpr HighHalf kHigh437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8
};

// Index i stands for byte 0x80 + i, so the order is the mapping: index 0x35 holds 0x00C1, which is
// byte 0xB5.
constexpr HighHalf kHigh850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0, // F8
};

// Derived once per page from its high half; read-only afterwards, so threads share it freely.
class PageTables
{
public:
    explicit PageTables(const HighHalf &high) : m_high(high)
    {
        for (int i = 0; i < 128; ++i)
            m_reverse[std::size_t(i)] = {high[std::size_t(i)], static_cast<uchar>(0x80 + i)};
        // Sorted by character for the binary search in toOem. This must precede the loop below,
        // which already calls toOem to find capitals.
        std::sort(m_reverse.begin(), m_reverse.end());

        for (int b = 0; b < 256; ++b) {
            uchar upper = static_cast<uchar>(b);
            if (b >= 'a' && b <= 'z') {
                upper = static_cast<uchar>(b - 'a' + 'A');
            } else if (b >= 0x80) {
                const char16_t c = m_high[std::size_t(b - 0x80)];
                // A capital counts only if the page has a byte for it. Byte 0xA0 is 0x00E1 with
                // capital 0x00C1: page 850 holds that at 0xB5, page 437 does not, so there 0xA0
                // stays as it is.
                const char16_t capital = QChar(c).toUpper().unicode();
                if (capital != c) {
                    if (const int mapped = toOem(capital); mapped >= 0)
                        upper = static_cast<uchar>(mapped);
                }
            }
            m_upper[std::size_t(b)] = upper;
        }
    }

    char16_t toUnicode(uchar b) const { return b < 0x80 ? b : m_high[std::size_t(b - 0x80)]; }

    // -1 when the page has no byte for the character.
    int toOem(char16_t c) const
    {
        if (c < 0x80)
            return c;
        // Byte 0 sorts below the stored bytes, which start at 0x80, so the search lands on the
        // entry for c if there is one: 0x00DC finds the pair with 0x9A.
        const auto it =
            std::lower_bound(m_reverse.begin(), m_reverse.end(), std::pair<char16_t, uchar>(c, 0));
        return it != m_reverse.end() && it->first == c ? it->second : -1;
    }

    uchar upper(uchar b) const { return m_upper[b]; }

private:
    const HighHalf &m_high;
    std::array<std::pair<char16_t, uchar>, 128> m_reverse{};
    std::array<uchar, 256> m_upper{};
};

// Never answers 0, which g_page reserves for a page not chosen yet.
int knownOrDefault(int page)
{
    if (isKnownOemCodePage(page))
        return page;
    qCWarning(lcCodePage) << "no table for OEM code page" << page << "- using" << kDefaultPage;
    return kDefaultPage;
}

// The first call builds both pages, and C++ makes other threads wait until they are ready. A new
// page needs a branch here and in isKnownOemCodePage, since whatever is not 850 gets 437.
const PageTables &tablesFor(int page)
{
    static const PageTables tables437(kHigh437);
    static const PageTables tables850(kHigh850);
    return knownOrDefault(page) == 850 ? tables850 : tables437;
}

// 0 until the page is chosen or first asked for.
std::atomic<int> g_page{0};

// Blanks around the number are dropped. Empty or non-numeric text gives 437, and so does a number
// without a table, such as 1252.
int pageFromEnvironment()
{
    const QByteArray text = qgetenv("NODEWARDEN_OEM_CODEPAGE").trimmed();
    if (text.isEmpty())
        return kDefaultPage;
    bool ok = false;
    const int page = text.toInt(&ok);
    if (!ok) {
        qCWarning(lcCodePage) << "NODEWARDEN_OEM_CODEPAGE is not a number:" << text;
        return kDefaultPage;
    }
    return knownOrDefault(page);
}

} // namespace

bool isKnownOemCodePage(int page)
{
    return page == 437 || page == 850;
}

int oemCodePage()
{
    const int page = g_page.load(std::memory_order_acquire);
    if (page != 0)
        return page;
    // The exchange stores only while the page is still 0. The load after it returns whichever
    // value won, so threads racing through the first call do not answer with a page that lost.
    int expected = 0;
    // A concurrent setOemCodePage wins over the environment.
    g_page.compare_exchange_strong(expected, pageFromEnvironment(), std::memory_order_acq_rel);
    return g_page.load(std::memory_order_acquire);
}

// Without the variable, a first call with 850 answers 437 rather than 0, so a caller can hand the
// answer back to restore the page.
int setOemCodePage(int page)
{
    const int previous = g_page.exchange(knownOrDefault(page), std::memory_order_acq_rel);
    // The page nobody had asked for yet is the one the environment would have chosen.
    return previous != 0 ? previous : pageFromEnvironment();
}

QString oemToUnicode(const QByteArray &oem)
{
    return oemToUnicode(oem, oemCodePage());
}

QString oemToUnicode(const QByteArray &oem, int page)
{
    const PageTables &tables = tablesFor(page);
    QString text(oem.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < oem.size(); ++i)
        text[i] = QChar(tables.toUnicode(static_cast<uchar>(oem[i])));
    return text;
}

QByteArray unicodeToOem(const QString &text)
{
    return unicodeToOem(text, oemCodePage());
}

// The result is never longer than the text in units. In page 437, the letter A, a surrogate pair
// and 0x00E9 are four units and give three bytes: 0x41, 0x3F, 0x82.
QByteArray unicodeToOem(const QString &text, int page)
{
    const PageTables &tables = tablesFor(page);
    QByteArray oem;
    oem.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Both pages lie inside the BMP.
            oem += '?';
            ++i;
            continue;
        }
        // A surrogate without its partner also comes here; neither page lists it, so it becomes
        // '?'.
        const int b = tables.toOem(c.unicode());
        oem += b >= 0 ? static_cast<char>(b) : '?';
    }
    return oem;
}

QByteArray oemUpper(const QByteArray &oem)
{
    return oemUpper(oem, oemCodePage());
}

QByteArray oemUpper(const QByteArray &oem, int page)
{
    const PageTables &tables = tablesFor(page);
    QByteArray upper(oem.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < oem.size(); ++i)
        upper[i] = static_cast<char>(tables.upper(static_cast<uchar>(oem[i])));
    return upper;
}

} // namespace platform
