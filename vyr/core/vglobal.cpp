#include "vyr/core/vglobal.h"
