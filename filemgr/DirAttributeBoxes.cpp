/*
 * Translates between an attribute word and check boxes through one table, FBoxes, which pairs a
 * box with its bit. The constructor fills the table through AddBox, and reading, setting and
 * listing captions all walk it. FAttributes keeps the word last set; clicks don't change it, since
 * the current word is worked out on demand.
 */
#include "filemgr/DirAttributeBoxes.h"

#include "nwclient/Entries.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>

namespace filemgr {

namespace {

constexpr int Rows = 5;

} // namespace

TDirAttributeBoxes::TDirAttributeBoxes(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DirAttributeBoxes"));
    a_RO = AddBox("a_RO", tr("Read-only"), nwc::FA_READ_ONLY);
    a_DC = AddBox("a_DC", tr("Don't Compress"), nwc::FA_DONT_COMPRESS);
    a_IC = AddBox("a_IC", tr("Immediate Compression"), nwc::FA_IMMEDIATE_COMPRESS);
    a_PI = AddBox("a_PI", tr("Purge Immediate"), nwc::FA_PURGE_IMMEDIATE);
    a_A = AddBox("a_A", tr("Archive"), nwc::FA_ARCHIVE);
    a_H = AddBox("a_H", tr("Hidden"), nwc::FA_HIDDEN);
    a_RI = AddBox("a_RI", tr("Rename Inhibit"), nwc::FA_RENAME_INHIBIT);
    a_DI = AddBox("a_DI", tr("Delete Inhibit"), nwc::FA_DELETE_INHIBIT);
    a_DS = AddBox("a_DS", tr("System"), nwc::FA_SYSTEM);
    a_DM = AddBox("a_DM", tr("Don't Migrate"), nwc::FA_DONT_MIGRATE);

    // Two columns read top to bottom, so reading order, tab order and box order agree.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(4);
    for (int i = 0; i < FBoxes.size(); ++i) {
        // Fills down a column first: index 7 lands in row 2 of the second column.
        grid->addWidget(FBoxes.at(i).Box, i % Rows, i / Rows);
        if (i > 0)
            setTabOrder(FBoxes.at(i - 1).Box, FBoxes.at(i).Box);
    }
    // The stretch goes to an empty column and row past the boxes, which keeps them packed at the
    // top left when the page grows.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(Rows, 1);
}

QCheckBox *TDirAttributeBoxes::AddBox(const char *Name, const QString &Caption, std::uint32_t Bit)
{
    auto *box = new QCheckBox(Caption, this);
    box->setObjectName(QString::fromLatin1(Name));
    // Uses clicked rather than toggled because setChecked doesn't emit it; that is what keeps
    // SetAttributes silent.
    connect(box, &QCheckBox::clicked, this, [this] { Q_EMIT AttributesChanged(Attributes()); });
    FBoxes.append({box, Bit});
    return box;
}

std::uint32_t TDirAttributeBoxes::Attributes() const
{
    std::uint32_t word = FAttributes;
    // If bits 0x1 and 0x2 have boxes, the first ticked and the second cleared, a stored 0x1002
    // gives 0x1001: 0x1000 has no box and survives.
    for (const TBox &b : FBoxes)
        word = b.Box->isChecked() ? (word | b.Bit) : (word & ~b.Bit);
    return word;
}

void TDirAttributeBoxes::SetAttributes(std::uint32_t Attributes)
{
    FAttributes = Attributes;
    for (const TBox &b : FBoxes)
        b.Box->setChecked((Attributes & b.Bit) != 0);
}

QStringList TDirAttributeBoxes::Captions() const
{
    QStringList captions;
    for (const TBox &b : FBoxes)
        captions.append(b.Box->text());
    return captions;
}

} // namespace filemgr
