#pragma once
// A tree worth browsing at scale: one flat container of many users among a few ordinary
// containers and objects, for the benchmarks and the tests of listings that take many result
// buffers. Built inside one write transaction like any Builder step (see lab::network::build).

#include <QtCore/QString>

namespace lab::network {

class Builder;

// The size of the large container that benchmarks and tests share.
inline constexpr int LargeContainerSize = 50000;

// Tree `tree` with O=<tree> (the default name context) holding OU=STAFF with count users
// (USER00001 ...), OU=ADMIN with an administrator, a group and printing objects, an alias of
// OU=STAFF and an application; C=FI with a locality and an organisation of its own. The bulk
// goes in through prepared statements, so that 50,000 users take a few seconds at most.
void buildLargeTree(Builder &b, const QString &tree, int count = LargeContainerSize);

} // namespace lab::network
