// Registers the three native plug-ins with the engine.
#pragma once

#include "talvex_engine.h"

void RegisterNativePlugins(TalvexEngineRef engine);
