#pragma once
// Taking over a new scan of a server's connections in the statistics grid: each connection's
// rates per second from its previous reading, the sums and maxima of a column that its bars are
// drawn against, and each connection's share of all traffic. A pure function of the two lists.
//
// Threads: any; the lists belong to the caller for the call.

#include "nw/ConnCache.h"

namespace nw {

// The sums and maxima of the three traffic columns over the objects shown: the rates with
// PerSec, the totals since login without. A bar is a value against its column's maximum.
struct TConnStatTotals
{
    double SumReceived = 0, SumSent = 0, SumRequests = 0;
    double MaxReceived = 0, MaxSent = 0, MaxRequests = 0;
    double Traffic = 0; // SumReceived + SumSent + 100 * SumRequests
};

// Moves the objects of Scan, in order, into Shown, replacing what Shown held, and gives them
// their rates and utilization. A connection's rates come from the object Shown held for its
// number; they are 0 for a first reading, for a number now held by another object id, for
// counters that went down (a new connection on a reused number), and when the readings are not
// at least a millisecond apart. With PerSec the rates are summed, otherwise every object's
// totals; utilization is an object's share of the traffic so summed, in percent.
TConnStatTotals TakeOverScan(TConnCache &Shown, TConnCache &Scan, bool PerSec);

// An object's traffic as the grid weighs it: bytes both ways and 100 bytes a request.
double ConnTraffic(double Received, double Sent, double Requests);

} // namespace nw
