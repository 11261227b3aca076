#pragma once
// The embedded default network: the lab a new user meets on first start.

namespace lab::network {

class Builder;

// Tree ORVEK with its organisation, staff, groups and printing objects; FS1 (5.0, NDS) with the
// suite's agent modules (ZP5LIB, ZP5CS, ZP5RC) in SYS:SYSTEM and loaded, FS2 (4.11, NDS)
// without agents and LEGACY (3.12, bindery), each started from its DOS partition and its NCF
// files with a full module table and the LAN boards and protocol stacks its statistics show
// (DefaultStatistics.h); this workstation logged in to the tree as ADMIN.ORVEK through
// FS1 (primary) and FS2, attached to LEGACY.
void buildDefaultNetwork(Builder &b);

// Passwords of the default network.
inline constexpr const char *DefaultAdminPassword = "nodewarden"; // ADMIN.ORVEK, SUPERVISOR
inline constexpr const char *DefaultStaffPassword = "orvek";      // every other user

} // namespace lab::network
