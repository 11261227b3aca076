/*
 * Adds a replacement box, two check boxes and a third way of ending to the dialog that
 * TFindTextDlg builds. The constructor puts its widgets into the base's FTextRows, FOptionRows and
 * Buttons, and calls FinishCreate once they exist. RestoreState, SaveState and AddToHistories run
 * the base's part first and then handle the added controls, so one FormState carries both sets.
 * Callers read the choice from the dialog's result and the accessors.
 */
#include "filemgr/uTextReplaceDlg.h"

#include "nw/widgets/ComboBox98.h"
#include "platform/FormState.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace filemgr {

namespace {

// RestoreState and SaveState share these names; changing one drops the value users have already
// stored under it.
const QString WholeWordsValue = QStringLiteral("CB_WholeWords.Checked");
const QString PromptOnReplaceValue = QStringLiteral("CB_PromptOnReplace.Checked");
const QString ReplaceTextValue = QStringLiteral("EdReplaceText.Text");
const QString ReplaceItemsValue = QStringLiteral("EdReplaceText.Items");

} // namespace

TTextReplaceDlg::TTextReplaceDlg(QWidget *parent) : TFindTextDlg(parent, HelpContext)
{
    setObjectName(QStringLiteral("TextReplaceDlg"));
    setWindowTitle(tr("Replace text"));

    EdReplaceText = HistoryBox("EdReplaceText");
    LbReplaceText = new QLabel(tr("&Replace with:"), this);
    LbReplaceText->setBuddy(EdReplaceText);
    FTextRows->addWidget(LbReplaceText, 1, 0);
    FTextRows->addWidget(EdReplaceText, 1, 1);
    setTabOrder(EdFindText, EdReplaceText);

    CB_WholeWords = new QCheckBox(tr("&Whole words only"), this);
    CB_WholeWords->setObjectName(QStringLiteral("CB_WholeWords"));
    CB_PromptOnReplace = new QCheckBox(tr("&Prompt on replace"), this);
    CB_PromptOnReplace->setObjectName(QStringLiteral("CB_PromptOnReplace"));
    CB_PromptOnReplace->setChecked(true);
    // Case and whole words say what matches, global and prompt how the replacing goes.
    FOptionRows->insertWidget(1, CB_WholeWords);
    // Position 3 counts the box just inserted at 1, so the two inserts must keep this order. The
    // tab chain below follows the same row: case, whole words, global, prompt.
    FOptionRows->insertWidget(3, CB_PromptOnReplace);
    setTabOrder(CB_CaseSensitive, CB_WholeWords);
    setTabOrder(CB_WholeWords, CB_GlobalSearch);
    setTabOrder(CB_GlobalSearch, CB_PromptOnReplace);

    ReplaceAllBtn = Buttons->addButton(tr("Replace &All"), QDialogButtonBox::AcceptRole);
    ReplaceAllBtn->setObjectName(QStringLiteral("ReplaceAllBtn"));
    // The button box sends every accepting button to accepted(); this one ends differently.
    disconnect(Buttons, &QDialogButtonBox::accepted, this, nullptr);
    // OK ends with QDialog::Accepted, which is 1, and Replace All with mrAll, which is 8, so a
    // caller testing for Accepted alone misses the second. Other buttons match neither branch
    // here.
    connect(Buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton *Button) {
        if (Button == OKBtn)
            accept();
        else if (Button == ReplaceAllBtn)
            done(mrAll);
    });

    FinishCreate();
}

TTextReplaceDlg::~TTextReplaceDlg() = default;

QString TTextReplaceDlg::ReplaceText() const
{
    return EdReplaceText->currentText();
}

void TTextReplaceDlg::SetReplaceText(const QString &Text)
{
    EdReplaceText->setEditText(Text);
}

bool TTextReplaceDlg::WholeWords() const
{
    return CB_WholeWords->isChecked();
}

bool TTextReplaceDlg::PromptOnReplace() const
{
    return CB_PromptOnReplace->isChecked();
}

void TTextReplaceDlg::RestoreState(const platform::FormState &State)
{
    TFindTextDlg::RestoreState(State);
    CB_WholeWords->setChecked(State.readBool(WholeWordsValue, CB_WholeWords->isChecked()));
    // The box's present state is the fallback, so with nothing stored the prompt stays on, as the
    // constructor set it.
    CB_PromptOnReplace->setChecked(
        State.readBool(PromptOnReplaceValue, CB_PromptOnReplace->isChecked()));
    RestoreHistory(EdReplaceText, State, ReplaceItemsValue, ReplaceTextValue);
}

void TTextReplaceDlg::SaveState(platform::FormState &State) const
{
    TFindTextDlg::SaveState(State);
    State.writeBool(WholeWordsValue, CB_WholeWords->isChecked());
    State.writeBool(PromptOnReplaceValue, CB_PromptOnReplace->isChecked());
    SaveHistory(EdReplaceText, State, ReplaceItemsValue, ReplaceTextValue);
}

void TTextReplaceDlg::AddToHistories()
{
    TFindTextDlg::AddToHistories();
    EdReplaceText->AddToHistory(EdReplaceText->currentText());
}

} // namespace filemgr
