#include "lab/agents/DirSearchProcedure.h"
