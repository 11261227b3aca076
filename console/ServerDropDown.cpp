/*
 * Shows a popup that holds either a list of server names or a note in its place. SetServers or
 * SetNoTree decides which and must run before DropDown, which takes its size and focus from the
 * part in use. A pick reports in a fixed order: Pick closes the popup, hideEvent calls OnClose,
 * and only then does OnSelect get the name.
 */
#include "console/ServerDropDown.h"

#include "console/ConsoleImages.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

namespace console {

TServerDropDown::TServerDropDown(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("NDSDropDown"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    FCaption = new QLabel(this);
    FCaption->setContentsMargins(6, 4, 6, 4);
    FCaption->setAutoFillBackground(true);
    FCaption->setBackgroundRole(QPalette::AlternateBase);
    QFont bold = FCaption->font();
    bold.setBold(true);
    FCaption->setFont(bold);
    layout->addWidget(FCaption);
    FList = new QListWidget(this);
    FList->setFrameStyle(QFrame::NoFrame);
    FList->setUniformItemSizes(true);
    FList->setIconSize({16, 16});
    layout->addWidget(FList);
    FNote = new QLabel(this);
    FNote->setObjectName(QStringLiteral("Note"));
    FNote->setWordWrap(true);
    FNote->setContentsMargins(6, 6, 6, 8);
    // Tree and server names are put into the note; as plain text, a '<' in one is shown as it
    // stands.
    FNote->setTextFormat(Qt::PlainText);
    FNote->hide();
    layout->addWidget(FNote);
    connect(FList, &QListWidget::itemActivated, this, &TServerDropDown::Pick);
    connect(FList, &QListWidget::itemClicked, this, &TServerDropDown::Pick);
}

void TServerDropDown::SetServers(const QString &Tree, const QStringList &Servers)
{
    FCaption->setText(tr("Servers of tree %1").arg(Tree));
    FList->clear();
    for (const QString &name : Servers)
        new QListWidgetItem(ObjectImage(8), name, FList);
    if (Servers.isEmpty()) {
        ShowNote(tr("No server of the tree %1 is attached.").arg(Tree));
        return;
    }
    FList->setCurrentRow(0);
    // Note() reads the label even while it is hidden, so hiding alone would leave the old text to
    // be returned.
    FNote->clear();
    FNote->hide();
    FList->show();
}

void TServerDropDown::SetNoTree(const QString &Server)
{
    FCaption->setText(tr("No NDS tree"));
    FList->clear();
    ShowNote(tr("%1 is a bindery server: it belongs to no NDS tree.").arg(Server));
}

void TServerDropDown::ShowNote(const QString &Text)
{
    // An empty list would stand ten rows tall; a line that says what is missing is enough.
    FNote->setText(Text);
    FList->hide();
    FNote->show();
}

QString TServerDropDown::Note() const
{
    return FNote->text();
}

QStringList TServerDropDown::Servers() const
{
    QStringList names;
    for (int i = 0; i < FList->count(); ++i)
        names.append(FList->item(i)->text());
    return names;
}

void TServerDropDown::DropDown(QWidget *Anchor, QAbstractButton *Button)
{
    FButton = Button;
    const int width = qMax(Anchor->width(), MinWidth);
    if (FList->isHidden()) {
        // The note wraps at the drop-down's width and decides its height.
        resize(width, layout()->totalHeightForWidth(width));
    } else {
        // sizeHintForRow gives -1 for a list without rows, so the font's height plus 4 serves as
        // the floor.
        const int rowHeight = qMax(FList->sizeHintForRow(0), fontMetrics().height() + 4);
        const QScreen *screen = Anchor->screen();
        const int third = screen ? screen->availableGeometry().height() / 3 : 400;
        const int rows = qMax(FList->count(), MinRows);
        // With 20-pixel rows and 900 pixels of screen, 30 servers ask for 603 and get 300, while 3
        // servers get the ten-row 203. The minimum is applied last, so it wins where a third of
        // the screen is smaller.
        FList->setFixedHeight(qMax(qMin(rows * rowHeight + 3, third), MinRows * rowHeight + 3));
        adjustSize();
        // adjustSize may change the width too; only its height is kept.
        resize(width, height());
    }
    move(Anchor->mapToGlobal(QPoint(0, Anchor->height())));
    show();
    if (FList->isHidden())
        setFocus();
    else
        FList->setFocus();
}

void TServerDropDown::mousePressEvent(QMouseEvent *event)
{
    // The press that closes the list must not reach the button again, which would drop the
    // list down anew.
    if (FButton && !rect().contains(event->position().toPoint())) {
        // The event's own position is relative to this popup, so the button is tested through
        // global coordinates. A press elsewhere outside keeps the normal replay.
        const QPoint onButton = FButton->mapFromGlobal(event->globalPosition().toPoint());
        if (FButton->rect().contains(onButton))
            setAttribute(Qt::WA_NoMouseReplay);
    }
    QFrame::mousePressEvent(event);
}

void TServerDropDown::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

// A pick, Escape and a click outside all end in a hide, so OnClose is called from this one place.
void TServerDropDown::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    if (OnClose)
        OnClose();
}

void TServerDropDown::Pick(QListWidgetItem *Item)
{
    if (!Item || !(Item->flags() & Qt::ItemIsEnabled))
        return;
    // The name is copied before closing, because close() runs OnClose and a handler that refilled
    // the list would delete Item.
    const QString name = Item->text();
    close();
    if (OnSelect)
        OnSelect(name);
}

} // namespace console
