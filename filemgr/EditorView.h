#pragma once
// The text editor's text pane (`TEditorView`): a plain-text QTextEdit with the editor's own
// keys and a margin of bookmarks. Insert switches between inserting and overwriting; Enter with
// auto-indentation on starts the new line with the blanks that start the current one;
// Ctrl+Shift+0..9 sets (or, on the same line, clears) bookmark 0..9 and Ctrl+0..9 goes to it.
// A bookmark follows its line through edits, and the margin shows its digit. Main thread.

#include <QtGui/QTextCursor>
#include <QtWidgets/QTextEdit>
#include <array>
#include <optional>

namespace filemgr {

class TEditorView : public QTextEdit
{
    Q_OBJECT
public:
    static constexpr int Bookmarks = 10;
    // Pixels left of and right of the text (the left one holds the bookmarks).
    static constexpr int LeftMargin = 15;
    static constexpr int RightMargin = 5;

    explicit TEditorView(QWidget *parent = nullptr);
    ~TEditorView() override;

    bool AutoIndent() const { return FAutoIndent; }
    void SetAutoIndent(bool On) { FAutoIndent = On; }

    // Sets bookmark N on the caret's line; a bookmark already on that line is cleared instead.
    void ToggleBookmark(int N);
    // Moves the caret to the start of bookmark N's line; false when N is not set.
    bool GoToBookmark(int N);
    // The 0-based line of bookmark N, when set.
    std::optional<int> BookmarkLine(int N) const;
    void ClearBookmarks();

Q_SIGNALS:
    // Insert or overwrite changed.
    void InsertModeChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class TBookmarkMargin;
    void PaintMargin(QWidget &Margin);

    QWidget *FMargin;
    bool FAutoIndent = false;
    // A cursor sits at the start of the marked line and moves with the text; null when unset.
    std::array<QTextCursor, Bookmarks> FMarks;
};

} // namespace filemgr
