#pragma once
// Making a lab folder hold a lab, whole or not at all. A new lab is built in a staging folder
// beside the lab folder (".<name>.new-<random>"), its database closed and everything on disk
// flushed, and then renamed into place in one step, so that a program killed at any moment
// leaves either no lab or all of it. A creation that fails (a full disk, say) removes its
// staging folder before it throws; one that a kill leaves behind is removed by the next
// creation. Programs creating the same lab take turns through a lock on the lab folder, so that
// two starting on a new lab at once build it once and open the same network. A folder that
// holds files but no lab is never built over. Any thread may call these; a creation waits for
// another program's.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <functional>

namespace lab::network {

class Builder;

// What a lab folder holds, as a program starting on it finds it.
enum class Content {
    Missing,       // no folder yet
    Empty,         // a folder with nothing in it
    EmptyDatabase, // nothing but a lab database without a network: a creation begun in place
    Lab,           // a lab database with a network in it, or one only opening it can judge
    Foreign,       // files, but no lab database or one without a network
};
// Throws LabError when the path is there but is no folder.
Content inspect(const QString &folder);

// Makes folder hold a lab. When it is missing, empty or holds nothing but a lab database
// without a network, builds one: content runs in one write transaction of a new database,
// which marks the network as created; answers true. Answers false when the folder holds a lab
// already. Throws LabError when the folder holds files but no lab (the message says what it
// holds, that nothing was changed and how to start afresh) or when the new lab cannot be made
// or put in place; db::Error when its database fails. What content throws ends the creation.
bool ensure(const QString &folder, const QDateTime &now,
            const std::function<void(Builder &)> &content);

// For tests: called with the name of each step of a creation as it is reached, in this order:
// "folder", "locked", "cleared", "staging", "database", "content" (built, not yet committed),
// "committed", "closed", "synced", "renamed". What it throws ends the creation there as a kill
// would: nothing is tidied up. An empty function removes it.
void setStepHook(std::function<void(const char *step)> hook);

} // namespace lab::network
