#include "nw/uVol.h"
