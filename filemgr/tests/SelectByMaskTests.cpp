// Selecting and unselecting the disk manager's files by mask: which entries end selected for
// each command, from its button and from the keypad, Cancel changing nothing, and the mask
// dialog's history.
#include "filemgr/SelectByMask.h"
#include "filemgr/tests/DiskManPageWorld.h"
#include "filemgr/uFileMaskDlg.h"
#include "nw/widgets/ComboBox98.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtGui/QImage>
#include <QtWidgets/QToolButton>

using namespace nw;
using filemgr::TDiskManForm;
using filemgr::TFileMaskDlg;

namespace {

// Runs Act on the dialog that comes up next, once it shows.
void OnNextDialog(const std::function<void(QWidget &)> &Act)
{
    // This has to be called before the dialog is opened, because opening it blocks the caller
    // until it closes, and Act runs from inside that wait. Act is copied into the callback since
    // this function has returned by then. Locals that Act refers to stay alive because their owner
    // is still blocked.
    testsupport::whenReady([] { return QApplication::activeModalWidget() != nullptr; },
                           [Act] { Act(*QApplication::activeModalWidget()); },
                           QStringLiteral("the next dialog"));
}

class SelectByMaskTest : public filemgr::testing::DiskManPageTest
{
protected:
    SelectByMaskTest()
    {
        world.file("FS1", "SYS:PUBLIC\\A.BAT", QByteArray(10, 'a'))
            .file("FS1", "SYS:PUBLIC\\B.BAT", QByteArray(10, 'b'));
    }
    // Every row is set, to selected or to not selected, so nothing remains from the case before.
    void Select(const QStringList &Names)
    {
        TNWFileListView &list = page->FileView().List();
        for (int row = 0; row < list.GetItemCount(); ++row)
            list.SetSelected(row, Names.contains(QString::fromLatin1(list.GetFile(row)->Name)));
    }
    // The names come back sorted, so expected lists must be in alphabetical order, whatever the
    // order of the rows.
    QStringList Selected()
    {
        TNWFileListView &list = page->FileView().List();
        QStringList names;
        for (int row = 0; row < list.GetItemCount(); ++row)
            if (list.Selection().isRowSelected(row))
                names << QString::fromLatin1(list.GetFile(row)->Name);
        names.sort();
        return names;
    }
};

TEST_F(SelectByMaskTest, MatchesEndSelectedOrUnselected)
{
    TDiskManForm &p = Opened();
    GoTo("SYS:PUBLIC");
    // A click on a disabled button does nothing, so no dialog would come up and the cases below
    // would fail for a misleading reason.
    ASSERT_TRUE(p.SelectBtn().isEnabled());
    ASSERT_TRUE(p.UnselectBtn().isEnabled());
    enum How { Button, Keypad };
    const struct
    {
        QStringList before;
        bool select;
        How how;
        const char *mask;
        bool ok;
        QStringList after;
    } cases[] = {
        {{"LOGIN.EXE", "NOTES"}, true, Button, "*.BAT", true, {"A.BAT", "B.BAT"}},
        {{"LOGIN.EXE", "A.BAT"}, false, Button, "*.BAT", true, {"LOGIN.EXE"}},
        {{"NOTES"}, true, Keypad, "*.EXE;*.TXT", true, {"LOGIN.EXE", "REPORT.TXT"}},
        {{"NOTES", "A.BAT", "B.BAT"}, false, Keypad, "a.bat, notes", true, {"B.BAT"}},
        {{"NOTES"}, true, Button, "*.BAT", false, {"NOTES"}},
        {{"NOTES", "A.BAT"}, false, Keypad, "*.*", false, {"A.BAT", "NOTES"}},
    };
    // Selecting replaces the old selection: in the first case LOGIN.EXE and NOTES give way to the
    // two BAT files. Unselecting only takes away, so "a.bat, notes" leaves B.BAT and shows that
    // case is ignored and that a comma separates masks as a semicolon does. With ok false the
    // selection must stay as it was.
    for (const auto &c : cases) {
        Select(c.before);
        QString caption;
        OnNextDialog([&](QWidget &dialog) {
            caption = dialog.windowTitle();
            auto &mask = static_cast<TFileMaskDlg &>(dialog);
            mask.FileMask().setEditText(QString::fromLatin1(c.mask));
            // Either call ends the dialog, which lets the click or key press below return, so the
            // checks after it see the finished selection.
            c.ok ? mask.accept() : mask.reject();
        });
        if (c.how == Button) {
            (c.select ? p.SelectBtn() : p.UnselectBtn()).click();
        } else {
            p.FileView().setFocus();
            // The modifier marks the key as the keypad's own plus or minus and not the one in the
            // main block.
            QTest::keyClick(&p.FileView(), c.select ? Qt::Key_Plus : Qt::Key_Minus,
                            Qt::KeypadModifier);
        }
        // The caption was read while the dialog was open. It stays empty, and fails here, if no
        // dialog appeared.
        EXPECT_EQ(caption, c.select ? "Select files" : "Unselect files") << c.mask;
        EXPECT_EQ(Selected(), c.after) << c.mask << (c.ok ? "" : " cancelled");
    }
}

TEST_F(SelectByMaskTest, TheMaskHistoryKeepsTheLastTen)
{
    // Each call uses a new dialog, so a mask seen by a later one has passed through the stored
    // history and not through a widget that was kept.
    const auto confirm = [](const QString &Mask, bool Ok) {
        TFileMaskDlg dialog;
        OnNextDialog([&](QWidget &) {
            dialog.FileMask().setEditText(Mask);
            Ok ? dialog.accept() : dialog.reject();
        });
        dialog.exec();
    };
    // The dialog is built and read but never shown, so looking at the history does not confirm
    // anything or change it.
    const auto items = [] {
        TFileMaskDlg dialog;
        QStringList list;
        for (int i = 0; i < dialog.FileMask().count(); ++i)
            list << dialog.FileMask().itemText(i);
        return std::pair{list, dialog.Mask()};
    };
    EXPECT_EQ(items().first, QStringList({"*.*", "*.EXE", "*.BAT"})) << "the first time";
    confirm(QStringLiteral("*.TXT"), true);
    EXPECT_EQ(items().first, QStringList({"*.TXT", "*.*", "*.EXE", "*.BAT"}));
    EXPECT_EQ(items().second, "*.TXT");
    confirm(QStringLiteral("*.BAT"), true);
    EXPECT_EQ(items().first, QStringList({"*.TXT", "*.*", "*.EXE", "*.BAT"}))
        << "an entry already there is not moved";
    confirm(QStringLiteral("*.ZZZ"), false);
    EXPECT_EQ(items().first, QStringList({"*.TXT", "*.*", "*.EXE", "*.BAT"})) << "Cancel";
    // Ten new masks join the four already there, which makes 14 different ones. The oldest must
    // drop out, *.TXT among them, and *.9, confirmed last, stands first.
    for (int i = 0; i < 10; ++i)
        confirm(QStringLiteral("*.%1").arg(i), true);
    const QStringList last = items().first;
    EXPECT_EQ(last.size(), TFileMaskDlg::HistoryLen);
    EXPECT_EQ(last.first(), "*.9");
    EXPECT_FALSE(last.contains("*.TXT")) << last.join(',').toStdString();

    // The "*" button puts back the mask of all files.
    TFileMaskDlg dialog;
    dialog.setWindowTitle(QStringLiteral("Select files"));
    dialog.AllFilesBtn().click();
    EXPECT_EQ(dialog.Mask(), "*.*");
    dialog.show();
    // Pending events are handled first so that the dialog is laid out before its picture is taken.
    QApplication::processEvents();
    const bool doubled = testsupport::atDoubleScale();
    const QString shot = testsupport::saveScreenshot(
        dialog, doubled ? QStringLiteral("FileMaskDlg@200") : QStringLiteral("FileMaskDlg"));
    // The picture is measured in device pixels and the dialog in logical ones, so at double scale
    // each side of the picture is twice as long.
    EXPECT_EQ(QImage(shot).size(), dialog.size() * (doubled ? 2 : 1));
    // Only the normal run starts the double-scale one, which would otherwise start itself again
    // without end.
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
