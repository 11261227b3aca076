#pragma once
// The disk manager's "Volume" sheet (`TVolForm`): two grouped buttons on the right choose what
// it shows of the current volume, its information (`TVolInfoForm`: figures, three pies,
// features and name spaces) or its per-user space restrictions (TVolRestrictionsForm). Main
// thread only; the information's figures are read on a thread of their own (a server counts
// a large volume's files for them).

#include "filemgr/VolumeRules.h"
#include "nw/uVol.h"
#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtWidgets/QWidget>
#include <cstdint>
#include <memory>

class QChartView;
class QLabel;
class QListWidget;
class QStackedWidget;
class QToolButton;

namespace nw {
class TNetGradient;
}

namespace filemgr {

class TVolRestrictionsForm;
class TVolInfoReader;

class TVolInfoForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 62020;

    explicit TVolInfoForm(QWidget *Parent = nullptr);
    ~TVolInfoForm() override;

    // Reads the volume ("VOL:") off the main thread and shows it when read; while the form is
    // hidden it is read when shown. Only the figures of the last volume asked for show: a
    // reading overtaken by a newer request is dropped. A volume that cannot be read clears
    // the header and leaves the rest as it was.
    void ShowVolume(nwc::ConnRef ConnRef, const QByteArray &Volume);
    // A volume asked for is still being read.
    bool Reading() const { return FShownTicket != FTicket; }
    // Ends the reader's thread (the page's window closes only once every worker is gone); a
    // later ShowVolume starts a new one.
    void FreeReader();
    // The figures read last.
    const nw::TVolInfo &Info() const { return FInfo; }
    bool HasInfo() const { return FHasInfo; }

    QString Caption() const;
    // The value label after the caption label whose text is Caption in the group Group
    // ("Capacity", "Directory entries", "Files").
    QLabel *Value(const QString &Group, const QString &Caption) const;
    QListWidget &FeatureList() { return *FFeatures; }
    QListWidget &NameSpaceList() { return *FNameSpaces; }
    QChartView &Pie(int Index) const { return *FPies[Index]; }

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void Fill(const TVolFigures &Figures);
    void Read(std::uint64_t Ticket, const QByteArray &Name, bool Ok, const nw::TVolInfo &Info);

    nw::TNetGradient *FHeader;
    QWidget *FCapacity, *FEntries, *FFiles;
    QChartView *FPies[3];
    QListWidget *FFeatures, *FNameSpaces;
    QList<QLabel *> FExtendedOnly;
    nw::TVolInfo FInfo;
    bool FHasInfo = false;
    nwc::ConnRef FPendingRef = 0;
    QByteArray FPendingVolume;
    bool FPending = false;
    std::uint64_t FTicket = 0;      // the last reading asked for
    std::uint64_t FShownTicket = 0; // the last one that came back
    std::unique_ptr<TVolInfoReader> FReader;
};

class TVolForm : public QWidget
{
    Q_OBJECT
public:
    explicit TVolForm(QWidget *Parent = nullptr);
    ~TVolForm() override;

    // Keeps the connection and the volume ("VOL:") and fills the form shown.
    void ShowVolume(nwc::ConnRef ConnRef, const QByteArray &Volume, bool Refresh);
    // Shows the information (false) or the restrictions (true), filling it.
    void ShowView(bool Restrictions);
    bool RestrictionsShown() const;

    TVolInfoForm &InfoForm() { return *FInfoForm; }
    TVolRestrictionsForm &RestrictionsForm() { return *FRestrForm; }
    QToolButton &InfoButton() { return *FInfoBtn; }
    QToolButton &RestrictionsButton() { return *FRestrBtn; }

private:
    QStackedWidget *FViewer;
    TVolInfoForm *FInfoForm;
    TVolRestrictionsForm *FRestrForm;
    QToolButton *FInfoBtn, *FRestrBtn;
    nwc::ConnRef FConnRef = 0;
    QByteArray FVolume;
};

} // namespace filemgr
