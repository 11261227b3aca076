#pragma once
// A program's file name typed in or chosen with a browse button (the external editor and
// viewer of the options). Main thread.

#include <QtWidgets/QWidget>

class QLineEdit;
class QToolButton;

namespace console {

class TFileNameEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TFileNameEdit(QWidget *parent = nullptr);

    QString FileName() const;
    void SetFileName(const QString &FileName);
    QLineEdit *Edit() const { return FEdit; }
    QToolButton *BrowseButton() const { return FBrowse; }

private:
    void Browse();

    QLineEdit *FEdit;
    QToolButton *FBrowse;
};

} // namespace console
