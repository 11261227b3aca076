#include "nw/rpDirSearch.h"
