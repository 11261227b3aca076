#pragma once
// A login dialog that answers from a script, for tests and programs without a display. Any
// thread may call any member.

#include "lab/server/Model.h"

#include <QtCore/QList>
#include <deque>
#include <mutex>
#include <nwclient/LoginUi.h>

namespace lab::server {
class Lab;
}

namespace lab::client {

class ScriptedLoginUi final : public nwc::LoginUi
{
public:
    explicit ScriptedLoginUi(server::Lab &lab);

    int showLogin(const nwc::LoginFields *fields) override;
    void bringLoginToFront() override;

    // The next showLogin answers result as it is (0, nwc::LoginAlreadyOpen, nwc::LoginCancelled)
    // without logging anyone in. Answers are used in the order given; when none is left
    // showLogin answers nwc::LoginCancelled, as a user who closes the dialog.
    void answer(int result);
    // The next showLogin logs the user in for real, to request.server / request.tree or, where
    // those are empty, to the server and tree of the fields it gets. It answers 0, or
    // nwc::LoginCancelled when the login fails (a user who gives up on a refused login), also
    // when the lab's database fails: showLogin never throws.
    void answerWithLogin(const server::LoginRequest &request);

    // The fields of every showLogin so far; a call without fields shows as empty fields.
    QList<nwc::LoginFields> calls() const;
    int frontRequests() const;
    // Completion code of the last login done for answerWithLogin; 0 before any,
    // cc::RequesterFailure when the lab's database failed.
    nwc::Completion lastLoginResult() const;

private:
    struct Step
    {
        int result = 0;
        std::optional<server::LoginRequest> login;
    };

    server::Lab &lab_;
    mutable std::mutex mutex_; // guards the members below
    std::deque<Step> script_;
    QList<nwc::LoginFields> calls_;
    int frontRequests_ = 0;
    nwc::Completion lastLoginResult_ = 0;
};

} // namespace lab::client
