#include "nw/rpFileSearch.h"
