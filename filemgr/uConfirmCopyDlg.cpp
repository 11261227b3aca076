/*
 * Puts the copy engine's questions to the user and hands each answer back as a TCopyAnswer. The
 * constructor builds one set of widgets, and Ask fills and resets them at each question, so an
 * instance can be asked again and again. A button ends the modal loop through done() with its
 * answer as the number, which Ask turns back into the enum. FileError and OkAbort leave the
 * widgets alone and go through the platform's message box.
 */
#include "filemgr/uConfirmCopyDlg.h"

#include "filemgr/DialogSupport.h"
#include "platform/MessageBox.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

namespace filemgr {

namespace {

// The engine's texts break their lines with a carriage return.
QString Lines(QString Text)
{
    // The pair goes first: "a\r\nb" becomes "a\nb", while replacing the single '\r' first would
    // leave two line breaks.
    return Text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

TConfirmCopyActionDlg::TConfirmCopyActionDlg(QWidget *Parent)
    : QDialog(Parent), FMsgLabel(new QLabel(this)), FPathLabel(new QLabel(this)),
      FSaveResultCB(new QCheckBox(tr("A&pply to all"), this)),
      FOkBtn(new QPushButton(tr("&Yes"), this)), FRetryBtn(new QPushButton(tr("&Retry"), this)),
      FIgnoreBtn(new QPushButton(tr("&No"), this)), FAbortBtn(new QPushButton(tr("&Abort"), this))
{
    setWindowTitle(tr("Confirm"));
    setObjectName(QStringLiteral("ConfirmCopyActionDlg"));
    HelpOnF1(this, HelpContext);
    FMsgLabel->setFont(BoldFont(FMsgLabel->font()));
    FMsgLabel->setWordWrap(true);
    FPathLabel->setWordWrap(true);
    FPathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FSaveResultCB->setToolTip(tr("Perform the same action on another files of this type"));
    const struct
    {
        QPushButton *button;
        TCopyAnswer answer;
    } buttons[] = {{FOkBtn, TCopyAnswer::Yes},
                   {FRetryBtn, TCopyAnswer::Retry},
                   {FIgnoreBtn, TCopyAnswer::No},
                   {FAbortBtn, TCopyAnswer::Abort}};
    for (const auto &b : buttons) {
        // An auto-default button becomes the default when it takes the focus, which would undo the
        // choice Ask makes between Yes and Retry.
        b.button->setAutoDefault(false);
        // The answer is captured by value because the table is gone once the constructor returns.
        connect(b.button, &QPushButton::clicked, this,
                [this, answer = b.answer] { done(int(answer)); });
    }

    auto *text = new QVBoxLayout;
    text->addWidget(FMsgLabel);
    text->addWidget(FPathLabel);
    text->addSpacing(6);
    text->addWidget(FSaveResultCB);
    auto *top = new QHBoxLayout;
    top->addWidget(MessagePicture(QStyle::SP_MessageBoxQuestion, this));
    top->addSpacing(6);
    top->addLayout(text, 1);
    auto *row = new QHBoxLayout;
    row->addStretch();
    // Retry stands where Yes stands; only one of them shows.
    for (QPushButton *button : {FOkBtn, FRetryBtn, FIgnoreBtn, FAbortBtn})
        row->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(6);
    layout->addLayout(row);
    // As high as the texts need: a question box has no room to spare.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Gives the wrapping labels a width to break at, since the fixed-size layout leaves the user
    // no way to widen the dialog.
    FPathLabel->setMinimumWidth(360);
}

TCopyAnswer TConfirmCopyActionDlg::Ask(const QString &Message, const QString &Path, bool RetryMode,
                                       bool &ApplyToAll)
{
    FMsgLabel->setText(Lines(Message));
    FPathLabel->setText(Path);
    FRetryMode = RetryMode;
    FOkBtn->setVisible(!RetryMode);
    FRetryBtn->setVisible(RetryMode);
    FOkBtn->setDefault(!RetryMode);
    FRetryBtn->setDefault(RetryMode);
    FSaveResultCB->setChecked(false);
    // Only now are the texts and the visible buttons those of this question, so the size is worked
    // out here.
    adjustSize();
    const int result = exec();
    ApplyToAll = FSaveResultCB->isChecked();
    // The cast holds because the buttons and reject() both end the dialog with a TCopyAnswer. A
    // new way out must do the same.
    return TCopyAnswer(result);
}

// Relies on Ask having set FRetryMode before exec(), as the other button is hidden.
void TConfirmCopyActionDlg::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    (FRetryMode ? FRetryBtn : FOkBtn)->setFocus(Qt::OtherFocusReason);
}

// The base version would end with QDialog::Rejected, and Ask would return that 0 as if it were a
// chosen answer.
void TConfirmCopyActionDlg::reject()
{
    // No answer stops the run.
    done(int(TCopyAnswer::Abort));
}

TCopyAnswer TConfirmCopyActionDlg::FileError(const QString &Text)
{
    switch (platform::showMessage(platform::MessageKind::Error, Lines(Text),
                                  platform::MessageButtons::AbortRetryIgnore)) {
    case platform::MessageAnswer::Retry:
        return TCopyAnswer::Retry;
    case platform::MessageAnswer::Ignore:
        return TCopyAnswer::Ignore;
    // Whatever is neither Retry nor Ignore stops the run.
    default:
        return TCopyAnswer::Abort;
    }
}

// False makes the engine throw EAbort, so only an explicit OK lets the run go on.
bool TConfirmCopyActionDlg::OkAbort(const QString &Text)
{
    return platform::showMessage(platform::MessageKind::Error, Lines(Text),
                                 platform::MessageButtons::OkAbort) == platform::MessageAnswer::Ok;
}

} // namespace filemgr
