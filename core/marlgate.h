// Kept for compatibility with code that includes the old path; use "marlgate.h".
#pragma once

#include "marlgate.h"
