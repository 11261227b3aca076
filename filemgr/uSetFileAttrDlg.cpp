/*
 * Lets the user choose what a property run is to change and packs the choice into a
 * TSetFileAttrCtrl; no file is changed here. Execute sets the controls through Prepare, runs the
 * dialog modally and, once it is accepted, gathers the attribute boxes, the ticked pickers and the
 * ids. OkClicked accepts only after ResolveNames has turned the name boxes into FIds, which
 * Execute then reads. The mask history, the last mask and the Advanced button's state are read by
 * the constructor and written by done.
 */
#include "filemgr/uSetFileAttrDlg.h"

#include "filemgr/DialogSupport.h"
#include "filemgr/FileAttrBoxes.h"
#include "filemgr/uOwnerDlg.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/widgets/ComboBox98.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QToolButton>

namespace filemgr {

namespace {

const QString SetFileAttrDlgSection = QStringLiteral("Dialogs\\SetFileAttrDlg");

bool IsTimePicker(int Which)
{
    return Which == TSetFileAttrDlg::pkCreatedTime || Which == TSetFileAttrDlg::pkModifiedTime ||
           Which == TSetFileAttrDlg::pkArchivedTime;
}

} // namespace

TSetFileAttrDlg::TSetFileAttrDlg(nwc::ConnRef ConnRef, QWidget *Parent)
    : QDialog(Parent), FConnRef(ConnRef), FSource(new QLineEdit(this)),
      FMaskLabel(new QLabel(tr("&File mask:"), this)), FFileMask(new nw::TOrvekComboBox(this)),
      FIncludeSubdirs(new QCheckBox(tr("&Include subdirectories"), this)),
      FAttrBoxes(new TFileAttrBoxes(false, true, this)),
      FAdvancedBtn(new QPushButton(tr("&Advanced"), this)), FAdvanced(new QWidget(this)),
      FOkBtn(new QPushButton(tr("OK"), this)), FCancelBtn(new QPushButton(tr("Cancel"), this))
{
    setObjectName(QStringLiteral("SetFileAttrDlg"));
    setWindowTitle(tr("Set file properties"));
    HelpOnF1(this, HelpContext);
    // The two lookups are held as callables: PickOwner lets the user choose an object, LookupName
    // finds the id of a typed name on FConnRef. LookupName captures this, so a copy of it must not
    // outlive the dialog.
    PickOwner = [](nwc::ConnRef Ref, const QString &Caption, QByteArray &Name, std::int32_t &ID,
                   const QByteArray &CurrentName, QWidget *Owner) {
        return TGetOwnerDlg::Select(Ref, Caption, Name, ID, CurrentName, Owner);
    };
    LookupName = [this](const QString &Name) {
        return nw::GetObjectIDByRef(FConnRef, nw::AnsiToOemStr(Name));
    };

    FSource->setObjectName(QStringLiteral("EdSource"));
    MakeShowOnly(FSource);
    FFileMask->setObjectName(QStringLiteral("EdFileMask"));
    FFileMask->SetHistoryLen(HistoryLen);
    FFileMask->setEditable(true);
    FFileMask->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FMaskLabel->setBuddy(FFileMask);
    FIncludeSubdirs->setObjectName(QStringLiteral("CB_IncludeSubdirs"));
    // Starts ticked in each new dialog, since done does not save it.
    FIncludeSubdirs->setChecked(true);
    FAdvancedBtn->setObjectName(QStringLiteral("sbt_Advanced"));
    FAdvancedBtn->setCheckable(true);
    FAdvancedBtn->setToolTip(tr("Show advanced options"));
    FAdvanced->setObjectName(QStringLiteral("AdvancedPanel"));
    FOkBtn->setObjectName(QStringLiteral("OkBtn"));
    FOkBtn->setDefault(true);
    FCancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(FAdvancedBtn, &QPushButton::toggled, this, [this](bool On) { SetAdvancedShown(On); });
    connect(FOkBtn, &QPushButton::clicked, this, &TSetFileAttrDlg::OkClicked);
    connect(FCancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // The advanced panel: a row per date with its date, its time and who, then the last access.
    auto *advanced = new QGridLayout(FAdvanced);
    advanced->setContentsMargins(0, 0, 0, 0);
    const QDateTime now = QDateTime::currentDateTime();
    const char *const rows[] = {QT_TR_NOOP("Created"), QT_TR_NOOP("Modified"),
                                QT_TR_NOOP("Archived"), QT_TR_NOOP("Last access")};
    const char *const nameBoxes[] = {"cName", "mName", "AName"};
    for (int i = 0; i < PickerCount; ++i) {
        // Two pickers share a row, so a date and its time must stay neighbours in the picker
        // order: indexes 2 and 3 both give row 1. Any other order would put them beside the wrong
        // label.
        const int row = i / 2;
        QDateTimeEdit *picker = IsTimePicker(i) ? static_cast<QDateTimeEdit *>(new QTimeEdit(this))
                                                : new QDateEdit(this);
        picker->setObjectName(QStringLiteral("Picker%1").arg(i));
        // The years a DOS date can hold: seven bits counted from 1980, so 1980 + 127 = 2107 is the
        // last.
        picker->setDateTimeRange(QDateTime(QDate(1980, 1, 1), QTime(0, 0)),
                                 QDateTime(QDate(2107, 12, 31), QTime(23, 59, 59)));
        picker->setDateTime(now);
        if (!IsTimePicker(i))
            picker->setCalendarPopup(true);
        // Room for the longest date or time the locale writes, and the buttons.
        picker->setMinimumWidth(picker->fontMetrics().horizontalAdvance(
                                    picker->displayFormat().isEmpty()
                                        ? QStringLiteral("00 Dec 0000")
                                        : QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58))
                                              .toString(picker->displayFormat())) +
                                2 * picker->fontMetrics().height() + 8);
        // A picker is usable only while its tick is on; Execute goes by the tick, so an unticked
        // moment is left out of the change.
        picker->setEnabled(false);
        auto *tick = new QCheckBox(this);
        tick->setObjectName(QStringLiteral("Tick%1").arg(i));
        tick->setToolTip(IsTimePicker(i) ? tr("Change the time") : tr("Change the date"));
        connect(tick, &QCheckBox::toggled, picker, &QWidget::setEnabled);
        FTicks[i] = tick;
        FPickers[i] = picker;
        auto *cell = new QHBoxLayout;
        cell->setSpacing(2);
        cell->addWidget(tick);
        cell->addWidget(picker, 1);
        advanced->addLayout(cell, row, IsTimePicker(i) ? 2 : 1);
    }
    for (int row = 0; row < 4; ++row)
        advanced->addWidget(new QLabel(tr(rows[row]), FAdvanced), row, 0);
    for (int i = 0; i < OwnerBoxCount; ++i) {
        auto *name = new QLineEdit(this);
        name->setObjectName(QString::fromLatin1(nameBoxes[i]));
        name->setMinimumWidth(180);
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(nameBoxes[i]) + QStringLiteral("Btn"));
        button->setText(QStringLiteral("..."));
        button->setToolTip(tr("Select identifier"));
        // Any edit makes the box's text the name to set, looked up when confirmed.
        connect(name, &QLineEdit::textEdited, this, [this, i] { FTags[i] = -1; });
        connect(button, &QToolButton::clicked, this, [this, i] { PickName(TOwnerBox(i)); });
        FNames[i] = name;
        FNameButtons[i] = button;
        advanced->addWidget(new QLabel(tr("by"), FAdvanced), i, 3);
        auto *cell = new QHBoxLayout;
        cell->setSpacing(2);
        cell->addWidget(name, 1);
        cell->addWidget(button);
        advanced->addLayout(cell, i, 4);
    }
    advanced->setColumnStretch(4, 1);
    FAdvanced->setVisible(false);

    auto *top = new QGridLayout;
    top->addWidget(new QLabel(tr("Source:"), this), 0, 0);
    top->addWidget(FSource, 0, 1, 1, 2);
    top->addWidget(FMaskLabel, 1, 0);
    top->addWidget(FFileMask, 1, 1);
    top->addWidget(FIncludeSubdirs, 1, 2);
    top->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(FAdvancedBtn);
    buttons->addStretch();
    buttons->addWidget(FOkBtn);
    buttons->addWidget(FCancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FAttrBoxes);
    layout->addWidget(FAdvanced);
    layout->addLayout(buttons);
    // Ties the window to the layout's size hint, so it grows and shrinks as the advanced panel is
    // shown and hidden, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(FSource, FFileMask);
    setTabOrder(FFileMask, FIncludeSubdirs);
    setTabOrder(FIncludeSubdirs, FAttrBoxes);
    // The widget the tab chain has reached. Each link must start where the one before ended, so a
    // row goes tick, picker, tick, picker, name, button, and the next row starts from that button.
    // The qMin below keeps the last row from reading past the pickers.
    QWidget *last = FAttrBoxes;
    for (int row = 0; row < 4; ++row) {
        for (int i = 2 * row; i < qMin(2 * row + 2, int(PickerCount)); ++i) {
            setTabOrder(last, FTicks[i]);
            setTabOrder(FTicks[i], FPickers[i]);
            last = FPickers[i];
        }
        if (row < OwnerBoxCount) {
            setTabOrder(last, FNames[row]);
            setTabOrder(FNames[row], FNameButtons[row]);
            last = FNameButtons[row];
        }
    }
    setTabOrder(last, FAdvancedBtn);
    setTabOrder(FAdvancedBtn, FOkBtn);
    setTabOrder(FOkBtn, FCancelBtn);

    const platform::FormState state(SetFileAttrDlgSection);
    const QStringList masks = state.readList(QStringLiteral("EdFileMask.Items"));
    // With no saved list the history offers *.* alone. Empty entries are skipped, and a longer
    // saved list is cut at HistoryLen.
    for (const QString &item : masks.isEmpty() ? QStringList{QStringLiteral("*.*")} : masks)
        if (!item.isEmpty() && FFileMask->count() < HistoryLen)
            FFileMask->addItem(item);
    FFileMask->setEditText(state.readString(QStringLiteral("EdFileMask.Text"), "*.*"));
    // Must follow the toggled connection: a saved true opens the panel through SetAdvancedShown,
    // while false changes nothing and emits nothing, leaving the panel hidden as set above.
    FAdvancedBtn->setChecked(state.readBool(QStringLiteral("sbt_Advanced.Down"), false));
}

TSetFileAttrDlg::~TSetFileAttrDlg() = default;

// Called by the button's toggled signal and by code. When setChecked changes the button, the
// signal calls this once more, but the button then already agrees and nothing further is emitted,
// so it ends there.
void TSetFileAttrDlg::SetAdvancedShown(bool Shown)
{
    FAdvancedBtn->setChecked(Shown);
    FAdvanced->setVisible(Shown);
}

// The name goes in as the box's text and comes back as the picker left it. Only a picked id above
// 0 becomes the box's tag; after a cancel the tag is -1, and the text is looked up on OK.
void TSetFileAttrDlg::PickName(TOwnerBox Which)
{
    QByteArray name = nw::AnsiToOemStr(FNames[Which]->text().trimmed());
    const QByteArray current = name;
    std::int32_t id = -1;
    const bool picked =
        PickOwner && PickOwner(FConnRef, tr("Select identifier"), name, id, current, this);
    // Setting the text from code does not emit textEdited, so the handler that drops the tag on
    // typing is not run by this.
    FNames[Which]->setText(nw::OemToAnsiStr(name));
    FTags[Which] = picked && id > 0 ? id : -1;
}

// Stops at the first unknown name. Ids already stored for earlier boxes do no harm, as the dialog
// stays open and the next OK resolves all the boxes again.
bool TSetFileAttrDlg::ResolveNames()
{
    for (int i = 0; i < OwnerBoxCount; ++i) {
        const TNameBoxId id = NameBoxId(FNames[i]->text(), FTags[i], LookupName);
        if (id.Unknown) {
            // A name the server does not know is never set as some other id.
            SetAdvancedShown(true);
            platform::showMessage(platform::MessageKind::Error,
                                  tr("Unknown object name\n%1").arg(FNames[i]->text().trimmed()));
            // The panel was opened first because a hidden box cannot take the focus.
            FNames[i]->setFocus(Qt::OtherFocusReason);
            FNames[i]->selectAll();
            return false;
        }
        FIds[i] = id.Id;
    }
    return true;
}

void TSetFileAttrDlg::OkClicked()
{
    // The mask box is hidden for selected files, and a mask left in it from a directory must not
    // enter the history then. isVisibleTo asks about the box itself, whether or not the dialog is
    // on screen.
    if (FFileMask->isVisibleTo(this))
        FFileMask->AddToHistory(FFileMask->currentText().trimmed());
    if (!ResolveNames())
        return;
    accept();
}

void TSetFileAttrDlg::Prepare(const QByteArray &Dir, const TSetFileAttrCtrl &Ctrl)
{
    const bool forDir = !Dir.isEmpty();
    FSource->setText(forDir ? nw::OemToAnsiStr(Dir)
                            : tr("Selected %1 file(s)").arg(Ctrl.Names.size()));
    for (QWidget *w : std::initializer_list<QWidget *>{FMaskLabel, FFileMask, FIncludeSubdirs})
        w->setVisible(forDir);
    // A dialog used again starts with no choice made: every attribute box in its middle state,
    // every tick off and every picker at the present moment.
    FAttrBoxes->SetAll(Qt::PartiallyChecked);
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < PickerCount; ++i) {
        FPickers[i]->setDateTime(now);
        FTicks[i]->setChecked(false);
    }
    SetAdvancedShown(FAdvancedBtn->isChecked());
}

// A cancel returns before Ctrl is touched. After OK the result is what FillPropChange reports, so
// false can also mean that there was nothing to change.
bool TSetFileAttrDlg::Execute(const QByteArray &Dir, TSetFileAttrCtrl &Ctrl)
{
    const bool forDir = !Dir.isEmpty();
    Prepare(Dir, Ctrl);
    if (exec() != QDialog::Accepted)
        return false;

    TSetAttrInputs in;
    in.Boxes = FAttrBoxes->States();
    for (int i = 0; i < PickerCount; ++i) {
        if (!FTicks[i]->isChecked())
            continue;
        QDateTime moment = FPickers[i]->dateTime();
        // A date picker still carries the time of day Prepare gave it, so that part is cut off: 28
        // December 2000 18:30 goes on as 28 December 2000 00:00.
        if (!IsTimePicker(i))
            moment.setTime(QTime(0, 0));
        in.Dates[size_t(i)] = DosDateTimeOf(moment);
    }
    for (int i = 0; i < OwnerBoxCount; ++i)
        in.Ids[size_t(i)] = FIds[size_t(i)];
    // For selected files the mask is empty and subdirectories are off, whatever the hidden
    // controls still hold.
    Ctrl.Mask = forDir ? FFileMask->currentText().trimmed() : QString();
    Ctrl.IncludeSubdirs = forDir && FIncludeSubdirs->isChecked();
    const bool changed = FillPropChange(in, Ctrl.Change);
    FAttrBoxes->Read();
    return changed;
}

// OK, Cancel and closing the window all end in done, so the state is saved whichever way the user
// leaves. On OK the new mask is already among the items, since OkClicked adds it before accepting.
void TSetFileAttrDlg::done(int Result)
{
    platform::FormState state(SetFileAttrDlgSection);
    QStringList items;
    for (int i = 0; i < FFileMask->count(); ++i)
        items << FFileMask->itemText(i);
    state.writeList(QStringLiteral("EdFileMask.Items"), items);
    state.writeString(QStringLiteral("EdFileMask.Text"), FFileMask->currentText());
    state.writeBool(QStringLiteral("sbt_Advanced.Down"), FAdvancedBtn->isChecked());
    QDialog::done(Result);
}

} // namespace filemgr
