#pragma once
// The preview window every report opens in: the report's pages one at a time, page by page,
// zoomed in and out (per cent of the real size, 2 to 2000, or fitted to the page or its width),
// printed through the printing protocol (the window closes once printed, stays after a
// cancelled setup), saved as PDF, text or CSV, and the page setup. Its position and the zoom
// last used are kept in "Dialogs\PreviewDlg": the first preview ever shown fits the page, later
// ones open at the zoom last used. The window is not modal and frees itself when closed.
// Main thread.

#include "nw/Report.h"
#include "nw/widgets/ReportPrinter.h"

#include <QtWidgets/QMainWindow>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QScrollArea;
class QToolButton;

namespace platform {
class FormStateKeeper;
}

namespace nw {

class TReportLayout;
class TReportPageView;

class TfrmNetScapePreview : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmNetScapePreview(TReport Report, QWidget *Parent = nullptr);
    ~TfrmNetScapePreview() override;

    // Makes the preview of Report and shows it without waiting.
    static TfrmNetScapePreview *ShowPreview(TReport Report, QWidget *Parent = nullptr);
    // The window most recently made, while it is open.
    static TfrmNetScapePreview *Current();

    const TReport &Report() const { return FReport; }
    int Page() const { return FPage; } // from 1
    int PageCount() const;
    int Zoom() const { return FZoom; }
    QString PageStatus() const;
    QString ZoomStatus() const;

    // The file the save command writes and its format; programs ask by a file dialog, tests
    // answer themselves. An empty name cancels.
    using TFileAsker = std::function<QString(QWidget *Parent, TReportFileFormat &Format)>;
    void SetFileAsker(TFileAsker Asker) { FAskFile = std::move(Asker); }

    QAction *btnPrint;
    QAction *btnSave;
    QAction *btnPageSetup;
    QAction *btnPrevPage;
    QAction *btnNextPage;
    QAction *AZoomIn;
    QAction *AZoomOut;
    QAction *AZoom100;
    QAction *AZoomToFit;
    QAction *AZoomToWidth;
    QAction *btnClose;

    void SetZoom(int Zoom);
    void GoToPage(int Page);
    void ZoomToFit();
    void ZoomToWidth();
    void PrintClick();
    void SaveClick();
    void PageSetupClick();

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void Relayout();
    void UpdateStatus();
    int FitZoom(bool WidthOnly) const;

    TReport FReport;
    std::unique_ptr<TReportLayout> FLayout;
    TReportPageView *FView;
    QScrollArea *FScroll;
    QLabel *FPagePanel;
    QLabel *FZoomPanel;
    platform::FormStateKeeper *FState;
    TFileAsker FAskFile;
    int FPage = 1;
    int FZoom = 100;
    bool FZoomPending = true;
    int FRestoredZoom = FitPageZoom;
};

} // namespace nw
