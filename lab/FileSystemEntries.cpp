#include "lab/FileSystem.h"
