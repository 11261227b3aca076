#pragma once
// The strip at the top of a server page: the page's caption in white bold text on the button
// shadow, with room after it for the page's own controls. Main thread only.

#include <QtCore/QString>

class QHBoxLayout;
class QLabel;
class QWidget;

namespace console {

struct TPageHeader
{
    QWidget *Strip = nullptr;
    QHBoxLayout *Layout = nullptr; // the caption first; a page adds its controls after it
    QLabel *Text = nullptr;        // object name "HeaderText"
};

// A new strip owned by Parent, named StripName, showing Text.
TPageHeader NewPageHeader(QWidget *Parent, const QString &StripName, const QString &Text);

} // namespace console
