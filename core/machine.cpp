#include "core/machine.h"

#include "core/bus.h"

CycRegion cyc_region;
CycExtraLines cyc_extra;

void cyc_machine_power_on(uint32_t align) {
  cyc_extra = CycExtraLines{};
  cyc_region.phase = cyc_region.pal ? static_cast<uint8_t>((align & 0xFF) % 5) : 0;
  cyc_bus_power_on(align);
}
