#include "nw/uKORD_NLM.h"
