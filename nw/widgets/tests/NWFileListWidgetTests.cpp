// The file list widget on a lab directory: what a user sees of it at 100% and 200%, used with the
// keyboard, its header sorting and kept in the window's section.
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/widgets/FileIcons.h"
#include "nw/widgets/NWFileListWidget.h"
#include "platform/FormState.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace nw;
using namespace std::chrono_literals;

namespace {

// FS1's SYS:PUBLIC with folders, files of names with accents and of many sizes, and a hidden
// file, listed by the client (which brings the folders too) into a list shown beside a line
// edit, so that the focus can come to it by Tab.
class FileListWidgetTest : public ::testing::Test
{
protected:
    FileListWidgetTest()
        : savedConfig(qgetenv("NODEWARDEN_CONFIG")), savedTheme(QIcon::themeName()),
          savedThemePaths(QIcon::themeSearchPaths())
    {
        qputenv("NODEWARDEN_CONFIG", config.path().toLocal8Bit());
        // As the programs show it; the offscreen platform knows no system folder of themes.
        QIcon::setThemeSearchPaths(savedThemePaths +
                                   QStringList{QStringLiteral("/usr/share/icons")});
        QIcon::setThemeName(QStringLiteral("breeze"));
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        const QDateTime at = testsupport::LabWorld::startTime();
        const auto made = [&](int days) {
            return lab::server::fs::EntrySettings{.created = at.addDays(-400 - days),
                                                  .modified = at.addDays(-days).addSecs(days * 97)};
        };
        world.dir("FS1", "SYS:PUBLIC\\DOCS", made(30))
            .dir("FS1", "SYS:PUBLIC\\Bilder", made(12))
            .file("FS1", QStringLiteral("SYS:PUBLIC\\Ärger.txt"), QByteArray(1234, 'a'), made(3))
            .file("FS1", QStringLiteral("SYS:PUBLIC\\Übersicht 2026.pdf"), QByteArray(1234567, 'u'),
                  made(1))
            .file("FS1", QStringLiteral("SYS:PUBLIC\\café menu.doc"), QByteArray(45678, 'c'),
                  made(7))
            .file("FS1", "SYS:PUBLIC\\REPORT.TXT", QByteArray(987, 'r'), made(2))
            .file("FS1", "SYS:PUBLIC\\LOGIN.EXE", QByteArray(123456, 'x'), made(90))
            .file("FS1", "SYS:PUBLIC\\NOTES", QByteArray(5, 'n'), made(5))
            .file("FS1", "SYS:PUBLIC\\SECRET.DAT", QByteArray(64, 's'),
                  {.attributes = nwc::FA_HIDDEN,
                   .created = at.addDays(-500),
                   .modified = at.addDays(-44)})
            .file("FS1", "SYS:PUBLIC\\picture.png", QByteArray(20480, 'p'), made(20));
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");

        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(list);
        layout->addWidget(edit);
        list->List().ShowIcons = true;
        list->List().OnTerminateScanning = [this] { ++terminated; };
        list->List().OnUpdateList = [this](TFileListThread &) { list->List().FillItems(true); };
        list->List().SetConnRef(fs1);
        list->List().SetScanDirs(true);
    }
    ~FileListWidgetTest() override
    {
        QIcon::setThemeName(savedTheme);
        QIcon::setThemeSearchPaths(savedThemePaths);
        qputenv("NODEWARDEN_CONFIG", savedConfig);
    }

    void ListPublic()
    {
        const int before = terminated;
        list->List().SetDirectory("SYS:PUBLIC");
        ASSERT_TRUE(ServeHandOversUntil([&] { return terminated > before; }, 30s));
    }
    QString Name(int Row) { return list->model()->index(Row, FLC_Name).data().toString(); }
    int RowOf(const QString &Name)
    {
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            if (this->Name(row) == Name)
                return row;
        }
        return -1;
    }
    // The darkest pixel of a row's name: the hidden file's grey never comes near the black of
    // the others.
    int Darkest(const QImage &Picture, int Row, qreal Scale)
    {
        const QRect cell = list->visualRect(list->model()->index(Row, FLC_Name))
                               .translated(list->viewport()->mapTo(&window, QPoint(0, 0)));
        int darkest = 255;
        for (int y = int(cell.top() * Scale); y < int(cell.bottom() * Scale); ++y) {
            for (int x = int((cell.left() + 24) * Scale); x < int(cell.right() * Scale); ++x)
                darkest = std::min(darkest, qGray(Picture.pixel(x, y)));
        }
        return darkest;
    }

    QTemporaryDir config;
    QByteArray savedConfig;
    QString savedTheme;
    QStringList savedThemePaths;
    testsupport::LabWorld world;
    ClientInterfaceScope scope{world.client()};
    ScopedSet road{SetRP_DirScan, false};
    ScopedSet icons{SetShellIconLookup, TFileIconStore::Instance().Lookup()};
    nwc::ConnRef fs1 = 0;
    QWidget window;
    QLineEdit *edit = new QLineEdit;
    TNWFileListWidget *list = new TNWFileListWidget;
    int terminated = 0;
};

TEST_F(FileListWidgetTest, AtHundredAndTwoHundredPercent)
{
    ListPublic();
    window.resize(760, 330);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A click on the name's header sorts by it, folders first.
    QHeaderView *header = list->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(FLC_Name) + 10, header->height() / 2));
    EXPECT_EQ(header->sortIndicatorSection(), FLC_Name);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(Name(0), "Bilder");
    EXPECT_EQ(Name(1), "DOCS");
    list->List().SetSelected(RowOf("REPORT.TXT"), true);
    // The icons of the rows drawn come from the icon thread, each row redrawn as its icon
    // arrives.
    const QModelIndex picture = list->model()->index(RowOf("picture.png"), FLC_Name);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return picture.data(TFileListModel::ImageIndexRole).toInt() ==
               TFileIconStore::Instance().FileIcon(QStringLiteral("picture.png"));
    }));
    EXPECT_NE(picture.data(TFileListModel::ImageIndexRole).toInt(), DefaultIcon());
    QApplication::processEvents();

    // At 200% the program runs again with that scale, as a user with that setting sees it.
    const bool doubled = testsupport::atDoubleScale();
    const qreal scale = doubled ? 2 : 1;
    const QString shot = testsupport::saveScreenshot(
        window, doubled ? QStringLiteral("FileListView@200") : QStringLiteral("FileListView"));
    ASSERT_FALSE(shot.isEmpty());
    const QImage image(shot);
    EXPECT_EQ(image.size(), window.size() * scale);
    EXPECT_GT(Darkest(image, RowOf("SECRET.DAT"), scale), 90);
    EXPECT_LT(Darkest(image, RowOf("NOTES"), scale), 60);
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
        EXPECT_TRUE(
            QFile::exists(QFileInfo(shot).dir().filePath(QStringLiteral("FileListView@200.png"))));
    }
    // Sizes stand right-aligned in their column, directories without one.
    const QRect size = list->visualRect(list->model()->index(RowOf("REPORT.TXT"), FLC_Size));
    EXPECT_EQ(list->model()->index(0, FLC_Size).data().toString(), QString());
    EXPECT_EQ(list->model()->index(RowOf("Übersicht 2026.pdf"), FLC_Size).data().toString(),
              "1,234,567");
    EXPECT_GT(size.width(), list->fontMetrics().horizontalAdvance("1,234,567"));
}

// A row is as high whether or not its entry's icon is known yet: the view takes one row's
// height for all its rows, and a list whose first row came before its icon would be drawn
// lower than the same list once the icons are there.
TEST_F(FileListWidgetTest, EveryRowIsAsHighAsARowWithAnIcon)
{
    list->List().ShowIcons = false;
    ListPublic();
    window.resize(760, 330);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QModelIndex folder = list->model()->index(RowOf("DOCS"), FLC_Name);
    const QModelIndex file = list->model()->index(RowOf("REPORT.TXT"), FLC_Name);
    ASSERT_FALSE(TFileIconStore::Instance()
                     .Icon(folder.data(TFileListModel::ImageIndexRole).toInt())
                     .isNull());
    ASSERT_EQ(file.data(TFileListModel::ImageIndexRole).toInt(), -1) << "no icon looked up";
    const int high = list->sizeHintForRow(folder.row());
    EXPECT_GE(high, list->iconSize().height());
    for (int row = 0; row < list->model()->rowCount(); ++row)
        EXPECT_EQ(list->sizeHintForRow(row), high) << Name(row).toStdString();
    EXPECT_EQ(list->visualRect(file).height(), high);
}

TEST_F(FileListWidgetTest, UsedWithTheKeyboard)
{
    ListPublic();
    list->SortItems(FLC_Name, true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus());

    // Typing a name's beginning goes to it; the same letter again to the next.
    QTest::keyClicks(list, "re");
    EXPECT_EQ(list->List().GetFocusedIndex(), RowOf("REPORT.TXT"));
    EXPECT_EQ(list->List().SelectedFile()->Name, "REPORT.TXT");
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_Udiaeresis, Qt::NoModifier, QStringLiteral("ü"));
    QApplication::sendEvent(list, &umlaut);
    EXPECT_EQ(list->List().GetFocusedIndex(), RowOf(QStringLiteral("Übersicht 2026.pdf")));
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClicks(list, "zz");
    EXPECT_EQ(list->List().GetFocusedIndex(), RowOf(QStringLiteral("Übersicht 2026.pdf")));

    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(list->List().GetFocusedIndex(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(list->List().GetFocusedIndex(), 2);
    EXPECT_TRUE(list->List().IsSelected(1));
    EXPECT_TRUE(list->List().IsSelected(2));
    EXPECT_FALSE(list->List().IsSelected(0));
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->List().GetFocusedIndex(), list->model()->rowCount() - 1);
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list->List().SelSize(), 1234 + 1234567 + 45678 + 987 + 123456 + 5 + 64 + 20480);
}

TEST_F(FileListWidgetTest, TheHeaderAndTheSortAreKeptInTheWindowsSection)
{
    ListPublic();
    list->header()->resizeSection(FLC_Size, 123);
    list->SortItems(FLC_Type, false);
    platform::FormState state(QStringLiteral("Test"));
    list->SaveState(state, QStringLiteral("Files"));
    EXPECT_EQ(state.readInteger(QStringLiteral("FilesSort")), 8);

    TNWFileListWidget again;
    again.RestoreState(state, QStringLiteral("Files"));
    EXPECT_EQ(again.header()->sectionSize(FLC_Size), 123);
    EXPECT_EQ(again.List().GetSortState(), 8);
    EXPECT_EQ(again.header()->sortIndicatorSection(), FLC_Type);
    EXPECT_EQ(again.header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

} // namespace
