/*
 * Lets the user choose a name context by typing it, taking it from a history or clicking a
 * container in a tree. A click runs NodeSelected, which writes the node's name into the box;
 * SelectContext goes the other way and marks the node of a given text without changing the box. OK
 * trims the text, puts it into the history and accepts. The history is restored by the constructor
 * through the state keeper, so the caller can set the box's text straight after making the dialog.
 */
#include "console/uSetCx.h"

#include "console/DialogButtons.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/widgets/ComboBox98.h"
#include "nw/widgets/NWObjectsTree.h"
#include "platform/widgets/FormStateKeeper.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace console {

namespace {

const QString ItemsValue = QStringLiteral("ContextCombo.Items");
// Serves both as the last part of a path in SelectContext and as the text shown for the tree's
// nameless node.
const QString RootName = QStringLiteral("[Root]");
// Product-licence containers are no name context.
constexpr int LicenceContainerKind = 32;

} // namespace

TSetCxDlg::TSetCxDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SetCxDlg"));
    setWindowTitle(tr("Change NDS context"));
    setMinimumSize(240, 240);

    ContextCombo = new nw::TOrvekComboBox(this);
    ContextCombo->setObjectName(QStringLiteral("ContextCombo"));
    ContextCombo->SetHistoryLen(HistoryLen);
    ContextCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lbContext = new QLabel(tr("&Select new context:"), this);
    lbContext->setBuddy(ContextCombo);

    NWObjectsTree1 = new nw::TNWObjectsTree(this);
    NWObjectsTree1->setObjectName(QStringLiteral("NWObjectsTree1"));
    NWObjectsTree1->setHeaderHidden(true);
    NWObjectsTree1->setMouseTracking(true);
    NWObjectsTree1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    NWObjectsTree1->setRootIsDecorated(true);
    NWObjectsTree1->SetShowOnlyCx(true);
    NWObjectsTree1->SetShowAll(true);
    NWObjectsTree1->SetShowRootCx(true);
    NWObjectsTree1->SetShowTree(false);
    NWObjectsTree1->OnFilter = [](const QByteArray &, const QByteArray &ObjClass, int) {
        return nw::ObjectKindOfClass(ObjClass) != LicenceContainerKind;
    };
    connect(NWObjectsTree1, &nw::TNWObjectsTree::SelectionChange, this, &TSetCxDlg::NodeSelected);

    const TDialogButtons buttons = MakeDialogButtons(this);
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;
    // OK goes through OKBtnClick and not straight to accept, because the text must enter the
    // history first.
    connect(OKBtn, &QPushButton::clicked, this, &TSetCxDlg::OKBtnClick);
    AddHelpKey(this, HelpContext);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbContext);
    layout->addWidget(ContextCombo);
    layout->addWidget(NWObjectsTree1, 1);
    layout->addWidget(buttons.Box);
    setTabOrder(ContextCombo, NWObjectsTree1);
    setTabOrder(NWObjectsTree1, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    // This size is set before the keeper restores the dialog, so it does not override a stored
    // place.
    resize(380, 420);

    FState = new platform::FormStateKeeper(this, Section());
    // Both handlers have to be registered before restore() is called below. Refilling clears the
    // box, so the text shown is saved first and put back last, with signals blocked in between.
    // Empty entries are skipped and do not count towards HistoryLen: of 25 stored entries with 2
    // empty ones among the first 20, the first 22 are read to give 20.
    FState->onRestore([this](platform::FormState &State) {
        const QString shown = ContextCombo->currentText();
        const QSignalBlocker blocker(ContextCombo);
        ContextCombo->clear();
        for (const QString &item : State.readList(ItemsValue))
            if (!item.isEmpty() && ContextCombo->count() < HistoryLen)
                ContextCombo->addItem(item);
        // The first item added became current by itself; no entry may stay chosen behind the text
        // put back.
        ContextCombo->setCurrentIndex(-1);
        ContextCombo->setEditText(shown);
    });
    FState->onSave([this](platform::FormState &State) {
        QStringList items;
        for (int i = 0; i < ContextCombo->count(); ++i)
            items.append(ContextCombo->itemText(i));
        State.writeList(ItemsValue, items);
    });
    // The history is there before the caller puts the current context into the box.
    FState->restore();
}

TSetCxDlg::~TSetCxDlg() = default;

QString TSetCxDlg::Context() const
{
    return ContextCombo->currentText().trimmed();
}

bool TSetCxDlg::SelectContext(const QString &Text)
{
    // Otherwise marking the node would run NodeSelected and replace the text in the box.
    const QSignalBlocker blocker(NWObjectsTree1);
    // The tree names its nodes without types: "OU=SALES.O=ORVEK" is found as "SALES.ORVEK".
    QStringList parts = Text.trimmed().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // Without a '=' indexOf gives -1, so mid(0) keeps the whole part. ".OU=SALES.O=ORVEK" loses
    // its leading dot in the split, becomes "SALES" and "ORVEK", and is tried as
    // "SALES.ORVEK.[Root]", then as "SALES.ORVEK".
    for (QString &part : parts)
        part = part.mid(part.indexOf(QLatin1Char('=')) + 1);
    const QString name = parts.join(QLatin1Char('.'));
    const QString withRoot = name + QLatin1Char('.') + RootName;
    for (const QString &path : {withRoot, name}) {
        // Cleared before each try, so a current item afterwards can only come from this path and
        // not from an earlier selection.
        NWObjectsTree1->setCurrentItem(nullptr);
        NWObjectsTree1->SelectPath(nw::AnsiToOemStr(path));
        if (NWObjectsTree1->currentItem())
            return true;
    }
    return false;
}

void TSetCxDlg::NodeSelected()
{
    QTreeWidgetItem *node = NWObjectsTree1->currentItem();
    // A selection that was cleared has no node; the text in the box then stays as it is.
    if (!node)
        return;
    QString name = nw::OemToAnsiStr(NWObjectsTree1->GetNodeName(node));
    if (name.isEmpty())
        name = RootName;
    ContextCombo->setEditText(name);
}

void TSetCxDlg::OKBtnClick()
{
    const QString text = Context();
    ContextCombo->AddToHistory(text);
    // The caller reads the box after OK, so it is given the same trimmed text as the history.
    ContextCombo->setEditText(text);
    accept();
}

void TSetCxDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ContextCombo->setFocus(Qt::OtherFocusReason);
    // With the whole text selected, the first key typed replaces the present context.
    ContextCombo->lineEdit()->selectAll();
}

} // namespace console
