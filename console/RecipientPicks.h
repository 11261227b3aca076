#pragma once
// What the message dialog makes of the users and groups picked in the directory browser: a pick
// the dialog already offers (a logged-in user, a group of one) is selected there; a group it does
// not offer joins the list, since its logged-in members will get the message; a user who is not
// logged in cannot get one, so the user is told instead of the pick vanishing. Any thread.

#include "nw/uConnections.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

namespace console {

struct TRecipientPicks
{
    QList<int> Select;           // rows of the offered list to select
    QList<nw::TMessageItem> Add; // groups to add to it (and select)
    QStringList NotLoggedIn;     // users picked who have no connection to reach
};

// Offered are the dialog's rows; Picked the browser's picks as full names. Names match without
// regard to case; a user and a group of the same name are two recipients.
TRecipientPicks MergeRecipientPicks(const QList<nw::TMessageItem> &Offered,
                                    const QList<nw::TMessageItem> &Picked);

} // namespace console
