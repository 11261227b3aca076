#include "lab/db/LabLog.h"

namespace lab::db {

// Quiet unless asked for (QT_LOGGING_RULES="lab.*=true"): the lab is the programs' network,
// and its chatter would drown theirs.

Q_LOGGING_CATEGORY(logDb, "lab.db", QtWarningMsg)
Q_LOGGING_CATEGORY(logModel, "lab.model", QtWarningMsg)
Q_LOGGING_CATEGORY(logClient, "lab.client", QtWarningMsg)
Q_LOGGING_CATEGORY(logLogin, "lab.login", QtWarningMsg)
Q_LOGGING_CATEGORY(logNetwork, "lab.network", QtWarningMsg)
Q_LOGGING_CATEGORY(logAgents, "lab.agents", QtWarningMsg)

} // namespace lab::db
