#pragma once
// What the message and date-time dialogs decide without a window: the recipients a server
// offers (its logged-in users and their groups), the message as it goes out, when "Send" is
// offered, the search among the recipients, and the server's date and time (the year counted
// from 1900 in one byte) against a calendar moment. ReadRecipients asks the server and runs on
// the main thread; the rest is plain computation for any thread.

#include "nw/uConnections.h"
#include "nwclient/Types.h"

#include <QtCore/QDateTime>
#include <QtCore/QStringList>
#include <cstdint>

namespace console {

inline constexpr int SendMsgHistoryLen = 10;
inline constexpr int SendMsgMaxLength = 300;
inline constexpr int SendToMaxLength = 64;

struct TRecipients
{
    nw::TNamedObjects Users;
    nw::TNamedObjects Groups; // sorted, each once
    // How the list of users was read: a part of it when it did not end whole.
    nw::TWalkResult Listing;
};

// The users logged in to the server of ref and the groups they belong to, named from the root
// so that names come out in full. The console's own name
// context is neither read nor changed: update threads read it meanwhile. A user whose groups
// cannot be read adds none.
TRecipients ReadRecipients(nwc::ConnRef ref);

// The recipients as the sending takes them: on an NDS server a group's full name is marked as
// such (a leading '.'), so that its members are read whatever the console's context is. Users
// stay as they are, so that a user chosen and a group's member are the same user.
QList<nw::TMessageItem> MessageItems(const QList<nw::TMessageItem> &Chosen, bool Nds);

// The text that goes out: the sender's user name, ": " and what was typed.
QString ComposeMessage(const QString &Sender, const QString &Text);
// "Send" is offered for a text and at least one selected recipient.
bool CanSend(const QString &Text, int SelectedCount);
// The first caption that, upper-cased, starts with Text upper-cased; -1 when none does.
int FindCaption(const QStringList &Captions, const QString &Text);

// A server's date and time as the server keeps them: the year since 1900 in one byte.
struct TServerDateTime
{
    std::uint8_t Year = 0, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
    bool operator==(const TServerDateTime &) const = default;
};
QDateTime ServerToDateTime(const TServerDateTime &Value);
TServerDateTime DateTimeToServer(const QDate &Date, const QTime &Time);
// The dates the date picker offers.
QDate MinServerDate();
QDate MaxServerDate();

} // namespace console
