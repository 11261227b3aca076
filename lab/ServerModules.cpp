#include "lab/ServerModules.h"
