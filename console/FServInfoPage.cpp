/*
 * Holds three sub-pages of the server page: a placeholder text, a table of server facts and a
 * statistics view. The facts page gathers what the server answers into a set of optional texts and
 * then copies those present into labels found by caption. The statistics page derives its counter
 * category from the last part of the selected node's path, and its viewer supplies the lines for
 * the printed report. Both open a connection handle for the length of one read and leave their
 * display alone when none can be opened.
 */
#include "console/FServInfoPage.h"

#include "console/SetReport.h"
#include "console/StatViewer.h"
#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uServ.h"
#include "nw/widgets/ReportPreview.h"
#include "platform/MessageBox.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>

namespace console {

// Stands in for a sub-page the console does not have; What is the name put into the message.
TMissingSubPage::TMissingSubPage(const QString &What, QWidget *Parent)
    : TServerSubPage(Parent), FWhat(What)
{
    setObjectName(QStringLiteral("MissingSubPage"));
    FText = new QLabel(this);
    FText->setObjectName(QStringLiteral("MissingText"));
    FText->setAlignment(Qt::AlignCenter);
    FText->setWordWrap(true);
    FText->setText(tr("%1 is not available in this version of the console.").arg(FWhat));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FText);
}

// The text is fixed at construction, so neither a new node nor a timed refresh changes anything.
void TMissingSubPage::ShowNode(const TServerSubPageNode &, bool) {}

// These strings are display texts and also the keys of FValues and FCaptions. ShowTexts spells
// them again, so a caption changed here has to change there too, or its lookup yields a null
// label.
QStringList TSrvInfoForm::Captions()
{
    return {QStringLiteral("Name:"),
            QStringLiteral("Version:"),
            QStringLiteral("Serial Number:"),
            QStringLiteral("Up Time:"),
            QStringLiteral("Server Time:"),
            QStringLiteral("Total memory:"),
            QStringLiteral("Login Status:"),
            QStringLiteral("TTS Level:"),
            QStringLiteral("SFT Level:"),
            QStringLiteral("Processor:"),
            QStringLiteral("Number of processors:"),
            QStringLiteral("Cache buffers:"),
            QStringLiteral("Dirty cache buffers:"),
            QStringLiteral("Directory cache buffers:"),
            QStringLiteral("Long term cache hits:"),
            QStringLiteral("Used memory:")};
}

TSrvInfoForm::TSrvInfoForm(QWidget *Parent) : TServerSubPage(Parent)
{
    setObjectName(QStringLiteral("SrvInfoForm"));
    FScroll = new QScrollArea(this);
    FScroll->setObjectName(QStringLiteral("ScrollBox1"));
    FScroll->setWidgetResizable(true);
    FScroll->setFrameShape(QFrame::NoFrame);
    auto *box = new QWidget(FScroll);
    auto *form = new QFormLayout(box);
    form->setLabelAlignment(Qt::AlignLeft);
    form->setHorizontalSpacing(16);
    for (const QString &caption : Captions()) {
        // Only the visible label is translated; the maps and object names keep the untranslated
        // caption, so lookups work in any language.
        auto *name = new QLabel(tr(caption.toLatin1().constData()), box);
        auto *value = new QLabel(QStringLiteral("?"), box);
        value->setObjectName(QStringLiteral("Value ") + caption);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        name->setBuddy(value);
        form->addRow(name, value);
        FValues.insert(caption, value);
        FCaptions.insert(caption, name);
    }
    FScroll->setWidget(box);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FScroll);
}

void TSrvInfoForm::ShowNode(const TServerSubPageNode &Node, bool)
{
    ShowInfo(Node.Ref);
}

// Asks the server for each group of facts on its own. A call that returns 0 fills its texts; one
// that fails leaves them without a value, so one refused request does not cost the others.
void TSrvInfoForm::ShowInfo(nwc::ConnRef Ref)
{
    // One handle serves all the requests below and is held until the method ends.
    nw::ConnHandleScope handle(Ref);
    if (!handle.IsOpen())
        return;
    nwc::Client &client = nw::NWClient();
    TServerInfoTexts texts;
    nwc::ServerInformation info;
    if (client.serverConnections().getServerInformation(handle.Handle(), info) == 0) {
        texts.Name = nw::OemToAnsiStr(info.serverName);
        texts.Version = VersionText(info.majorVersion, info.minorVersion, info.revision);
        texts.TtsLevel = QString::number(info.ttsLevel);
        texts.SftLevel = QString::number(info.sftLevel);
    }
    std::uint32_t serial = 0;
    if (client.serverConnections().getNetworkSerialNumber(handle.Handle(), serial) == 0)
        texts.SerialNumber = SerialNumberText(serial);
    bool loginEnabled = false;
    if (nw::GetServerLoginStatus(handle.Handle(), loginEnabled) == 0)
        texts.LoginStatus = LoginStatusText(loginEnabled);
    nwc::CpuInfo cpu;
    if (client.serverStatistics().getCpuInfo(handle.Handle(), 0, cpu) == 0) {
        texts.Processor = nw::OemToAnsiStr(cpu.cpuName);
        texts.Processors = QString::number(cpu.numberOfProcessors);
    }
    nwc::CacheInfo cache;
    if (client.serverStatistics().getCacheInfo(handle.Handle(), cache) == 0)
        FillCacheTexts(cache, texts);
    nwc::DirCacheInfo dirCache;
    if (client.serverStatistics().getDirCacheInfo(handle.Handle(), dirCache) == 0)
        texts.DirCacheBuffers = DirCacheBuffersText(dirCache.numberOfDirCacheBuffers);
    nwc::ServerDateTime time;
    if (client.serverManagement().getServerDateTime(handle.Handle(), time) == 0)
        texts.ServerTime = ServerTimeText(time);
    ShowTexts(texts);
}

// Writes the texts that have a value. A label whose text is missing keeps what it showed, which is
// the question mark until a first successful read.
void TSrvInfoForm::ShowTexts(const TServerInfoTexts &Texts)
{
    const struct
    {
        const char *Caption;
        // A reference into Texts, not a copy: the table is valid only during this call.
        const std::optional<QString> &Text;
    } fields[] = {
        {"Name:", Texts.Name},
        {"Version:", Texts.Version},
        {"Serial Number:", Texts.SerialNumber},
        {"Up Time:", Texts.UpTime},
        {"Server Time:", Texts.ServerTime},
        {"Total memory:", Texts.TotalMemory},
        {"Login Status:", Texts.LoginStatus},
        {"TTS Level:", Texts.TtsLevel},
        {"SFT Level:", Texts.SftLevel},
        {"Processor:", Texts.Processor},
        {"Number of processors:", Texts.Processors},
        {"Cache buffers:", Texts.CacheBuffers},
        {"Dirty cache buffers:", Texts.DirtyBuffers},
        {"Directory cache buffers:", Texts.DirCacheBuffers},
        {"Long term cache hits:", Texts.CacheHits},
        {"Used memory:", Texts.UsedMemory},
    };
    for (const auto &field : fields)
        if (field.Text)
            FValues.value(QString::fromLatin1(field.Caption))->setText(*field.Text);
    // The up time and the memory go with the cache figures they are read from: hidden while
    // those cannot be read, rather than showing figures of an earlier read as current.
    const bool cache = Texts.UpTime.has_value();
    FValues.value(QStringLiteral("Up Time:"))->setVisible(cache);
    FValues.value(QStringLiteral("Total memory:"))->setVisible(cache);
}

// The page stores a function, not a connection, and calls it at each read, so it follows the
// server that is current at that moment.
TStatForm::TStatForm(std::function<nwc::ConnRef()> CurrentRef, QWidget *Parent)
    : TServerSubPage(Parent), FCurrentRef(std::move(CurrentRef))
{
    setObjectName(QStringLiteral("StatForm"));
    FViewer = new TStatViewer(this);
    FViewer->setObjectName(QStringLiteral("StatViewer1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FViewer);
}

void TStatForm::ShowNode(const TServerSubPageNode &Node, bool Timed)
{
    // A timed refresh of the leaf already shown only reads new figures. A newly selected node, or
    // a refresh by hand, sets the viewer's statistics type again first.
    if (Timed && Node.Leaf == FName)
        RefreshStats();
    else
        ShowStatistics(Node.Path);
}

void TStatForm::ShowStatistics(const QString &Path)
{
    // Keeps the part after the last separator. Without a separator lastIndexOf gives -1, so mid
    // starts at 0 and the whole path is the name.
    FName = Path.mid(Path.lastIndexOf(PathSeparator) + 1);
    // A leaf with no counter category leaves the viewer as it is, but FName has already changed,
    // so CanPrint then answers false.
    const QString category = CountersCategoryOfLeaf(FName);
    if (category.isEmpty())
        return;
    FViewer->SetStatType(category, 0);
    RefreshStats();
}

void TStatForm::RefreshStats()
{
    // Without a function the reference is 0. If no handle opens, the viewer keeps its last
    // figures.
    nw::ConnHandleScope handle(FCurrentRef ? FCurrentRef() : 0);
    if (handle.IsOpen())
        FViewer->Refresh(handle.Handle());
}

QString TStatForm::ReportTitle() const
{
    const QString server =
        nw::OemToAnsiStr(nw::GetServerName(FCurrentRef ? FCurrentRef() : nwc::ConnRef(0)));
    return tr("%1 statistics of %2").arg(FName, server);
}

QStringList TStatForm::ReportLines() const
{
    return FViewer->GetLines();
}

nw::TReport TStatForm::Report() const
{
    return MakeStatisticsReport(ReportTitle(), ReportLines());
}

bool TStatForm::CanPrint()
{
    return !CountersCategoryOfLeaf(FName).isEmpty();
}

void TStatForm::Print()
{
    // Checked here as well, so a direct call for a leaf without statistics does nothing.
    if (!CanPrint())
        return;
    nw::TReport report = Report();
    if (report.IsEmpty()) {
        platform::showMessage(platform::MessageKind::Information,
                              tr("The server gave no statistics to print."));
        return;
    }
    // The preview is a window of its own beside the main window, which stays live meanwhile.
    nw::TfrmNetScapePreview *preview =
        nw::TfrmNetScapePreview::ShowPreview(std::move(report), window());
    preview->raise();
    preview->activateWindow();
}

} // namespace console
