// The engine: one header that brings in every engine module.
#pragma once
#include "wexo_mem.h"
#include "wexo_random.h"
#include "wexo_trig.h"
