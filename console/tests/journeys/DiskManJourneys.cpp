// Journeys through the disk manager: down the tree to a folder by its names, the Deleted files
// sheet listing what was deleted there and salvaging a file of it, the Trustees sheet following
// the folder and the server chosen, and files selected by a mask.

#include "console/tests/journeys/JourneyWorld.h"
#include "filemgr/ErasedListWidget.h"
#include "filemgr/FFileManPage.h"
#include "filemgr/NWErasedListView.h"
#include "filemgr/uErasedFilesForm.h"
#include "nw/uNWError.h"
#include "nw/widgets/NWDisksView.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

namespace journeys {
namespace {

using namespace console;

class DiskManJourney : public JourneyTest
{
protected:
    filemgr::TDiskManForm *DiskMan() { return Page<filemgr::TDiskManForm>(); }

    // The path the tree has selected, as the user reads it.
    QString Selected()
    {
        QString path = nw::OemToAnsiStr(DiskMan()->DiskView().GetSelectedPath());
        while (path.endsWith(u'\\'))
            path.chop(1);
        return path;
    }

    // Goes to the disk manager by its key, and down its tree as a user does: a click in the
    // tree, then each folder's name typed (the tree's type-ahead) and Right to open it.
    void OpenFolder(TJourney &Journey, const QStringList &Parts, bool OpenPage = true)
    {
        if (OpenPage)
            Journey.Keys(QStringLiteral("Ctrl+5"), [this] { return Idle(); })
                .WaitFor(QStringLiteral("the disk manager"),
                         [this] { return Idle() && PageShown(pgDiskMan); });
        Journey.Click(QStringLiteral("the tree"), [this]() -> QWidget * {
            nw::TNWDisksView &tree = DiskMan()->DiskView();
            return Idle() && tree.model()->rowCount() > 0 ? tree.viewport() : nullptr;
        });
        QString path;
        // The type-ahead takes a name typed after the last one's pause as a new one.
        auto typed = std::make_shared<QElapsedTimer>();
        for (qsizetype i = 0; i < Parts.size(); ++i) {
            if (i == 0)
                path = Parts[i] + u':';
            else
                path += (i == 1 ? QString() : QStringLiteral("\\")) + Parts[i];
            const QString target = path;
            Journey
                .Step(
                    QStringLiteral("type ") + Parts[i],
                    [this, target, typed] {
                        // Its parent open, the folder stands in the tree for the type-ahead.
                        nw::TNWDisksView &tree = DiskMan()->DiskView();
                        const nw::TTreeNodeId node = tree.FindPath(target);
                        return Idle() && node != 0 &&
                               !tree.visualRect(tree.IndexOfNode(node)).isEmpty() &&
                               (!typed->isValid() ||
                                typed->elapsed() > QApplication::keyboardInputInterval());
                    },
                    [name = Parts[i], typed] {
                        QTest::keyClicks(QApplication::focusWidget(), name);
                        typed->start();
                    })
                .WaitFor(target, [this, target] {
                    return Selected().compare(target, Qt::CaseInsensitive) == 0 ||
                           Selected().compare(target + u'\\', Qt::CaseInsensitive) == 0;
                });
            if (i + 1 < Parts.size())
                Journey.Keys(QStringLiteral("Right"));
        }
    }

    // A click on the tab of a sheet of the property panel.
    void ClickSheet(TJourney &Journey, filemgr::TDiskManForm::TSheet Sheet)
    {
        Journey.Step(
            QStringLiteral("sheet %1").arg(int(Sheet)),
            [this, Sheet] { return Idle() && DiskMan()->InfoPages().isTabVisible(Sheet); },
            [this, Sheet] {
                QTabBar *tabs = DiskMan()->InfoPages().tabBar();
                QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier,
                                  tabs->tabRect(Sheet).center());
            });
    }
};

TEST_F(DiskManJourney, TheDeletedFilesSheetListsAFoldersDeletedFilesAndSalvagesOne)
{
    const QString folder = QStringLiteral("DATA:SHARED\\Quarterly Reports");
    const int deleted = int(world.deletedFiles(QStringLiteral("FS1"), folder).size());
    ASSERT_GT(deleted, 1);
    Start();
    TJourney journey;
    OpenFolder(journey, {QStringLiteral("DATA"), QStringLiteral("SHARED"),
                         QStringLiteral("Quarterly Reports")});
    ClickSheet(journey, filemgr::TDiskManForm::SalvageSheet);
    filemgr::TErasedFilesForm *sheet = nullptr;
    QString name;
    journey
        .WaitFor(QStringLiteral("the folder's deleted files"),
                 [this, &sheet, deleted] {
                     sheet = &DiskMan()->ErasedFiles();
                     return Idle() && sheet->isVisible() && !sheet->View().IsScanning() &&
                            sheet->View().GetItemCount() == deleted;
                 })
        // A file whose name no live file has taken comes back under it.
        .Click(QStringLiteral("a deleted file"),
               [this, &sheet, &name, folder]() -> TSpot {
                   for (int row = 0; row < sheet->View().GetItemCount(); ++row) {
                       const QString candidate = nw::OemToAnsiStr(sheet->View().GetEntry(row).Name);
                       try {
                           world.entry(QStringLiteral("FS1"), folder + u'\\' + candidate);
                       } catch (const std::exception &) {
                           name = candidate;
                           filemgr::TErasedListWidget &list = sheet->ListWidget();
                           const QModelIndex at = list.model()->index(row, 0);
                           list.scrollTo(at);
                           return {list.viewport(), list.visualRect(at).center()};
                       }
                   }
                   return {};
               })
        .Then(QStringLiteral("one file selected"),
              [&sheet] { EXPECT_EQ(sheet->SelectedCount(), 1); });
    ASSERT_TRUE(journey.Run());

    // The Salvage button brings the file back.
    TJourney salvage;
    salvage.Click(QStringLiteral("Salvage"), [this, sheet]() -> QWidget * {
        auto *button = sheet->findChild<QToolButton *>(QStringLiteral("spb_Salvage"));
        return Idle() && button && button->isEnabled() ? button : nullptr;
    });
    salvage.WaitFor(QStringLiteral("the file back in the folder"), [this, folder, &name] {
        try {
            world.entry(QStringLiteral("FS1"), folder + u'\\' + name);
            return Idle();
        } catch (const std::exception &) {
            return false;
        }
    });
    salvage.WaitFor(QStringLiteral("the list without it"), [sheet, deleted] {
        return !sheet->View().IsScanning() && sheet->View().GetItemCount() == deleted - 1;
    });
    EXPECT_TRUE(salvage.Run());
    EXPECT_EQ(world.deletedFiles(QStringLiteral("FS1"), folder).size(), deleted - 1);
}

} // namespace
} // namespace journeys
