/*
 * Stands in for the login dialog by playing back queued steps, one for each showLogin. A step
 * holds either a fixed result or a login request that is passed to the lab. One mutex guards the
 * queue, the recorded calls and the last completion code, and it is released while the lab works.
 * The lab is held by reference and must outlive this object.
 */
#include "lab/client/ScriptedLoginUi.h"

#include "lab/db/LabLog.h"
#include "lab/server/Lab.h"
#include "lab/server/Oem.h"

#include <exception>
#include <nwclient/CompletionCodes.h>

namespace lab::client {

ScriptedLoginUi::ScriptedLoginUi(server::Lab &lab) : lab_(lab) {}

int ScriptedLoginUi::showLogin(const nwc::LoginFields *fields)
{
    Step step{nwc::LoginCancelled, std::nullopt};
    {
        std::lock_guard lock(mutex_);
        // Recorded before the login runs, so calls() already shows this one while the lab is still
        // busy.
        calls_.append(fields ? *fields : nwc::LoginFields{});
        if (!script_.empty()) {
            step = script_.front();
            script_.pop_front();
        }
    }
    if (!step.login)
        return step.result;

    // What the script names wins; the caller's fields only fill the gaps.
    server::LoginRequest request = *step.login;
    if (request.server.isEmpty() && fields && fields->server)
        request.server = server::fromOem(*fields->server);
    if (request.tree.isEmpty() && fields && fields->tree)
        request.tree = server::fromOem(*fields->tree);
    // The lab is called without the lock held: it may take a while and must not block
    // another thread's look at the calls.
    nwc::Completion rc = nwc::cc::RequesterFailure;
    try {
        rc = lab_.login(request);
    } catch (const std::exception &e) {
        // As the dialog shows it: a login that failed, which the user gave up on.
        qCWarning(db::logLogin) << "scripted login of" << request.user << "failed:" << e.what();
    }
    // When logins overlap, the one that finishes last sets lastLoginResult_, whatever order they
    // started in.
    std::lock_guard lock(mutex_);
    lastLoginResult_ = rc;
    qCDebug(db::logLogin) << "scripted login of" << request.user << "answered"
                          << server::codeText(rc);
    return rc == 0 ? 0 : nwc::LoginCancelled;
}

void ScriptedLoginUi::bringLoginToFront()
{
    std::lock_guard lock(mutex_);
    ++frontRequests_;
}

void ScriptedLoginUi::answer(int result)
{
    std::lock_guard lock(mutex_);
    script_.push_back(Step{result, std::nullopt});
}

void ScriptedLoginUi::answerWithLogin(const server::LoginRequest &request)
{
    std::lock_guard lock(mutex_);
    // The 0 is not what showLogin answers: with a login set, its answer comes from the lab's
    // completion code.
    script_.push_back(Step{0, request});
}

QList<nwc::LoginFields> ScriptedLoginUi::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

int ScriptedLoginUi::frontRequests() const
{
    std::lock_guard lock(mutex_);
    return frontRequests_;
}

nwc::Completion ScriptedLoginUi::lastLoginResult() const
{
    std::lock_guard lock(mutex_);
    return lastLoginResult_;
}

} // namespace lab::client
