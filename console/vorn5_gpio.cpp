/*
 * Maps GPIO pins onto console memory by indexing the mirror directly, so pin 5 is the byte at
 * 0x5f85.
 */
#include "vorn5_gpio.h"

#include "vorn5_machine.h"

namespace {
bool is_pin(int pin) { return pin >= 0 && pin < 128; }
}  // namespace

void gpio_write(int pin, int value) {
  if (is_pin(pin)) pstate.cart_state.ram_mirror[0x5f80 + pin] = uint8_t(value);
}

int gpio_read(int pin) { return is_pin(pin) ? pstate.cart_state.ram_mirror[0x5f80 + pin] : 0; }

void gpio_open() {}

void gpio_close() {}
