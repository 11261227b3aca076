#include "plugins/toolpage/FileViewForm.h"

// Placeholder: the frame's work.

namespace toolpage {

TFileViewForm::TFileViewForm(const QString &Caption, QWidget *Parent) : QDialog(Parent)
{
    setWindowTitle(Caption);
}

TFileViewForm::~TFileViewForm() = default;

bool TFileViewForm::OpenFile(const QString &FileName)
{
    FFileName = FileName;
    return false;
}

QString TFileViewForm::Text() const
{
    return {};
}

void TFileViewForm::ClearLogFile() {}
void TFileViewForm::Find() {}
void TFileViewForm::FindNext() {}

} // namespace toolpage
