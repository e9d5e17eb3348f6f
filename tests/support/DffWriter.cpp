#include "DffWriter.h"
