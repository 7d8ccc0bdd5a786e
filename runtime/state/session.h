// Session settings text "nes-session/1": named keys a host registers, written
// as "name=value" lines and applied back, every key required.
#pragma once

using CycSessionGetter = void (*)(char* buffer, int capacity);
using CycSessionApply = int (*)(const char* value);  // non-zero when accepted
using CycSessionReset = void (*)();
using CycSessionApplied = void (*)();

enum { CYC_SESSION_KEY_MAX = 12 };

int session_key_register(const char* name, CycSessionGetter getter, CycSessionApply apply, CycSessionReset reset);
int cyc_session_has_key(const char* name);
int cyc_session_set_display_getter(const char* name, CycSessionGetter getter);
void cyc_session_set_applied_callback(CycSessionApplied callback);
// display != 0 uses each key's display getter where it has one.
int session_write(char* buffer, int size, int display);
int session_read(const char* text, char* message, int message_size);
void cyc_session_reset_all();
void cyc_session_escape(const char* text, char* buffer, int length);
void cyc_session_unescape(const char* text, char* buffer, int length);
int cyc_session_key_settled(const char* name);

void cyc_session_clear_for_tests();
