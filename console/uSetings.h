#pragma once
// The options dialog: a category tree on the left, the chosen category's page on the right
// under a gradient caption. The controls show the options of the registry store's section
// "Options" each time the dialog is shown; OK writes them back, Cancel, Escape and the title
// bar's close button put the stored values back into the controls. Main thread.

#include "console/Options.h"

#include <QtWidgets/QDialog>
#include <functional>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace nw {
class TNetGradient;
}

namespace console {

class TColorButton;
class TFileNameEdit;

class TSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    // The help context of the dialog in the console's help file.
    static constexpr int HelpContext = 1000;

    // Starts with the stored options in the controls.
    explicit TSettingsDlg(QWidget *parent = nullptr);
    ~TSettingsDlg() override;

    // What the controls hold now.
    TOptions Options() const;
    void SetOptions(const TOptions &Options);
    // Puts the stored options into the controls.
    void RestoreOptions();

    // Called with the utilization timer's new period in milliseconds whenever the chart time or
    // a threshold changes, edits and restores alike; the main window installs it once it exists.
    void SetUtilizationPeriodHandler(std::function<void(int Milliseconds)> Handler);

    void accept() override;
    // Cancel, Escape and the title bar's close button all end here.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct TSheet
    {
        QWidget *Page;
        QString Caption;
        int Tag;
    };

    void BuildPages();
    void BuildTree();
    void AddSheet(QWidget *Page, const QString &Caption, int Tag);
    QWidget *GeneralSheet();
    QWidget *ActiveOpenedSheet();
    QWidget *UtilizationSheet();
    QWidget *NDSBrowserSheet();
    QWidget *FileManagerSheet();
    QWidget *HighlightingSheet();
    QWidget *RemoteSheet();
    QWidget *ConsoleSheet();
    QWidget *ScanningSheet();
    QWidget *FileOperationsSheet();
    QCheckBox *Check(const char *Name, const QString &Caption);
    TColorButton *ColorBox(const char *Name, const QString &Hint);
    QSpinBox *Spin(const char *Name, int Min, int Max);

    void ParamTreeChange(QTreeWidgetItem *Node);
    void UpdateDependents();
    void ChartTimeChange();
    void ShowHelp();

    std::function<void(int)> FUtilizationPeriod;
    QList<TSheet> FSheets;

    nw::TNetGradient *header;
    QLabel *ParamTreeLabel;
    QTreeWidget *ParamTree;
    QStackedWidget *SetupPages;
    QDialogButtonBox *Buttons;
    QPushButton *OKBtn;
    QPushButton *CancelButton;
    QPushButton *HelpBtn;

    // The controls the dialog's behaviour refers to once the pages stand: those whose state
    // enables others, and those it enables. The rest it reaches through the option table.
    // Utilization Charts
    QSpinBox *UpdateChartTime;
    QCheckBox *HighlightUtilization;
    QLabel *lHigh1;
    QSpinBox *speHigh1;
    QLabel *lPercent1;
    TColorButton *clHigh1;
    QLabel *lHigh2;
    QSpinBox *speHigh2;
    QLabel *lPercent2;
    TColorButton *clHigh2;
    QLabel *lOther;
    TColorButton *clOther;
    // File Manager
    QCheckBox *CB_UseExternalEditor;
    TFileNameEdit *ExternalEditor;
    QCheckBox *CB_UseExternalViewer;
    TFileNameEdit *ExternalViewer;
    // Highlighting
    QCheckBox *MarkHidden;
    TColorButton *clrHidden;
    QCheckBox *HighlightReadOnly;
    TColorButton *clrReadOnly;
    QCheckBox *HighlightCompressed;
    TColorButton *clrCompressed;
    QCheckBox *HighlightMigrated;
    TColorButton *clrMigrated;
};

} // namespace console
