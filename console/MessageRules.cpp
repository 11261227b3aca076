/*
 * Gathers the users and groups a message can go to, prepares the chosen ones and the text for
 * sending, and converts dates between calendar form and the server's bytes. A send passes from
 * ReadRecipients through the user's choice to MessageItems and ComposeMessage. The functions keep
 * no state between calls.
 */
#include "console/MessageRules.h"

#include "nw/uDir.h"

namespace console {

TRecipients ReadRecipients(nwc::ConnRef ref)
{
    // From the root, whatever the console's current context is.
    const QByteArray fullNames = QByteArrayLiteral("[Root]");
    TRecipients result;
    result.Listing = nw::GetLoggedInUserList(ref, result.Users, fullNames);
    for (const nw::TNamedObject &user : std::as_const(result.Users)) {
        nw::TNamedObjects groups;
        try {
            nw::GetGroupMembership(ref, nw::AnsiToOemStr(user.Name), groups, fullNames);
        } catch (const std::exception &) {
            // The list is local to this turn, so groups read before the failure are dropped with
            // it.
            continue;
        }
        for (const nw::TNamedObject &group : std::as_const(groups))
            nw::AddSortedUnique(result.Groups, group);
    }
    return result;
}

QList<nw::TMessageItem> MessageItems(const QList<nw::TMessageItem> &Chosen, bool Nds)
{
    QList<nw::TMessageItem> items;
    for (nw::TMessageItem item : Chosen) {
        // A caption already dotted is left alone: "Staff.Org" becomes ".Staff.Org" once, however
        // often the items pass through.
        if (Nds && !item.IsUser && !item.Caption.startsWith(u'.'))
            item.Caption.prepend(u'.');
        items.append(item);
    }
    return items;
}

QString ComposeMessage(const QString &Sender, const QString &Text)
{
    return Sender + QStringLiteral(": ") + Text;
}

bool CanSend(const QString &Text, int SelectedCount)
{
    return !Text.isEmpty() && SelectedCount > 0;
}

int FindCaption(const QStringList &Captions, const QString &Text)
{
    // An empty text matches the first caption, since every string starts with it.
    const QString wanted = Text.toUpper();
    for (qsizetype i = 0; i < Captions.size(); ++i)
        if (Captions.at(i).toUpper().startsWith(wanted))
            return int(i);
    return -1;
}

QDateTime ServerToDateTime(const TServerDateTime &Value)
{
    // Year 124 gives 2024; a month or day of 0 gives an invalid QDateTime.
    return QDateTime(QDate(1900 + Value.Year, Value.Month, Value.Day),
                     QTime(Value.Hour, Value.Minute, Value.Second));
}

TServerDateTime DateTimeToServer(const QDate &Date, const QTime &Time)
{
    TServerDateTime value;
    // One byte holds 1900 to 2155, so MaxServerDate's 2100 fits as 200.
    value.Year = std::uint8_t(Date.year() - 1900);
    value.Month = std::uint8_t(Date.month());
    value.Day = std::uint8_t(Date.day());
    value.Hour = std::uint8_t(Time.hour());
    value.Minute = std::uint8_t(Time.minute());
    value.Second = std::uint8_t(Time.second());
    return value;
}

QDate MinServerDate()
{
    return QDate(1980, 1, 1);
}

QDate MaxServerDate()
{
    return QDate(2100, 1, 1);
}

} // namespace console
