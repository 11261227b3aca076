#include "nw/uServ.h"
