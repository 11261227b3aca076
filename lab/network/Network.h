#pragma once
// Opening a lab for a program: the suite's agent modules registered first (see
// lab/agents/AgentModules.h), a new lab folder created with its network whole or not at all
// (see lab/network/LabFolder.h), and building content into an open lab. Any thread may call
// these.

#include "lab/network/Builder.h"
#include "lab/server/Clock.h"
#include "lab/server/Lab.h"

#include <QtCore/QString>
#include <functional>
#include <memory>

namespace lab::network {

// Opens the lab in folder, creating an empty one in place when there is none. Throws
// db::Error when the folder or its database cannot be used; for a damaged database its
// message names the file, what SQLite found and how to start afresh.
std::unique_ptr<server::Lab> open(const QString &folder, std::shared_ptr<server::Clock> clock = {});
// Opens the lab in folder, creating it first with what content builds when the folder is
// missing or empty, whole or not at all. Throws LabError, without changing anything, when the
// folder holds files but no lab; else as open.
std::unique_ptr<server::Lab> openOrCreate(const QString &folder,
                                          const std::function<void(Builder &)> &content,
                                          std::shared_ptr<server::Clock> clock = {});
// The lab the programs use: defaultFolder(), created with the embedded default network when
// it is new (openOrCreate).
std::unique_ptr<server::Lab> openDefault(std::shared_ptr<server::Clock> clock = {});
std::unique_ptr<server::Lab> openDefault(const QString &folder,
                                         std::shared_ptr<server::Clock> clock = {});
// $NODEWARDEN_LAB when set, else <XDG data folder>/nodewarden/lab.
QString defaultFolder();

// Runs the steps in one write transaction of the lab; a LabError thrown by a step undoes them
// all. The steps must not call the lab: it would wait for its own transaction.
void build(server::Lab &lab, const std::function<void(Builder &)> &steps);

} // namespace lab::network
