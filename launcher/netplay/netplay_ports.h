// UDP port probes: before the lobby pages hand the provider a local address,
// they check that the port can be bound on this machine. Nothing is sent.
#pragma once
#include <cstddef>

int port_is_free(int port);
int find_free_port(int start, int tries);
int vog_net_default_host_address(char* buffer, size_t size);
int parse_address_port(const char* address);
int set_address_port(char* buffer, size_t size, int port);
// A port field's text: decimal digits only, 1..65535.
bool port_text_is_valid(const char* text);
