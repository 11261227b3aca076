#pragma once
// The default network's servers as their statistics show them (see DefaultNetwork.h): the LAN
// boards their AUTOEXEC.NCF files load, and the protocol stacks bound to them with the stacks'
// own counters.

namespace lab::network {

class Builder;

// FS1, FS2 and LEGACY must be there.
void addDefaultLanBoards(Builder &b);

} // namespace lab::network
