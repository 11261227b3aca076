/*
 * Asks for another name when a salvaged file's name is already taken, and turns the answer into
 * the three-way result that the salvage expects. The constructor builds the controls and gives
 * Skip a result code of its own. Ask then fills the edit box, runs the dialog modally and maps the
 * code to OK, Skip or Cancel. Ask refills the box at every call, so one dialog can serve several
 * clashes.
 */
#include "filemgr/uRenDlg.h"

#include "filemgr/DialogSupport.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

namespace filemgr {

namespace {

constexpr int HelpContext = 65900;
// The results of the three buttons; Cancel is the dialog's own reject.
constexpr int SkipResult = 2;

} // namespace

TRenDlg::TRenDlg(QWidget *Parent) : QDialog(Parent), FFileNameEdit(new QLineEdit(this))
{
    setObjectName(QStringLiteral("RenDlg"));
    setWindowTitle(tr("SALVAGE - Restoring deleted files"));
    HelpOnF1(this, HelpContext);
    FFileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
    // A name longer than 255 characters is cut when Ask puts it into the box, and comes back cut
    // on OK.
    FFileNameEdit->setMaxLength(255);
    FFileNameEdit->setMinimumWidth(280);

    // The message's line break is the server's CR LF; a label breaks at LF alone.
    auto *message = new QLabel(
        tr("File already exists.\r\nSelect another file name.").remove(QLatin1Char('\r')), this);
    message->setObjectName(QStringLiteral("MessageLabel"));
    auto *okBtn = new QPushButton(tr("OK"), this);
    okBtn->setObjectName(QStringLiteral("OkBtn"));
    okBtn->setDefault(true);
    auto *skipBtn = new QPushButton(tr("Skip"), this);
    skipBtn->setObjectName(QStringLiteral("SkipBtn"));
    // Without autoDefault, Skip and Cancel do not become the default button when they take the
    // focus, so Enter stays with OK.
    skipBtn->setAutoDefault(false);
    auto *cancelBtn = new QPushButton(tr("Cancel"), this);
    cancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    cancelBtn->setAutoDefault(false);
    connect(okBtn, &QPushButton::clicked, this, &QDialog::accept);
    // The code differs from Accepted (1) and Rejected (0), which is how Ask tells Skip from the
    // other two buttons.
    connect(skipBtn, &QPushButton::clicked, this, [this] { done(SkipResult); });
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *text = new QVBoxLayout;
    text->addWidget(message);
    text->addWidget(FFileNameEdit);
    auto *top = new QHBoxLayout;
    top->addWidget(MessagePicture(QStyle::SP_MessageBoxWarning, this), 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okBtn);
    buttons->addWidget(skipBtn);
    buttons->addWidget(cancelBtn);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TRenDlg::~TRenDlg() = default;

IPurRestUi::TRenAnswer TRenDlg::Ask(QString &Name)
{
    FFileNameEdit->setText(Name);
    FFileNameEdit->selectAll();
    FFileNameEdit->setFocus();
    switch (exec()) {
    case QDialog::Accepted:
        // Name is written in this branch alone; after Skip or Cancel the caller still holds the
        // name it passed.
        Name = FFileNameEdit->text();
        return IPurRestUi::TRenAnswer::OK;
    case SkipResult:
        return IPurRestUi::TRenAnswer::Skip;
    // Escape and the window's close button end in reject too, so they count as Cancel.
    default:
        return IPurRestUi::TRenAnswer::Cancel;
    }
}

} // namespace filemgr
