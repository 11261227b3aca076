#include "nw/uDir.h"
