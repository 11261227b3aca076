#pragma once
// Logging categories of the lab, one per concern.

#include <QtCore/QLoggingCategory>

namespace lab::db {

Q_DECLARE_LOGGING_CATEGORY(logDb)      // lab.db: the database, its schema and transactions
Q_DECLARE_LOGGING_CATEGORY(logModel)   // lab.model: changes to trees, servers, connections
Q_DECLARE_LOGGING_CATEGORY(logClient)  // lab.client: the client implementation
Q_DECLARE_LOGGING_CATEGORY(logLogin)   // lab.login: logins and the login dialogs
Q_DECLARE_LOGGING_CATEGORY(logNetwork) // lab.network: the embedded default network
Q_DECLARE_LOGGING_CATEGORY(logAgents)  // lab.agents: agent modules and their requests

} // namespace lab::db
