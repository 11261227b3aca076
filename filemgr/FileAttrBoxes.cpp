/*
 * Shows a group of three-state attribute boxes and turns them into attribute bits. The boxes
 * themselves hold the state: a click or a menu choice copies it into an array, lets the shared
 * dialog rules adjust that array, then writes it back and works out again which boxes are enabled.
 * Reading the bits takes the same round trip.
 */
#include "filemgr/FileAttrBoxes.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

namespace filemgr {

namespace {

// Three columns, read down: the common bits, then the inhibits and the server's own.
constexpr int Rows = 5;

} // namespace

TFileAttrBoxes::TFileAttrBoxes(bool FollowReadOnly, bool WithGrayAll, QWidget *Parent)
    : QGroupBox(tr("Attributes"), Parent), FMenu(new QMenu(this)),
      FNote(new QLabel(tr("(Grayed =  don't change)"), this)), FFollowReadOnly(FollowReadOnly)
{
    setObjectName(QStringLiteral("AttrBoxes"));
    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(16);
    for (int i = 0; i < AttrBoxCount; ++i) {
        auto *box =
            new QCheckBox(QCoreApplication::translate("filemgr", AttrBoxDefs[i].Caption), this);
        box->setObjectName(QString::fromLatin1(AttrBoxDefs[i].Name));
        box->setTristate(true);
        // Every box starts grayed, so an untouched group asks for no change.
        box->setCheckState(Qt::PartiallyChecked);
        // Qt emits clicked for the user's clicks but not for setCheckState, so SetStates can write
        // the boxes without coming back here.
        connect(box, &QCheckBox::clicked, this, [this] { Clicked(); });
        // Filled column by column: box 7 lands in row 2, column 1.
        grid->addWidget(box, i % Rows, i / Rows);
        FBoxes[i] = box;
    }
    FNote->setObjectName(QStringLiteral("NoteLabel"));
    FNote->setEnabled(false);
    grid->addWidget(FNote, Rows - 1, 2, Qt::AlignRight | Qt::AlignBottom);

    FMenu->addAction(tr("Clear All"), this, [this] { SetAll(Qt::Unchecked); });
    FMenu->addAction(tr("Set All"), this, [this] { SetAll(Qt::Checked); });
    if (WithGrayAll)
        FMenu->addAction(tr("Gray All"), this, [this] { SetAll(Qt::PartiallyChecked); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &At) { FMenu->popup(mapToGlobal(At)); });
    for (QCheckBox *box : FBoxes) {
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        // The point arrives in the box's own coordinates, so the box maps it, not the group.
        connect(box, &QWidget::customContextMenuRequested, this,
                [this, box](const QPoint &At) { FMenu->popup(box->mapToGlobal(At)); });
    }
    // Needs FBoxes filled, since States reads every entry.
    UpdateEnabled();
}

TAttrStates TFileAttrBoxes::States() const
{
    TAttrStates states;
    for (int i = 0; i < AttrBoxCount; ++i)
        states[i] = FBoxes[i]->checkState();
    return states;
}

// Takes the states as given; callers that want the ties applied run AttrBoxClicked first.
void TFileAttrBoxes::SetStates(const TAttrStates &States)
{
    for (int i = 0; i < AttrBoxCount; ++i)
        FBoxes[i]->setCheckState(States[i]);
    UpdateEnabled();
}

void TFileAttrBoxes::SetAll(Qt::CheckState State)
{
    TAttrStates states;
    states.fill(State);
    // A bulk choice passes through the same ties as a click, so boxes may end up differing from
    // State.
    AttrBoxClicked(states, FFollowReadOnly);
    SetStates(states);
}

TAttrBits TFileAttrBoxes::Read()
{
    TAttrStates states = States();
    const TAttrBits bits = ReadAttrBoxes(states);
    // Written back so that the boxes show the states the bits were read with.
    SetStates(states);
    return bits;
}

bool TFileAttrBoxes::AnyChange() const
{
    // Disabled boxes count too.
    for (QCheckBox *box : FBoxes)
        if (box->checkState() != Qt::PartiallyChecked)
            return true;
    return false;
}

void TFileAttrBoxes::Clicked()
{
    TAttrStates states = States();
    AttrBoxClicked(states, FFollowReadOnly);
    SetStates(states);
}

void TFileAttrBoxes::UpdateEnabled()
{
    // Don't Compress itself is always open to change; the group's own enabling covers all.
    const auto enabled = AttrBoxesEnabled(States());
    for (int i = 0; i < AttrBoxCount; ++i)
        FBoxes[i]->setEnabled(enabled[i]);
}

} // namespace filemgr
