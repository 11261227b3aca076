/*
 * Edits one server parameter on the page that suits its type: a line of text, a whole number, a
 * tick box or a time in four fields. EditParam has Prepare choose and fill the page, runs the
 * dialog, and after OK has Apply write the new value into the command as text. The type that
 * Prepare remembers decides which page Apply reads, so Apply depends on a Prepare before it. The
 * time fields correct themselves while being edited: TimeEdited carries an overflow to the next
 * larger unit through SetTimeValue.
 */
#include "console/uSetDlg.h"

#include "console/DialogButtons.h"
#include "nw/uSetCmd.h"
#include "nwclient/ServerManagement.h"

#include <QtGui/QIntValidator>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>
#include <climits>

namespace console {

namespace {

QLabel *DescriptionLabel(QWidget *Parent, const char *Name)
{
    auto *label = new QLabel(Parent);
    label->setObjectName(QString::fromLatin1(Name));
    // Descriptions come from the caller in any length, so they wrap instead of widening the
    // dialog.
    label->setWordWrap(true);
    return label;
}

} // namespace

TSetDlg::TSetDlg(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("SetDlg"));
    setWindowTitle(tr("Set parameter"));
    auto *layout = new QVBoxLayout(this);
    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(Pages, 1);

    StringSheet = new QWidget(Pages);
    StringSheet->setObjectName(QStringLiteral("StringSheet"));
    {
        auto *page = new QVBoxLayout(StringSheet);
        StrLabel = DescriptionLabel(StringSheet, "StrLabel");
        StrVal = new QLineEdit(StringSheet);
        StrVal->setObjectName(QStringLiteral("StrVal"));
        StrLabel->setBuddy(StrVal);
        page->addWidget(StrLabel);
        page->addWidget(StrVal);
        page->addStretch(1);
    }
    NumberSheet = new QWidget(Pages);
    NumberSheet->setObjectName(QStringLiteral("NumberSheet"));
    {
        auto *page = new QVBoxLayout(NumberSheet);
        NrLabel = DescriptionLabel(NumberSheet, "NrLabel");
        NrValue = new QLineEdit(NumberSheet);
        NrValue->setObjectName(QStringLiteral("NrValue"));
        NrValue->setValidator(new QIntValidator(INT_MIN, INT_MAX, NrValue));
        // The longest number the validator accepts, "-2147483648", has 11 characters.
        NrValue->setMaxLength(11);
        NrLabel->setBuddy(NrValue);
        page->addWidget(NrLabel);
        page->addWidget(NrValue);
        page->addStretch(1);
    }
    CheckSheet = new QWidget(Pages);
    CheckSheet->setObjectName(QStringLiteral("CheckSheet"));
    {
        auto *page = new QVBoxLayout(CheckSheet);
        CheckBox1 = new QCheckBox(CheckSheet);
        CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
        page->addWidget(CheckBox1);
        page->addStretch(1);
    }
    TimeSheet = new QWidget(Pages);
    TimeSheet->setObjectName(QStringLiteral("TimeSheet"));
    {
        auto *page = new QGridLayout(TimeSheet);
        TimeLabel = DescriptionLabel(TimeSheet, "TimeLabel");
        page->addWidget(TimeLabel, 0, 0, 1, 4);
        const auto spin = [this](const char *Name, int Maximum) {
            auto *box = new QSpinBox(TimeSheet);
            box->setObjectName(QString::fromLatin1(Name));
            // Room above the carry point, so that 75 seconds can be typed and carried.
            box->setRange(0, Maximum);
            // valueChanged also fires for setValue from code, hence the FCarrying guard. It does
            // not fire during construction: a new box holds 0, which lies in the range, so
            // TimeEdited cannot run before ESecs exists.
            connect(box, &QSpinBox::valueChanged, this, &TSetDlg::TimeEdited);
            return box;
        };
        EDays = spin("EDays", 99999);
        EHours = spin("EHours", 999);
        EMins = spin("EMins", 999);
        ESecs = new QDoubleSpinBox(TimeSheet);
        ESecs->setObjectName(QStringLiteral("ESecs"));
        ESecs->setDecimals(1);
        ESecs->setRange(0, 999.9);
        connect(ESecs, &QDoubleSpinBox::valueChanged, this, &TSetDlg::TimeEdited);
        // Each caption's letter after "&" moves the focus to its own box through the buddy; the
        // order here is the order of the columns.
        const struct
        {
            QWidget *Box;
            QString Caption;
        } fields[] = {{EDays, tr("&Days")},
                      {EHours, tr("&Hours")},
                      {EMins, tr("&Mins")},
                      {ESecs, tr("&Secs")}};
        int column = 0;
        for (const auto &field : fields) {
            auto *caption = new QLabel(field.Caption, TimeSheet);
            caption->setBuddy(field.Box);
            page->addWidget(caption, 1, column);
            page->addWidget(field.Box, 2, column);
            ++column;
        }
        page->setRowStretch(3, 1);
    }
    // Prepare switches pages by widget and not by index, so the order here has no effect on it.
    for (QWidget *sheet : {StringSheet, NumberSheet, CheckSheet, TimeSheet})
        Pages->addWidget(sheet);

    const TDialogButtons buttons = MakeDialogButtons(this);
    connect(buttons.OK, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons.Box);
    setMinimumWidth(fontMetrics().averageCharWidth() * 56);
}

// Returns the boxes as they stand, without carrying; TimeEdited needs the raw values to see
// whether a carry is due.
TTimeParts TSetDlg::TimeValue() const
{
    return {EDays->value(), EHours->value(), EMins->value(), ESecs->value()};
}

// Sets the four boxes as one step. Without the flag each setValue would run TimeEdited on a
// mixture of old and new values: 75 seconds carry to 1 minute 15, but once the minutes show 1
// while the seconds still show 75, a nested carry would make it 2 minutes 15.
void TSetDlg::SetTimeValue(const TTimeParts &Parts)
{
    FCarrying = true;
    EDays->setValue(Parts.Days);
    EHours->setValue(Parts.Hours);
    EMins->setValue(Parts.Mins);
    ESecs->setValue(Parts.Secs);
    FCarrying = false;
}

void TSetDlg::TimeEdited()
{
    if (FCarrying)
        return;
    const TTimeParts now = TimeValue();
    const TTimeParts carried = CarryTime(now);
    // The boxes are written only when the carry moved something, so ordinary typing is not
    // disturbed.
    if (!(carried == now))
        SetTimeValue(carried);
}

// Returns false for a type that has no page, and EditParam then ends without showing the dialog.
// The page is made current before its field gets the focus, so the dialog opens with the cursor in
// the value.
bool TSetDlg::Prepare(const QString &Description, const nw::TSetCmd &Cmd)
{
    FType = Cmd.ParamType;
    switch (Cmd.ParamType) {
    case nwc::SetTypeNumber:
    case nwc::SetTypeBlocks:
        Pages->setCurrentWidget(NumberSheet);
        NrLabel->setText(Description);
        // toInt gives 0 for text that is no whole number, so the field opens with a number in any
        // case.
        NrValue->setText(QString::number(Cmd.ValueText.trimmed().toInt()));
        NrValue->setFocus();
        return true;
    case nwc::SetTypeTicks:
    case nwc::SetTypeTime:
        Pages->setCurrentWidget(TimeSheet);
        TimeLabel->setText(Description);
        // Carried here because SetTimeValue holds TimeEdited back, so an overflowing stored time
        // would otherwise stay uncarried until the first edit.
        SetTimeValue(CarryTime(ParseTimeText(Cmd.ValueText)));
        EDays->setFocus();
        return true;
    case nwc::SetTypeString:
        Pages->setCurrentWidget(StringSheet);
        StrLabel->setText(Description);
        StrVal->setText(Cmd.ValueText);
        StrVal->setFocus();
        return true;
    case nwc::SetTypeOnOff:
    case nwc::SetTypeTrigger:
        Pages->setCurrentWidget(CheckSheet);
        CheckBox1->setText(Description);
        CheckBox1->setChecked(Cmd.Value != 0);
        CheckBox1->setFocus();
        return true;
    default:
        // Matches no case in Apply, which then leaves the command alone and reports no change.
        FType = -1;
        return false;
    }
}

// Writes the value back even when it is the same as before; Changed alone tells the caller whether
// it differs. Each case therefore compares with the old value before SetValueText, or keeps a copy
// of it.
void TSetDlg::Apply(nw::TSetCmd &Cmd, bool &Changed)
{
    Changed = false;
    switch (FType) {
    case nwc::SetTypeNumber:
    case nwc::SetTypeBlocks: {
        const QString text = NrValue->text().trimmed();
        Changed = text != Cmd.ValueText.trimmed();
        Cmd.SetValueText(text);
        break;
    }
    case nwc::SetTypeTicks:
    case nwc::SetTypeTime: {
        // Copied first, because the comparison below comes after SetValueText.
        const QString old = Cmd.ValueText;
        const QString text = TimeText(TimeValue());
        Cmd.SetValueText(text);
        Changed = text != old.trimmed();
        break;
    }
    case nwc::SetTypeString:
        // Compared without trimming, unlike numbers and times: a space added at the end of a
        // string is a change.
        Changed = StrVal->text() != Cmd.ValueText;
        Cmd.SetValueText(StrVal->text());
        break;
    case nwc::SetTypeOnOff:
    case nwc::SetTypeTrigger: {
        const bool on = CheckBox1->isChecked();
        // Any value but 0 counts as on, so a stored 2 with the box still ticked is no change.
        Changed = on != (Cmd.Value != 0);
        Cmd.SetValueText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
        break;
    }
    default:
        break;
    }
}

// False covers both a type that cannot be edited and a cancelled dialog; Cmd is then untouched and
// Changed is false. True means OK was pressed, even if the value stayed the same, so the caller
// has to look at Changed too.
bool TSetDlg::EditParam(const QString &Description, nw::TSetCmd &Cmd, bool &Changed)
{
    Changed = false;
    if (!Prepare(Description, Cmd))
        return false;
    if (exec() != QDialog::Accepted)
        return false;
    Apply(Cmd, Changed);
    return true;
}

} // namespace console
