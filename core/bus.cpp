#include "core/bus.h"

#include <cstring>

CycHw cyc_hw;
uint8_t cyc_bus_store_watch[0x8800];
CycStoreWatch cyc_bus_store_watch_cb = cyc_bus_default_watch;

void cyc_bus_default_watch(uint32_t, uint8_t) {}
void cyc_bus_power_on(uint32_t align) {
  std::memset(&cyc_hw, 0, sizeof cyc_hw);
  cyc_hw.align = static_cast<uint8_t>(align & 3);
}
#include "cart/cart.h"
uint32_t cyc_bus_prg_bank_at(uint16_t address) { return cyc_cart.prg_off[(address >> 12) & 7] >> 12; }
void cyc_bus_advance_ticks(int) {}
