#pragma once

#include "services/system/url_launcher.h"

namespace talvex {

// Installs the launcher backed by the url_launcher plug-in. Throws when the plug-in is not there.
void registerPluginUrlLauncher();

}  // namespace talvex
