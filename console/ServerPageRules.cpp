/*
 * Turns facts and raw figures from the server into what the page shows, without touching a widget
 * or a connection. ServerTreeNodes builds the navigation tree; a node's path then comes back
 * through SectionOfPath and LeafOfPath, and the section or leaf found there decides the counters
 * list, the timed refresh and printing. The node texts are therefore keys as well as labels: a
 * text changed in the tree must change in the tables and comparisons too. The other functions
 * format single values, and none of them keeps state.
 */
#include "console/ServerPageRules.h"

#include "nw/uMasks.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QTime>
#include <cmath>

namespace console {

namespace {

// Free functions have no tr() of their own, so the translation context is named here.
QString Tr(const char *Text)
{
    return QCoreApplication::translate("console::TServerInfoForm", Text);
}

TServerTreeNode Node(const QString &Text, int Image, QList<TServerTreeNode> Children = {})
{
    TServerTreeNode node;
    node.Text = Text;
    node.Image = Image;
    node.Children = std::move(Children);
    return node;
}

QList<TServerTreeNode> Leaves(const QStringList &Texts)
{
    QList<TServerTreeNode> leaves;
    for (const QString &text : Texts)
        leaves.append(Node(text, siLeaf));
    return leaves;
}

// Leaf must equal the tree's text exactly, case and punctuation included, or the leaf gets no
// counters.
const struct
{
    const char *Leaf;
    const char *Category;
} CountersOfLeaf[] = {
    {"Cache", "Cache"},
    {"Garbage Collection", "Garbage"},
    {"File Server Info", "Server"},
    {"IPX & SPX", "IPXSPX"},
    {"LSL - ECB's", "LSL"},
    {"Packet Burst", "PacketBurst"},
    {"NCP Extensions", "NCP"},
};

// The order is the result: KnownKindOfLeaf returns the index plus one, so moving an entry changes
// its kind.
const char *const KnownLeaves[] = {"Known Servers", "Known Networks", "Protocols",
                                   "LAN/WAN Drivers"};

} // namespace

QList<TServerTreeNode> ServerTreeNodes(const TServerTreeFacts &Facts)
{
    // Both are needed: an operator on an older server and a user without rights on 4.02 alike get
    // no Memory, Other... or Parameters group.
    const bool statistics = Facts.Version402 && Facts.Rights;

    TServerTreeNode information = Node(QStringLiteral("Information"), siRootInfo);
    information.Bold = true;
    information.Expanded = true;
    information.Children.append(Node(QStringLiteral("General"), siLeaf));
    if (statistics)
        information.Children.append(
            Node(QStringLiteral("Memory"), siGroup,
                 Leaves({QStringLiteral("Cache"), QStringLiteral("Garbage Collection")})));
    if (Facts.Version402) {
        QStringList network = {QStringLiteral("LAN/WAN Drivers"), QStringLiteral("Protocols"),
                               QStringLiteral("IPX & SPX")};
        // Without rights the Network group has five leaves; these two make it seven.
        if (Facts.Rights)
            network << QStringLiteral("LSL - ECB's") << QStringLiteral("Packet Burst");
        network << QStringLiteral("Known Networks") << QStringLiteral("Known Servers");
        information.Children.append(Node(QStringLiteral("Network"), siGroup, Leaves(network)));
    }
    if (statistics)
        information.Children.append(
            Node(QStringLiteral("Other..."), siGroup,
                 Leaves({QStringLiteral("File Server Info"), QStringLiteral("NCP Extensions")})));

    TServerTreeNode configuration = Node(QStringLiteral("Configuration"), siRootConfig);
    configuration.Bold = true;
    configuration.Expanded = true;
    if (statistics) {
        // "All" comes first and is there even when SetCategories is empty.
        QStringList categories = {QStringLiteral("All")};
        categories.append(Facts.SetCategories);
        configuration.Children.append(
            Node(QStringLiteral("Parameters"), siGroup, Leaves(categories)));
    }
    // Files and System Logs depend on neither version nor rights. They only carry the flag; no
    // child is made for them here.
    TServerTreeNode files = Node(QStringLiteral("Files"), siGroup);
    files.FilledOnDemand = true;
    configuration.Children.append(files);
    if (Facts.Agent)
        configuration.Children.append(Node(QStringLiteral("Search Path"), siLeaf));

    TServerTreeNode logs = Node(QStringLiteral("System Logs"), siRootConfig);
    logs.Bold = true;
    logs.FilledOnDemand = true;

    return {information, configuration, logs};
}

QString SectionGeneral()
{
    return QStringLiteral("General");
}
QString SectionStatistics()
{
    return QStringLiteral("Statistics");
}
QString SectionParameters()
{
    return QStringLiteral("Parameters");
}
QString SectionFiles()
{
    return QStringLiteral("Files");
}
QString SectionSearchPath()
{
    return QStringLiteral("Search Path");
}
QString SectionLogs()
{
    return QStringLiteral("System Logs");
}

QString SectionOfPath(const QString &Path)
{
    // "Information\Network\Protocols" takes its second name, "Network", and ends as "Statistics";
    // "Configuration\Files\Other...\CFG" gives "Files", because the deeper "Other..." is not
    // looked at. A root alone, such as "Information", is returned as it is.
    const QStringList names = Path.split(PathSeparator);
    if (Path.isEmpty() || names.isEmpty())
        return {};
    QString section = names.first();
    if ((section == QLatin1String("Information") || section == QLatin1String("Configuration")) &&
        names.size() > 1)
        section = names.at(1);
    if (section == QLatin1String("Network") || section == QLatin1String("Memory") ||
        section == QLatin1String("Other..."))
        return SectionStatistics();
    return section;
}

QString LeafOfPath(const QString &Path)
{
    // "SYS:SYSTEM\A.NCF" gives "A.NCF". With neither separator both searches return -1, so the cut
    // is at 0 and the whole path is the leaf.
    const qsizetype cut = std::max(Path.lastIndexOf(PathSeparator), Path.lastIndexOf(u':'));
    return Path.mid(cut + 1);
}

int KnownKindOfLeaf(const QString &Leaf)
{
    for (int i = 0; i < int(std::size(KnownLeaves)); ++i)
        if (Leaf == QLatin1String(KnownLeaves[i]))
            return i + 1;
    return 0;
}

QString CountersCategoryOfLeaf(const QString &Leaf)
{
    for (const auto &entry : CountersOfLeaf)
        if (Leaf == QLatin1String(entry.Leaf))
            return QString::fromLatin1(entry.Category);
    return {};
}

bool SectionRefreshedOnTimer(const QString &Section)
{
    return Section == SectionGeneral() || Section == SectionStatistics();
}

bool SectionPrints(const QString &Section)
{
    return Section == SectionFiles() || Section == SectionLogs() ||
           Section == SectionStatistics() || Section == SectionParameters();
}

QStringList PathNames(const QString &Path)
{
    // A colon does not split: "sys:public\\dos\" gives "SYS:PUBLIC" and "DOS".
    return Path.toUpper().split(PathSeparator, Qt::SkipEmptyParts);
}

QString GroupedNumber(qint64 Value)
{
    return QLocale().toString(Value);
}

QString VersionText(int Major, int Minor, std::optional<int> Revision)
{
    // The minor number is padded to two digits, so 4 and 2 give "4.02" and cannot be taken for
    // 4.20.
    const QString version = QStringLiteral("%1.%2").arg(Major).arg(Minor, 2, 10, QLatin1Char('0'));
    return Revision ? Tr("%1 rev %2").arg(version).arg(*Revision) : version;
}

QString SerialNumberText(std::uint32_t Serial)
{
    // The four bytes are reversed: 0x01020304 becomes 0x04030201 and shows as "04030201", the
    // leading zero kept by the padding to eight digits.
    const std::uint32_t swapped = ((Serial & 0xFFu) << 24) | ((Serial & 0xFF00u) << 8) |
                                  ((Serial >> 8) & 0xFF00u) | (Serial >> 24);
    return QStringLiteral("%1").arg(swapped, 8, 16, QLatin1Char('0')).toUpper();
}

void FillCacheTexts(const nwc::CacheInfo &Info, TServerInfoTexts &Texts)
{
    Texts.UpTime = nw::TicksToText(std::int32_t(Info.currentServerTime));
    // A buffer counts as 4096 bytes. The count is widened before the multiplication, since
    // 1,048,576 buffers already make 4,294,967,296 bytes, one more than 32 bits hold.
    Texts.TotalMemory = GroupedNumber(qint64(Info.originalNumOfCacheBuffers) * 4096);
    Texts.CacheBuffers = GroupedNumber(Info.currentNumOfCacheBuffers);
    // The share of the memory the cache gave up; a server that reports no buffers has none.
    const int used = Info.originalNumOfCacheBuffers == 0
                         ? 0
                         : 100 - int(std::lround(double(Info.currentNumOfCacheBuffers) /
                                                 Info.originalNumOfCacheBuffers * 100.0));
    // With 1000 buffers originally and 750 now, 75 percent is left and the text is "25%".
    Texts.UsedMemory = GroupedNumber(used) + QLatin1Char('%');
    Texts.DirtyBuffers = GroupedNumber(Info.numDirtyBlocks);
    // No checks yet means 0%, which also avoids a division by zero. Otherwise the share is rounded
    // to the nearest whole number: 2 hits in 3 checks show as "67%".
    const int hits =
        Info.numCacheChecks == 0
            ? 0
            : int(std::lround(double(Info.numCacheHits) * 100.0 / Info.numCacheChecks));
    Texts.CacheHits = GroupedNumber(hits) + QLatin1Char('%');
}

QString DirCacheBuffersText(std::uint32_t Buffers)
{
    return GroupedNumber(Buffers);
}

QString LoginStatusText(bool Enabled)
{
    return Enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
}

QString ServerTimeText(const nwc::ServerDateTime &Time)
{
    // An impossible date makes the QDateTime invalid, and QLocale then returns an empty text.
    const QDateTime when(QDate(1900 + Time.year, Time.month, Time.day),
                         QTime(Time.hour, Time.minute, Time.second));
    return QLocale().toString(when, QLocale::ShortFormat);
}

} // namespace console
