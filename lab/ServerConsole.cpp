#include "lab/ServerConsole.h"
