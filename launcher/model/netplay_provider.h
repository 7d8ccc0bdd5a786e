// The host's netplay back end: one table of callbacks the launcher's lobby
// pages and model call. Word 0 is the host's user-data word, handed back as the
// first argument of every callback; every callback may be null, so each caller
// tests the slot it needs. Slot numbers are part of the binary interface, so
// slots the launcher never calls are kept as placeholders.
#pragma once
#include <cstdint>

struct LauncherSettings;
// Records the provider fills (netplay_records.h).
struct LauncherLobbyInfo;
struct LauncherLobbyMember;
struct LauncherLocalAddress;
struct LauncherChatLine;
struct LauncherOnlinePlayer;
struct LauncherAutomatchQueue;
struct LauncherMatchOpponent;

struct LauncherNetplayProvider {
  void* user_data;  // slot 0
  const char* (*current_lobby_url)(void*);  // slot 1
  void (*set_lobby_url)(void*, const char*);  // slot 2
  void (*connect)(void*);  // slot 3
  int (*is_connected)(void*);  // slot 4
  void (*poll)(void*);  // slot 5
  void (*set_display_name)(void*, const char*);  // slot 6
  const char* (*default_display_name)(void*);  // slot 7
  void (*refresh_lobbies)(void*);  // slot 8
  int (*lobby_count)(void*);  // slot 9
  int (*get_lobby)(void*, int, LauncherLobbyInfo*, int);  // slot 10
  int (*local_address)(void*, char*, int, int);  // slot 11
  int (*public_address)(void*, char*, int);  // slot 12
  int (*create_lobby)(void*, const char*, const char*, const char*, LauncherSettings*, uint8_t, int);  // slot 13
  int (*join_lobby)(void*, const void*, const char*, const char*);  // slot 14
  void (*leave_lobby)(void*);  // slot 15
  int (*in_lobby)(void*);  // slot 16
  int (*is_host)(void*);  // slot 17
  int (*member_count)(void*);  // slot 18
  int (*get_member)(void*, int, LauncherLobbyMember*, int);  // slot 19
  int (*move_member)(void*, int, int);  // slot 20
  void* unused_21;  // slot 21: never called
  void* unused_22;  // slot 22: never called
  void (*set_start_option)(void*, int);  // slot 23
  int (*start_match)(void*, LauncherSettings*);  // slot 24
  int (*launch_pending)(void*);  // slot 25
  void (*consume_pending_launch)(void*);  // slot 26
  int (*take_pending_launch)(void*, void*);  // slot 27
  int (*get_local_address)(void*, int, LauncherLocalAddress*, int);  // slot 28
  void (*kick_member)(void*, int);  // slot 29
  const char* (*last_error)(void*);  // slot 30
  void (*clear_error)(void*);  // slot 31
  int (*get_input_delay)(void*);  // slot 32
  void (*set_input_delay)(void*, int);  // slot 33
  int (*room_flag_a)(void*);  // slot 34
  void* unused_35;  // slot 35: never called
  int (*lobby_max_players)(void*);  // slot 36
  int (*room_flag_b)(void*);  // slot 37
  void* unused_38;  // slot 38: never called
  int (*get_rollback)(void*);  // slot 39
  void (*set_rollback)(void*, uint8_t);  // slot 40
  int (*get_input_prediction)(void*);  // slot 41
  void (*set_input_prediction)(void*, int);  // slot 42
  int (*get_multitap_analog)(void*);  // slot 43
  void (*set_multitap_analog)(void*, uint8_t);  // slot 44
  int (*is_connecting)(void*);  // slot 45
  void* unused_46;  // slot 46: never called
  void* unused_47;  // slot 47: never called
  void* unused_48;  // slot 48: never called
  void* unused_49;  // slot 49: never called
  void* unused_50;  // slot 50: never called
  void* unused_51;  // slot 51: never called
  void* unused_52;  // slot 52: never called
  int (*lobby_types_available)(void*);  // slot 53
  int (*get_lobby_type)(void*);  // slot 54
  void (*set_lobby_type)(void*, int);  // slot 55
  void* unused_56;  // slot 56: never called
  int (*lobby_mod_count)(void*);  // slot 57
  int (*get_lobby_mod)(void*, int, void*, int);  // slot 58
  int (*start_probe)(void*, int);  // slot 59
  void* unused_60;  // slot 60: never called
  void* unused_61;  // slot 61: never called
  void* unused_62;  // slot 62: never called
  void* unused_63;  // slot 63: never called
  int (*request_seat)(void*, int);  // slot 64
  int (*request_swap)(void*, int);  // slot 65
  int (*incoming_swap)(void*, char*, int*);  // slot 66
  void (*answer_swap)(void*, int);  // slot 67
  int (*swap_status)(void*);  // slot 68
  void (*clear_swap_status)(void*);  // slot 69
  int (*get_allow_spectators)(void*);  // slot 70
  void (*set_allow_spectators)(void*, uint8_t);  // slot 71
  int (*spectators_enabled)(void*);  // slot 72
  int (*spectator_capacity)(void*);  // slot 73
  void* unused_74;  // slot 74: never called
  void* unused_75;  // slot 75: never called
  int (*spectator_seat)(void*, int);  // slot 76
  void (*offer_memory_card)(void*, int, int);  // slot 77
  int (*guest_cards_allowed)(void*);  // slot 78
  void (*set_guest_cards_allowed)(void*, uint8_t);  // slot 79
  int (*lobby_chat_send)(void*, const char*);  // slot 80
  int (*lobby_chat_count)(void*);  // slot 81
  int (*lobby_chat_get)(void*, int, LauncherChatLine*, int);  // slot 82
  int (*host_may_spectate)(void*, int);  // slot 83
  int (*online_count)(void*);  // slot 84
  int (*get_online_player)(void*, int, LauncherOnlinePlayer*, int);  // slot 85
  int (*server_chat_send)(void*, const char*);  // slot 86
  int (*server_chat_count)(void*);  // slot 87
  int (*server_chat_get)(void*, int, LauncherChatLine*, int);  // slot 88
  int (*name_rejected)(void*, const char*);  // slot 89
  int (*sign_in_available)(void*);  // slot 90
  int (*start_sign_in)(void*);  // slot 91
  int (*sign_in_state)(void*);  // slot 92
  const char* (*account_name)(void*);  // slot 93
  const char* (*account_handle)(void*);  // slot 94
  const char* (*sign_in_error)(void*);  // slot 95
  void (*sign_out)(void*);  // slot 96
  int (*set_account_display_name)(void*, const char*);  // slot 97
  int (*report_message)(void*, const char* const*, int, const char*, const char*);  // slot 98
  void (*set_blocked_ids)(void*, const char*);  // slot 99
  void (*set_list_mode)(void*, int);  // slot 100
  int (*automatch_available)(void*);  // slot 101
  int (*queue_count)(void*);  // slot 102
  int (*get_queue)(void*, int, LauncherAutomatchQueue*, int);  // slot 103
  int (*join_queue)(void*, const LauncherAutomatchQueue*);  // slot 104
  void (*leave_queue)(void*);  // slot 105
  int (*automatch_state)(void*);  // slot 106
  int (*queue_seconds)(void*);  // slot 107
  int (*queue_waiting)(void*);  // slot 108
  int (*get_opponent)(void*, LauncherMatchOpponent*);  // slot 109
  void (*answer_match)(void*, int);  // slot 110
  const char* (*automatch_error)(void*);  // slot 111
  int (*connection_type_count)(void*);  // slot 112
  const char* (*connection_type_name)(void*, int, int*);  // slot 113
  int (*connection_type)(void*);  // slot 114
  void (*set_connection_type)(void*, int);  // slot 115
  int (*player_limit)(void*, int);  // slot 116
  int (*set_max_players)(void*, int);  // slot 117
  int (*accept_launch_record)(void*, const char*, char*, int);  // slot 118
  void* unused_119;  // slot 119: never called
  void (*list_option_a)(void*, int);  // slot 120
  int (*match_relay)(void*, char*, int);  // slot 121
  void (*set_game_ready)(void*, uint8_t);  // slot 122
  int (*relay_query)(void*, int);  // slot 123
  void (*list_option_b)(void*, int);  // slot 124
};
static_assert(sizeof(LauncherNetplayProvider) == 125 * sizeof(void*), "one pointer-sized word per slot");
