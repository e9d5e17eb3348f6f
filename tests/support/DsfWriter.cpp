#include "DsfWriter.h"
