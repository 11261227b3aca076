#include "lab/agents/Std3Agent.h"
