/*
 * Builds a dark band with a bold white caption as the first item of its row layout, and returns
 * the strip, layout and label so that the caller can append its own controls.
 */
#include "console/PageHeader.h"

#include <QtGui/QFont>
#include <QtGui/QPalette>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

namespace console {

TPageHeader NewPageHeader(QWidget *Parent, const QString &StripName, const QString &Text)
{
    TPageHeader header;
    header.Strip = new QWidget(Parent);
    header.Strip->setObjectName(StripName);
    // A plain child widget does not paint its own background by default, so without this the
    // Window colour set below would not show.
    header.Strip->setAutoFillBackground(true);
    QPalette band = header.Strip->palette();
    band.setColor(QPalette::Window, band.color(QPalette::Dark));
    // The label is a child of the strip and inherits this palette, which is what turns its text
    // white.
    band.setColor(QPalette::WindowText, Qt::white);
    header.Strip->setPalette(band);
    header.Layout = new QHBoxLayout(header.Strip);
    header.Layout->setContentsMargins(0, 1, 2, 1);
    header.Layout->setSpacing(6);
    header.Text = new QLabel(Text, header.Strip);
    header.Text->setObjectName(QStringLiteral("HeaderText"));
    QFont bold = header.Text->font();
    bold.setBold(true);
    header.Text->setFont(bold);
    return header;
}

} // namespace console
