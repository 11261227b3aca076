// The translator's walk over a widget tree and its fonts.
#include "setup/Translator.h"

#include <QtCore/QMetaProperty>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QTreeWidget>

namespace setup {

namespace {

// The string properties a user reads. Other string properties (objectName, styleSheet,
// inputMask, accessible names of the style) are never looked up; the text of an edit field is
// the user's value, not a caption, and stays as it is.
const char *const VisibleProperties[] = {"text",      "title",     "windowTitle",    "toolTip",
                                         "statusTip", "whatsThis", "placeholderText"};

bool HoldsUserValue(const QObject *object)
{
    return qobject_cast<const QLineEdit *>(object) || qobject_cast<const QTextEdit *>(object) ||
           qobject_cast<const QAbstractSpinBox *>(object);
}

} // namespace

TTrvlLanguage TTranslator::TranslateTree(TTrvlLanguage source, QObject *object)
{
    if (!object)
        return source;
    // The widget's painting is held while its texts change, in place of hiding it: hiding a
    // widget in Qt takes the keyboard focus away from it and from what it contains.
    auto *widget = qobject_cast<QWidget *>(object);
    const bool painting = widget && widget->updatesEnabled();
    if (painting)
        widget->setUpdatesEnabled(false);
    try {
        TranslateOne(source, object);
        for (QObject *child : object->children()) {
            auto *childWidget = qobject_cast<QWidget *>(child);
            if (childWidget && childWidget->isWindow())
                continue;
            TranslateTree(source, child);
        }
    } catch (...) {
        if (painting)
            widget->setUpdatesEnabled(true);
        throw;
    }
    if (painting) {
        widget->setUpdatesEnabled(true);
        widget->updateGeometry();
    }
    const TLanguage *target = TargetLanguage();
    return target && !target->Strings().isEmpty() ? FTarget : source;
}

void TTranslator::TranslateOne(TTrvlLanguage source, QObject *object)
{
    if (auto *label = qobject_cast<TTranslateLabel *>(object); label && label->GLID() != 0) {
        if (label->GLID() > 0)
            label->setText(TranslateGLID(label->GLID(), label->text()));
        return;
    }
    if (auto *button = qobject_cast<TTranslateBitBtn *>(object); button && button->GLID() != 0) {
        if (button->GLID() > 0)
            button->setText(TranslateGLID(button->GLID(), button->text()));
        return;
    }
    const QMetaObject *meta = object->metaObject();
    for (const char *name : VisibleProperties) {
        if (qstrcmp(name, "text") == 0 && HoldsUserValue(object))
            continue;
        const int index = meta->indexOfProperty(name);
        if (index < 0)
            continue;
        const QMetaProperty property = meta->property(index);
        if (property.metaType().id() != QMetaType::QString || !property.isWritable())
            continue;
        const QString value = property.read(object).toString();
        if (value.trimmed().isEmpty())
            continue;
        const QString translated = TranslateText(source, value);
        if (translated != value)
            property.write(object, translated);
    }
    if (auto *memo = qobject_cast<QPlainTextEdit *>(object)) {
        const QStringList lines = memo->toPlainText().split(u'\n');
        const QStringList translated = TranslateMemo(source, lines);
        if (translated != lines)
            memo->setPlainText(translated.join(u'\n'));
    } else if (auto *tree = qobject_cast<QTreeWidget *>(object)) {
        QTreeWidgetItem *header = tree->headerItem();
        for (int column = 0; header && column < header->columnCount(); ++column)
            header->setText(column, TranslateText(source, header->text(column)));
    } else if (auto *table = qobject_cast<QTableWidget *>(object)) {
        for (int column = 0; column < table->columnCount(); ++column)
            if (QTableWidgetItem *item = table->horizontalHeaderItem(column))
                item->setText(TranslateText(source, item->text()));
    } else if (auto *list = qobject_cast<QListWidget *>(object)) {
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setText(TranslateText(source, list->item(row)->text()));
    } else if (auto *combo = qobject_cast<QComboBox *>(object)) {
        for (int row = 0; row < combo->count(); ++row)
            combo->setItemText(row, TranslateText(source, combo->itemText(row)));
    }
}

void TTranslator::ApplyTargetFonts(QWidget *control, bool force)
{
    if (!control)
        return;
    const TLanguage *language = TargetLanguage();
    if (!language)
        return;
    if (language->Strings().isEmpty() && !force)
        language = FindLanguage(tlEnglish);
    ApplyLanguageFont(*language, control);
}

void TTranslator::ApplyLanguageFont(const TLanguage &language, QWidget *control)
{
    if (language.FontOverride) {
        control->setFont(language.Font);
    } else {
        // The character set has no counterpart in Qt, which picks glyphs by script; the face
        // (which fontconfig substitutes where it is not installed) and the minimum size apply.
        LangIdToCharset(language.LanguageIdent());
        QFont font = control->font();
        const QString face = LangIdToFace(language.LanguageIdent());
        if (!face.isEmpty())
            font.setFamilies({face});
        const int minimum = LangIdToMinSize(language.LanguageIdent());
        if (font.pointSizeF() > 0 && font.pointSizeF() < minimum)
            font.setPointSize(minimum);
        control->setFont(font);
    }
    for (QObject *child : control->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && !widget->isWindow())
            ApplyLanguageFont(language, widget);
    }
}

} // namespace setup
