/*
 * Shows a sheet offering two support modules and, on Continue, hands the current connection and
 * the ticked choices to InstallAgents. The constructor has BuildSheet create the controls, then
 * sets the first ticks and connects the signals. The ticks are the only record of the choice:
 * cb_CSClick keeps them consistent and Choices reads them at the click. Two callbacks tie the view
 * to its owner, one giving the connection and one bringing the server pages back, which happens
 * after a failure too.
 */
#include "console/uInstallNLMForm.h"

#include "nw/widgets/NetGradient.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"

#include <QtGui/QKeySequence>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtGui/QShortcut>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace console {
namespace {

// The drawing below uses fixed coordinates made for this size: cabinet and badge both end at 90,
// inside the 96. Another size needs other coordinates.
constexpr int PictureSize = 96;
constexpr int StripWidth = 36;
// Explanations sit under their check box's caption, not under its box.
constexpr int ExplanationIndent = 24;
// Beyond this the lines of the explanations grow too long to read at a glance.
constexpr int ContentWidth = 640;

// A server with a module arriving on it: the view's picture, drawn here so that it looks the
// same on every desktop.
QPixmap InstallPicture(qreal ratio)
{
    // The pixmap holds device pixels while the painter keeps working in the 96 by 96 square: at a
    // ratio of 2 it is 192 by 192 and the coordinates stay the same.
    QPixmap pixmap(QSize(PictureSize, PictureSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared before painting; transparent lets the
    // view's colour show around the cabinet.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // The cabinet.
    const QRectF cabinet(14, 6, 54, 84);
    QLinearGradient body(cabinet.topLeft(), cabinet.topRight());
    body.setColorAt(0, QColor(0x5a, 0x63, 0x70));
    body.setColorAt(1, QColor(0x3b, 0x42, 0x4c));
    p.setPen(QPen(QColor(0x2a, 0x2f, 0x36), 1.5));
    p.setBrush(body);
    p.drawRoundedRect(cabinet, 5, 5);
    // Drive bays with their lights.
    for (int bay = 0; bay < 3; ++bay) {
        // The bays start at 14, 28 and 42 and are 9 high, which leaves gaps of 5 and ends the last
        // one at 51, above the first vent at 64.
        const QRectF slot(21, 14 + bay * 14, 40, 9);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x23, 0x28, 0x2e));
        p.drawRoundedRect(slot, 2, 2);
        // The first bay's light is green, the other two are grey.
        p.setBrush(bay == 0 ? QColor(0x4c, 0xd9, 0x64) : QColor(0x8a, 0x93, 0x9e));
        p.drawEllipse(QPointF(slot.right() - 5, slot.center().y()), 2, 2);
    }
    // Vents at the foot.
    p.setPen(QPen(QColor(0x2a, 0x2f, 0x36), 1.2));
    for (int vent = 0; vent < 4; ++vent)
        p.drawLine(QPointF(24, 64 + vent * 5), QPointF(58, 64 + vent * 5));

    // The module on its way in.
    const QRectF badge(50, 50, 40, 40);
    // The badge is painted after the cabinet and covers its lower right part; the white rim sets
    // the two apart.
    p.setPen(QPen(Qt::white, 2.5));
    QLinearGradient blue(badge.topLeft(), badge.bottomLeft());
    blue.setColorAt(0, QColor(0x3d, 0xae, 0xe9));
    blue.setColorAt(1, QColor(0x1d, 0x77, 0xc4));
    p.setBrush(blue);
    p.drawEllipse(badge);
    QPainterPath arrow;
    // The arrow points down, centred on the badge at x 70: a shaft 8 wide from 58 to 70, then a
    // head 20 wide that narrows to the tip at 81.
    arrow.moveTo(66, 58);
    arrow.lineTo(74, 58);
    arrow.lineTo(74, 70);
    arrow.lineTo(80, 70);
    arrow.lineTo(70, 81);
    arrow.lineTo(60, 70);
    arrow.lineTo(66, 70);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    return pixmap;
}

// Makes a wrapping note in blue serif type, one point larger than the parent's font. The indent is
// a contents margin of the label, so wrapped lines keep it too.
QLabel *Explanation(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(parent->font().pointSizeF() + 1);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xC0));
    label->setPalette(palette);
    label->setContentsMargins(ExplanationIndent, 0, 0, 0);
    return label;
}

// Ends the nested wait cursor on every way out of Continue.
class TWaitCursorScope
{
public:
    TWaitCursorScope() { nw::BeginWaitCursor(); }
    ~TWaitCursorScope() { End(); }
    // A copy would end the same wait cursor a second time.
    TWaitCursorScope(const TWaitCursorScope &) = delete;
    TWaitCursorScope &operator=(const TWaitCursorScope &) = delete;
    // May be called before the scope closes; FActive then keeps the destructor from ending the
    // cursor again.
    void End()
    {
        if (FActive)
            nw::EndWaitCursor();
        FActive = false;
    }

private:
    bool FActive = true;
};

} // namespace

TInstallNLMForm::TInstallNLMForm(std::function<nwc::ConnRef()> GetCurrentConnRef,
                                 std::function<void()> ShowServerPages, QWidget *parent)
    : QWidget(parent), FGetCurrentConnRef(std::move(GetCurrentConnRef)),
      FShowServerPages(std::move(ShowServerPages))
{
    setObjectName(QStringLiteral("InstallNLMForm"));
    setProperty("HelpContext", HelpContext);
    // The view stands out from the pages it replaces: the tooltip colour, as notes are shown.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::ToolTipBase));
    background.setColor(QPalette::WindowText, background.color(QPalette::ToolTipText));
    setPalette(background);

    // Only the one sheet is ever shown; the control holding it shows no tabs.
    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    NLMInstallSheet = new QWidget(PageControl1);
    NLMInstallSheet->setObjectName(QStringLiteral("NLMInstallSheet"));
    NLMInstallSheet->setWindowTitle(tr("Support NLMs"));
    PageControl1->addWidget(NLMInstallSheet);
    BuildSheet();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl1);

    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // F1 is taken here only while the focus is in this view or one of its children.
    f1->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f1, &QShortcut::activated, this, &TInstallNLMForm::ShowHelp);

    // What the view offers at first: everything.
    cb_CS->setVisible(true);
    csLabel->setVisible(true);
    cb_CS->setChecked(true);
    cb_STD->setChecked(true);
    // The ticks above were set before the signal was connected, so the rule between the two boxes
    // is applied by hand once.
    cb_CSClick();
    connect(cb_CS, &QCheckBox::toggled, this, [this] { cb_CSClick(); });
    connect(BtnInstall, &QPushButton::clicked, this, [this] { BtnInstallClick(); });
}

TInstallNLMForm::~TInstallNLMForm() = default;

// Needs NLMInstallSheet to exist and is called once, by the constructor. The controls are children
// of the sheet, which deletes them with itself.
void TInstallNLMForm::BuildSheet()
{
    Gradient = new nw::TNetGradient(NLMInstallSheet);
    Gradient->setObjectName(QStringLiteral("Gradient"));
    Gradient->SetCaption({});
    // From the window colour to the button face, as deep as the classic face so that the strip
    // shows against a light style's near-white buttons.
    Gradient->SetBeginColor(palette().color(QPalette::Base));
    // A factor of 118 divides the brightness by 1.18, so a button face of 236 becomes 200.
    Gradient->SetEndColor(palette().color(QPalette::Button).darker(118));
    Gradient->setFixedWidth(StripWidth);
    Gradient->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    Label1 = new QLabel(tr(" Nodewarden needs to install support modules."), NLMInstallSheet);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont heading(QStringLiteral("Arial"));
    heading.setStyleHint(QFont::SansSerif);
    heading.setBold(true);
    heading.setPointSizeF(font().pointSizeF() + 4);
    Label1->setFont(heading);
    // Without its own background fill the label would let the view's colour through, and the
    // highlight band would be missing behind the light text.
    Label1->setAutoFillBackground(true);
    QPalette band = Label1->palette();
    band.setColor(QPalette::Window, band.color(QPalette::Highlight));
    band.setColor(QPalette::WindowText, band.color(QPalette::HighlightedText));
    Label1->setPalette(band);
    Label1->setContentsMargins(10, 8, 10, 8);

    Picture = new QLabel(NLMInstallSheet);
    Picture->setObjectName(QStringLiteral("Picture"));
    Picture->setPixmap(InstallPicture(devicePixelRatioF()));
    Picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // The extra 16 pixels leave 8 on either side of the centred picture.
    Picture->setFixedWidth(PictureSize + 16);

    cb_STD = new QCheckBox(tr("ZP5LIB.NLM"), NLMInstallSheet);
    cb_STD->setObjectName(QStringLiteral("cb_STD"));
    Label3 = Explanation(tr("This module is needed to access local servers file and to gather "
                            "some statistics (i.e. opened file)\nAlso, the module contains "
                            "library functions for other Nodewarden modules."),
                         NLMInstallSheet);
    Label3->setObjectName(QStringLiteral("Label3"));
    cb_CS = new QCheckBox(tr("ZP5CS.NLM"), NLMInstallSheet);
    cb_CS->setObjectName(QStringLiteral("cb_CS"));
    csLabel = Explanation(tr("This module is needed to perform operations on server side (i.e. "
                             "searching, scanning connections, file statistics). "),
                          NLMInstallSheet);
    csLabel->setObjectName(QStringLiteral("csLabel"));
    cb_AddToAutoexec = new QCheckBox(tr("Add selected modules to autoexec.ncf"), NLMInstallSheet);
    cb_AddToAutoexec->setObjectName(QStringLiteral("cb_AddToAutoexec"));
    BtnInstall = new QPushButton(tr("Continue"), NLMInstallSheet);
    BtnInstall->setObjectName(QStringLiteral("BtnInstall"));
    BtnInstall->setDefault(true);
    BtnInstall->setMinimumWidth(110);

    // The bold font starts from the check box's own, so family and size follow the style.
    QFont caption = cb_STD->font();
    caption.setBold(true);
    cb_STD->setFont(caption);
    cb_CS->setFont(caption);

    auto *modules = new QVBoxLayout;
    modules->setSpacing(4);
    modules->addWidget(cb_STD);
    modules->addWidget(Label3);
    modules->addSpacing(16);
    modules->addWidget(cb_CS);
    modules->addWidget(csLabel);
    modules->addSpacing(24);
    modules->addWidget(cb_AddToAutoexec);
    // Spare height goes below the last box and the rows stay together at the top.
    modules->addStretch(1);

    auto *offer = new QHBoxLayout;
    offer->setSpacing(16);
    offer->addWidget(Picture);
    offer->addLayout(modules, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnInstall);

    auto *content = new QWidget(NLMInstallSheet);
    content->setMaximumWidth(ContentWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(Label1);
    column->addSpacing(20);
    column->addLayout(offer);
    column->addSpacing(20);
    column->addLayout(buttons);

    // The offer sits in the middle of the room the pages leave, a little above the centre,
    // where the eye looks first.
    auto *across = new QHBoxLayout;
    across->addStretch(1);
    // With 900 pixels to share, the stretches give about 150, 600 and 150. With 1200 the content
    // stops at its maximum of 640 and the sides get about 280 each.
    across->addWidget(content, 4);
    across->addStretch(1);
    auto *centred = new QVBoxLayout;
    centred->setContentsMargins(28, 28, 28, 24);
    // Of 300 spare pixels in height, 100 go above the content and 200 below.
    centred->addStretch(1);
    centred->addLayout(across);
    centred->addStretch(2);

    auto *sheet = new QHBoxLayout(NLMInstallSheet);
    sheet->setContentsMargins(0, 0, 0, 0);
    sheet->setSpacing(0);
    sheet->addWidget(Gradient);
    sheet->addLayout(centred, 1);
}

void TInstallNLMForm::SetGetCurrentConnRef(std::function<nwc::ConnRef()> GetCurrentConnRef)
{
    // The callback is called at the click, so a new one counts from the next Continue on. It may
    // be empty, which gives connection 0.
    FGetCurrentConnRef = std::move(GetCurrentConnRef);
}

void TInstallNLMForm::SetShowServerPages(std::function<void()> ShowServerPages)
{
    FShowServerPages = std::move(ShowServerPages);
}

TInstallChoices TInstallNLMForm::Choices() const
{
    // The values go by position, so their order must match the fields of TInstallChoices. A box
    // that is ticked but disabled counts as ticked.
    return {cb_STD->isChecked(), cb_CS->isChecked(), cb_AddToAutoexec->isChecked()};
}

// Keeps cb_CS from being chosen without cb_STD, which holds library functions for the other
// modules. Ticking cb_CS ticks cb_STD and locks it; unticking it unlocks cb_STD but leaves it
// ticked, so the user can then clear it separately.
void TInstallNLMForm::cb_CSClick()
{
    if (cb_CS->isChecked())
        cb_STD->setChecked(true);
    cb_STD->setEnabled(!cb_CS->isChecked());
}

// Runs the installation and returns to the server pages on success and on failure alike. An
// exception is not handled here but passed on once the pages are back.
void TInstallNLMForm::BtnInstallClick()
{
    const auto showPages = [this] {
        if (FShowServerPages)
            FShowServerPages();
    };
    {
        // Declared outside the try block, so the scope is still alive in the handler and can be
        // ended there.
        TWaitCursorScope wait;
        try {
            InstallAgents(FGetCurrentConnRef ? FGetCurrentConnRef() : 0, Choices());
        } catch (...) {
            // The pages are to come up with the normal cursor, and the destructor would run only
            // after showPages.
            wait.End();
            showPages();
            // Rethrows the same exception, leaving the report of the failure to the caller.
            throw;
        }
    }
    // The inner block has closed by now, so the wait cursor is already gone.
    showPages();
}

void TInstallNLMForm::ShowHelp()
{
    // Opens the same topic that the constructor stores in the HelpContext property, so the two
    // agree.
    platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), HelpContext);
}

} // namespace console
