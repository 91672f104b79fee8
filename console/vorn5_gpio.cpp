#include "vorn5_gpio.h"

#include "vorn5_machine.h"

void gpio_write(int pin, int value) { pstate.cart_state.ram_mirror[0x5f80 + (pin & 0x7f)] = uint8_t(value); }

int gpio_read(int pin) { return pstate.cart_state.ram_mirror[0x5f80 + (pin & 0x7f)]; }

void gpio_open() {}

void gpio_close() {}
