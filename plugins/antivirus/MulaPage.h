#pragma once
// The antivirus blocker's tool page: the agent's protection state (disabled, reporting,
// protecting), its log SYS:ETC\MULA.LOG followed while it grows, printing of the log, and the
// parameter dialog, over the requests of the agent "ORVEK:MULA" (nwclient/MulaFile.h).
// Main thread only.

#include "plugins/toolpage/ToolPageFrame.h"

#include <QtCore/QStringList>
#include <cstdint>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPrinter;
class QStatusBar;

namespace mula {

// The most of a log the viewer holds at once: a longer log is shown a page at a time, from its
// last page, in whole lines; the size panel gives the whole file's size.
constexpr qint64 ViewerPageBytes = 1 << 20;
// A printed line holds at most this many characters (a 1024-byte buffer with its terminator).
constexpr int PrintLineChars = 1023;

// The lines a print gives of the viewer's Lines. Without a selection every line. With one
// (0-based lines and columns, the end column just after the last selected character) the
// selected lines, the characters before the first selected one blanked and the last line cut
// after its last selected character.
QStringList PrintLines(const QStringList &Lines, bool Selection = false, int StartLine = 0,
                       int StartColumn = 0, int EndLine = 0, int EndColumn = 0);

class TMulaPage : public toolpage::TToolPage
{
    Q_OBJECT
public:
    explicit TMulaPage(QWidget *Parent);
    ~TMulaPage() override;

    // The agent requests: -1 / 0 when the agent cannot be asked.
    int GetProtectionState();
    void SetProtectionState(int State);
    std::uint32_t GetLogStamp();
    void RequestParamsReload();

    void UpdateStateControls();
    void OpenLog(const QString &FileName);
    void CloseLog();
    QString LogFileName();

    // The commands.
    void LoadClick();
    void UnloadClick();
    void ParamsClick();
    void ClearLogClick();
    void FindClick();
    void FindNext();
    // The log's pages: 0 is the last, PageCount() - 1 the first.
    int PageCount() const;
    void ShowPage(int Page);
    int Page() const { return FPage; }
    // Prints the log on Printer: all of it, or the viewer's selection.
    void PrintLog(QPrinter &Printer, bool Selection);

    QComboBox *StateCombo = nullptr;
    QCheckBox *CB_Refresh = nullptr;
    QPlainTextEdit *Viewer = nullptr;
    QLabel *Panels[4] = {};
    QAction *ALoad = nullptr;
    QAction *AUnload = nullptr;
    QAction *AParams = nullptr;
    QAction *AClearLog = nullptr;
    QAction *AFind = nullptr;
    QAction *AFindNext = nullptr;
    QAction *AAbout = nullptr;
    QAction *AEarlierPage = nullptr;
    QAction *ALaterPage = nullptr;
    std::uint32_t LogStamp() const { return FLogStamp; }

protected:
    void TimedRefresh() override;
    void LoadPageData() override;
    void UpdateAgentActions() override;
    std::uint8_t PrintAvailable() override { return 1; }
    void PrintPage() override;

private:
    bool AgentRequest(const QByteArray &Request, std::uint16_t ReplySize, QByteArray &Reply);

    std::uint32_t FLogStamp = 0;
    QString FLogFile;
    QString FSearch;
    QByteArray FLog; // the whole log as read
    int FPage = 0;
    QLabel *FStateLabel = nullptr;
};

} // namespace mula
