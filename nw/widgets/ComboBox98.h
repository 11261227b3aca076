#pragma once
// The completing combo boxes of the suite. TComboBox98 completes the typed text from its own
// items: the first item (in item order) whose upper-case text begins with the typed text gives
// the rest, appended and selected so that typing on replaces it. TOrvekComboBox adds a history
// of entered texts, owner-drawn items and a close-up signal. Main thread.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QComboBox>
#include <functional>

class QAbstractItemDelegate;
class QLineEdit;
class QPainter;

namespace nw {

// The completion a box offers for text, given its items: the rest of the first item whose
// upper-case text begins with the upper-case text, in the item's own case; empty for none.
QString ItemCompletion(const QStringList &Items, const QString &Text);

// Whether the completion step runs at all after a change of the text: Complete on, an edit
// field, not after Backspace or Delete (LastKey is a Qt key code), text not empty and at least
// MinLength long.
bool ShouldComplete(bool Complete, bool Editable, int LastKey, const QString &Text, int MinLength);

class TComboBox98 : public QComboBox
{
    Q_OBJECT
public:
    // Editable, without Qt's own completer and without inserting typed texts on Return: the
    // box completes by its own rule, and only AddToHistory (or the caller) adds items.
    explicit TComboBox98(QWidget *parent = nullptr);

    bool Complete() const { return FComplete; }
    void SetComplete(bool on) { FComplete = on; }
    int MinLengthComplete() const { return FMinLengthComplete; }
    void SetMinLengthComplete(int length) { FMinLengthComplete = length; }
    // May change the completion or refuse it (Accept false).
    std::function<void(int LastKey, bool &Accept, QString &Completion)> OnComplete;

    // The text to append to Text; empty for none.
    virtual QString GetCompletion(const QString &Text);

    // Qt key code of the last key pressed in the box; 0 before any.
    int LastKey() const { return FLastKey; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void TextEdited(const QString &Text);
    // Follows the box's line edit, which setEditable and setLineEdit replace.
    void HookLineEdit();

    QPointer<QLineEdit> FHookedEdit;
    bool FComplete = true;
    int FMinLengthComplete = 0;
    int FLastKey = 0; // Qt key code of the last key pressed in the box
};

class TOrvekItemDelegate;

class TOrvekComboBox : public TComboBox98
{
    Q_OBJECT
public:
    explicit TOrvekComboBox(QWidget *parent = nullptr);

    // 0: no history.
    int HistoryLen() const { return FHistoryLen; }
    void SetHistoryLen(int length) { FHistoryLen = length; }
    // Puts Text in front of the items unless it is empty or there already (compared without
    // regard to case; an entry present is not moved); the oldest beyond HistoryLen goes.
    void AddToHistory(const QString &Text);

    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool on);
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int height);
    // While an item is drawn: whether it is drawn into the edit field (the current item) rather
    // than into the drop-down list.
    bool DrawingEdit() const { return FDrawingEdit; }

    // With OwnerDraw: paints one item; the default paints its text.
    std::function<void(QPainter &Painter, const QRect &Rect, int Index, bool Selected)> OnDrawItem;
    // With OwnerDraw: may change the height of an item, preset to ItemHeight.
    std::function<void(int Index, int &Height)> OnMeasureItem;

    // Emits CloseUp when the list was open.
    void hidePopup() override;

Q_SIGNALS:
    // The drop-down list closed.
    void CloseUp();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class TOrvekItemDelegate;
    QAbstractItemDelegate *FPlainDelegate = nullptr; // the style's, while not owner-drawn
    TOrvekItemDelegate *FOwnerDelegate = nullptr;
    int FHistoryLen = 0;
    bool FOwnerDraw = false;
    int FItemHeight = 16;
    bool FDrawingEdit = false;
};

// History insertion as the box does it, on a plain list (for callers that keep the list
// elsewhere, and for tests).
void AddToHistoryList(QStringList &Items, const QString &Text, int HistoryLen);

} // namespace nw
