// The settings bridge to the sibling config.ini of a SUPER NINTENDO host: the
// launcher reads that file into the settings block before the model is built
// and writes back the settings that changed. It acts for that console only.
#pragma once

struct LauncherSettings;
struct LauncherDescriptor;

void vog_config_bridge_read(LauncherSettings* settings, const LauncherDescriptor* descriptor);
void vog_config_bridge_write(const LauncherSettings* live, const LauncherSettings* snapshot,
                             const LauncherDescriptor* descriptor);
