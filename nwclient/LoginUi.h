#pragma once
// The client's login dialog. Main thread only.

#include "nwclient/Types.h"

#include <optional>

namespace nwc {

struct LoginFields
{
    std::optional<OemString> user;
    std::optional<OemString> tree;
    std::optional<OemString> server;
};

// Results of showLogin besides 0 (logged in).
constexpr int LoginAlreadyOpen = 1; // another login dialog is up: bring it to front, call again
constexpr int LoginCancelled = 2;

class LoginUi
{
public:
    virtual ~LoginUi();

    // Shows the login dialog, prefilled with what fields gives (nullptr: empty fields).
    // On success the user is logged in and the server attached; answers 0.
    virtual int showLogin(const LoginFields *fields) = 0;
    virtual void bringLoginToFront() = 0;
};

} // namespace nwc
