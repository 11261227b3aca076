#include "plugins/scheduler/uEventDlg.h"

#include "nw/widgets/ComboBox98.h"

#include <QtWidgets/QPushButton>

// Placeholder: the event dialog's work.

namespace ribo {

TEventForm LoadEventForm(const nwc::ribo::EventRecord &, const QDateTime &, QStringList *)
{
    return {};
}

void StoreEventForm(const TEventForm &, nwc::ribo::EventRecord &) {}

bool IsEventValid(const TEventForm &, const QDateTime &)
{
    return false;
}

int DurationMinutes(const QTime &, const QTime &)
{
    return 0;
}

QTime UntilOfDuration(const QTime &Start, int, int)
{
    return Start;
}

TEventDlg::TEventDlg(QWidget *Parent) : QDialog(Parent)
{
    OkBtn = new QPushButton(tr("Schedule"), this);
}

TEventDlg::~TEventDlg() = default;

bool TEventDlg::EditEvent(nwc::ribo::EventRecord &, const QString &)
{
    return false;
}

void TEventDlg::LoadRecord(const nwc::ribo::EventRecord &, const QString &) {}

TEventForm TEventDlg::Form() const
{
    return {};
}

void TEventDlg::SetForm(const TEventForm &) {}

} // namespace ribo
