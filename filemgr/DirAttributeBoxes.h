#pragma once
// The directory attribute boxes of the disk manager page: ten check boxes that show and set
// bits of a directory's attribute word. Bits without a box pass through untouched, so a word
// read from the server goes back with everything the boxes do not show. Main thread.

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <cstdint>

class QCheckBox;

namespace filemgr {

class TDirAttributeBoxes : public QWidget
{
    Q_OBJECT
public:
    explicit TDirAttributeBoxes(QWidget *parent = nullptr);

    // The word last set, with the boxes' bits as they are ticked now.
    std::uint32_t Attributes() const;
    // Ticks the boxes from Attributes and keeps the word's other bits; emits nothing.
    void SetAttributes(std::uint32_t Attributes);

    // The captions of the boxes, in box order, for reports that print the attributes under the
    // names the page shows.
    QStringList Captions() const;

Q_SIGNALS:
    // The user ticked or cleared a box; Attributes is the whole new word.
    void AttributesChanged(std::uint32_t Attributes);

private:
    QCheckBox *AddBox(const char *Name, const QString &Caption, std::uint32_t Bit);

    struct TBox
    {
        QCheckBox *Box;
        std::uint32_t Bit;
    };

    std::uint32_t FAttributes = 0;
    QList<TBox> FBoxes; // in box order

    QCheckBox *a_RO;
    QCheckBox *a_DC;
    QCheckBox *a_IC;
    QCheckBox *a_PI;
    QCheckBox *a_A;
    QCheckBox *a_H;
    QCheckBox *a_RI;
    QCheckBox *a_DI;
    QCheckBox *a_DS;
    QCheckBox *a_DM;
};

} // namespace filemgr
