/*
 * Sorts each pick into one of three results by comparing its kind and caption with the offered
 * rows. A repeated pick adds nothing, and each result keeps the order in which the picks came.
 */
#include "console/RecipientPicks.h"

namespace console {

TRecipientPicks MergeRecipientPicks(const QList<nw::TMessageItem> &Offered,
                                    const QList<nw::TMessageItem> &Picked)
{
    TRecipientPicks result;
    for (const nw::TMessageItem &pick : Picked) {
        int found = -1;
        // The scan stops at the first match, so of two equal rows only the upper one is selected.
        for (int i = 0; i < Offered.size() && found < 0; ++i)
            if (Offered.at(i).IsUser == pick.IsUser &&
                Offered.at(i).Caption.compare(pick.Caption, Qt::CaseInsensitive) == 0)
                found = i;
        if (found >= 0) {
            if (!result.Select.contains(found))
                result.Select.append(found);
            continue;
        }
        QList<nw::TMessageItem> &into = result.Add;
        bool known = false;
        // Users never enter Add, so this finds repeated groups: "Staff" and "STAFF" leave one,
        // spelled as first picked.
        for (const nw::TMessageItem &added : std::as_const(into))
            known = known || (added.IsUser == pick.IsUser &&
                              added.Caption.compare(pick.Caption, Qt::CaseInsensitive) == 0);
        if (pick.IsUser) {
            if (!result.NotLoggedIn.contains(pick.Caption, Qt::CaseInsensitive))
                result.NotLoggedIn.append(pick.Caption);
        } else if (!known) {
            into.append(pick);
        }
    }
    return result;
}

} // namespace console
