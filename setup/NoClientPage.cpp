/*
 * Builds a wizard page that stops the setup when the client check fails. The constructor lays out
 * a bold heading over an explanation and puts an Abort button into the base form's button strip in
 * place of the four standard buttons, which it hides. SkipPage runs the check afresh on every
 * call, with no result kept between calls. When the page is shown, PrepareShow lets the base form
 * prepare first and then adjusts the buttons. The Abort button and CancelWizard end in the same
 * call, AbortWizard.
 */
#include "setup/NoClientPage.h"

#include "setup/ClientCheck.h"

#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace setup {

namespace {

// The button's red ball, drawn at the button's icon size and the screen's scale.
QIcon RedBall(const QWidget *button)
{
    const int side = button->style()->pixelMetric(QStyle::PM_ButtonIconSize, nullptr, button);
    const qreal ratio = button->devicePixelRatioF();
    // The pixmap is sized in device pixels but painted in logical ones: with side 16 and ratio 2
    // it holds 32 by 32 pixels, while the drawing below still uses coordinates 0 to 16.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so without this the corners around the ball could show
    // garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margin leaves room for the outline, which is centred on the edge: with side 16 the ball
    // spans 1 to 15 and the pen reaches from 0.5 to 15.5.
    const QRectF ball(1, 1, side - 2, side - 2);
    // The highlight sits up and to the left of the middle: with side 16 its centre is about (5.3,
    // 5.3) and the shade runs out over a radius of 10.
    QRadialGradient shade(ball.center() - QPointF(side / 6.0, side / 6.0), side / 1.6);
    shade.setColorAt(0, QColor(255, 150, 150));
    shade.setColorAt(0.45, QColor(220, 20, 20));
    shade.setColorAt(1, QColor(120, 0, 0));
    painter.setPen(QPen(QColor(90, 0, 0), 1));
    painter.setBrush(shade);
    painter.drawEllipse(ball);
    return QIcon(pixmap);
}

} // namespace

TNoClientFound::TNoClientFound(QWidget *owner) : TBaseInstallForm(owner, dmBeforeInstall)
{
    setObjectName(QStringLiteral("NoClientFound"));
    setWindowTitle(QStringLiteral("Novell Client32 missing"));
    Order = 0;

    ThemeBitmap = new QLabel(Client());
    ThemeBitmap->setObjectName(QStringLiteral("ThemeBitmap"));
    ThemeBitmap->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // A picture column only when there is a picture to show.
    ThemeBitmap->hide();

    TranslateLabel2 =
        new TTranslateLabel(QStringLiteral("Novell Client32 not installed."), 103, Client());
    TranslateLabel2->setObjectName(QStringLiteral("TranslateLabel2"));
    TranslateLabel2->setAlignment(Qt::AlignCenter);
    TranslateLabel2->setWordWrap(true);
    QFont bold = TranslateLabel2->font();
    bold.setBold(true);
    TranslateLabel2->setFont(bold);

    TranslateLabel1 = new TTranslateLabel(
        QStringLiteral("You must have Novell's Client32 installed on your system to run Orvek "
                       "Nodewarden. Please install Novell's Client32 and run installator again."),
        101, Client());
    TranslateLabel1->setObjectName(QStringLiteral("TranslateLabel1"));
    TranslateLabel1->setWordWrap(true);
    TranslateLabel1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *text = new QVBoxLayout;
    // The gaps are one line of the heading's font, measured after it was made bold.
    text->addSpacing(TranslateLabel2->fontMetrics().height());
    text->addWidget(TranslateLabel2);
    text->addSpacing(TranslateLabel2->fontMetrics().height());
    text->addWidget(TranslateLabel1);
    text->addStretch(1);
    auto *columns = new QHBoxLayout(Client());
    columns->addWidget(ThemeBitmap);
    columns->addLayout(text, 1);

    // Abort takes the place of the wizard's buttons in their strip.
    AbortBtn = new TTranslateBitBtn(QStringLiteral("Abort"), 104, this);
    AbortBtn->setObjectName(QStringLiteral("AbortBtn"));
    AbortBtn->setAutoDefault(false);
    AbortBtn->setMinimumWidth(AbortBtn->fontMetrics().horizontalAdvance(u'x') * 12);
    AbortBtn->setIcon(RedBall(AbortBtn));
    // The base form must have a box layout, as this cast is unchecked. The strip is taken to be
    // its last item; if that is not a box layout, Abort is not added to any layout.
    auto *page = static_cast<QBoxLayout *>(layout());
    if (auto *strip = qobject_cast<QBoxLayout *>(page->itemAt(page->count() - 1)->layout()))
        strip->addWidget(AbortBtn);
    BackBtn->hide();
    ProceedBtn->hide();
    CancelBtn->hide();
    FinishBtn->hide();
    QObject::connect(AbortBtn, &QPushButton::clicked, this, [this] { AbortWizard(); });
}

bool TNoClientFound::SkipPage()
{
    return IsClientPresent();
}

void TNoClientFound::PrepareShow()
{
    TBaseInstallForm::PrepareShow();
    // Runs after the base call, so that it overrides whatever that did to Back; the same holds for
    // the focus below.
    BackBtn->hide();
    AbortBtn->setFocus();
}

void TNoClientFound::CancelWizard()
{
    AbortWizard();
}

void RegisterNoClientPage()
{
    RegisterFormClass<TNoClientFound>();
}

} // namespace setup
