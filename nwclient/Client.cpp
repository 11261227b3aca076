#include "nwclient/Client.h"

// Anchors the vtables of the facets in one translation unit.
namespace nwc {}
