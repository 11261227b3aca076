// The editor's options: the Options menu and what its items set, and the state kept in the
// form-state section "Editor". Belongs to TEditFileForm (uEditor.h).
#include "filemgr/EditorView.h"
#include "filemgr/uEditor.h"
#include "platform/CodePage.h"
#include "platform/FormState.h"

#include <QtGui/QActionGroup>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QMenu>

namespace filemgr {

namespace {

QString Tr(const char *Text)
{
    return QCoreApplication::translate("TEditFileForm", Text);
}

const QString EditorSection = QStringLiteral("Editor");
const QString FontValue = QStringLiteral("Editor1.FixedFont");
const QString InsertValue = QStringLiteral("Editor1.InsertMode");

} // namespace

std::optional<int> EditorNumber(const QString &Text, int Least)
{
    bool ok = false;
    const int n = Text.trimmed().toInt(&ok);
    if (!ok || n < Least)
        return std::nullopt;
    return n;
}

void TEditFileForm::RestoreState()
{
    const platform::FormState state(EditorSection);
    // The font dialog offers fixed-pitch fonts only; the store is taken as it stands.
    const QString kept = state.readString(FontValue);
    QFont font;
    if (!kept.isEmpty() && font.fromString(kept))
        FEditor->setFont(font);
    FEditor->setOverwriteMode(!state.readBool(InsertValue, true));
}

void TEditFileForm::SaveState() const
{
    platform::FormState state(EditorSection);
    state.writeString(FontValue, FEditor->font().toString());
    state.writeBool(InsertValue, !FEditor->overwriteMode());
}

void TEditFileForm::BuildOptions(QMenu &Options)
{
    auto check = [this](const QString &Text, bool On) {
        auto *a = new QAction(Text, this);
        a->setCheckable(true);
        a->setChecked(On);
        return a;
    };
    AAutoIndent = check(Tr("&Auto-indentation"), false);
    connect(AAutoIndent, &QAction::toggled, this, [this](bool On) { FEditor->SetAutoIndent(On); });
    AFont = new QAction(Tr("&Font..."), this);
    connect(AFont, &QAction::triggered, this, [this] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, FEditor->font(), this, Tr("Font"),
                                                QFontDialog::MonospacedFonts);
        if (ok)
            SetEditorFont(font);
    });

    // One tab type ticked at a time.
    AFixedTabs = check(Tr("&Fixed tabs"), false);
    ARealTabs = check(Tr("&Real tabs"), true);
    ASmartTabs = check(Tr("&Smart tabs"), false);
    auto *tabs = new QActionGroup(this);
    const std::pair<QAction *, TTabType> types[] = {
        {AFixedTabs, TTabType::Fixed}, {ARealTabs, TTabType::Real}, {ASmartTabs, TTabType::Smart}};
    for (const auto &[action, type] : types) {
        tabs->addAction(action);
        connect(action, &QAction::triggered, this, [this, type] {
            FTabType = type;
            ApplyTabs();
        });
    }
    ATabSize = new QAction(Tr("Tab Si&ze..."), this);
    connect(ATabSize, &QAction::triggered, this, [this] {
        QString value = QString::number(FTabSize);
        if (InputText(Tr("Tab Size"), Tr("Enter Tab Size"), value))
            if (const std::optional<int> size = EditorNumber(value, 1))
                SetTabSize(*size);
    });

    // Wrap to Window needs Wordwrap: ticking it ticks Wordwrap, unticking Wordwrap unticks it.
    AWordWrap = check(Tr("&Wordwrap"), true);
    AWrapToWindow = check(Tr("W&rap to Window"), false);
    AWrapColumn = new QAction(Tr("Wrap at &Column..."), this);
    connect(AWordWrap, &QAction::triggered, this, [this](bool On) {
        if (!On)
            AWrapToWindow->setChecked(false);
        ApplyWrap();
    });
    connect(AWrapToWindow, &QAction::triggered, this, [this](bool On) {
        if (On)
            AWordWrap->setChecked(true);
        ApplyWrap();
    });
    connect(AWrapColumn, &QAction::triggered, this, [this] {
        QString value = QString::number(FWrapColumn);
        const bool ok = InputText(Tr("Word Wrap Column"), Tr("Word Wrap at Column:"), value);
        AWordWrap->setChecked(true);
        if (ok)
            if (const std::optional<int> column = EditorNumber(value, 1))
                FWrapColumn = *column;
        ApplyWrap();
    });

    // The pages with a table; the server's is ticked at start.
    FCodePages = new QActionGroup(this);
    QMenu *pages = new QMenu(Tr("Code &Page"), this);
    const std::pair<int, const char *> known[] = {{437, "United States"},
                                                  {850, "Multilingual (Latin I)"}};
    for (const auto &[page, name] : known) {
        QAction *a = check(QStringLiteral("&%1 %2").arg(page).arg(Tr(name)), page == FCodePage);
        a->setData(page);
        a->setObjectName(QStringLiteral("ACodePage%1").arg(page));
        FCodePages->addAction(a);
        pages->addAction(a);
        connect(a, &QAction::triggered, this, [this, page] {
            if (!ChooseCodePage(page))
                for (QAction *other : FCodePages->actions())
                    other->setChecked(other->data().toInt() == FCodePage);
        });
    }

    Options.addActions({AAutoIndent, ABackup, AFont});
    QMenu *tabMenu = Options.addMenu(Tr("&Tabs"));
    tabMenu->addActions({AFixedTabs, ARealTabs, ASmartTabs});
    tabMenu->addSeparator();
    tabMenu->addAction(ATabSize);
    Options.addSeparator();
    Options.addActions({AWordWrap, AWrapToWindow, AWrapColumn});
    Options.addSeparator();
    Options.addMenu(pages);
}

void TEditFileForm::ApplyWrap()
{
    AWrapColumn->setEnabled(!AWrapToWindow->isChecked());
    if (!AWordWrap->isChecked()) {
        FEditor->setLineWrapMode(QTextEdit::NoWrap);
    } else if (AWrapToWindow->isChecked()) {
        FEditor->setLineWrapMode(QTextEdit::WidgetWidth);
    } else {
        FEditor->setLineWrapMode(QTextEdit::FixedColumnWidth);
        FEditor->setLineWrapColumnOrWidth(FWrapColumn);
    }
}

bool TEditFileForm::WordWrap() const
{
    return AWordWrap->isChecked();
}

bool TEditFileForm::WrapToWindow() const
{
    return AWrapToWindow->isChecked();
}

void TEditFileForm::ApplyTabs()
{
    // Tab stops every TabSize columns of the fixed font, whatever the type.
    FEditor->setTabStopDistance(QFontMetricsF(FEditor->font()).horizontalAdvance(QLatin1Char(' ')) *
                                FTabSize);
}

void TEditFileForm::SetTabSize(int Size)
{
    FTabSize = qBound(1, Size, 64);
    ApplyTabs();
}

void TEditFileForm::SetEditorFont(const QFont &Font)
{
    FEditor->setFont(Font);
    ApplyTabs();
}

bool TEditFileForm::ChooseCodePage(int Page)
{
    if (!platform::isKnownOemCodePage(Page))
        return false;
    if (Page == FCodePage)
        return true;
    // A file open (Close enabled) is read again; new text is saved in the page from now on.
    const bool reread = AClose->isEnabled() && FFileName != Untitled();
    if (reread && !AskSave())
        return false;
    FCodePage = Page;
    for (QAction *a : FCodePages->actions())
        a->setChecked(a->data().toInt() == Page);
    if (reread) {
        const QString path = FFileName;
        OpenFile(path);
    }
    return true;
}

} // namespace filemgr
