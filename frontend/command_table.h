// The game window's commands for the command server (ping, zapper, state,
// key, pad, action, disk, menu, hle, screenshot, read_ram, write_ram, cheat,
// ring_dump, save_state, load_state, video, window_size, mod_stats,
// mod_feature, quit), registered in that order when a port is configured.
#pragma once

void cyc_win_register_commands();
