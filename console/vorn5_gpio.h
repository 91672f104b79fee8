// The 128 GPIO pins: console memory bytes 0x5f80-0x5fff. The player drives no
// pin hardware, so opening and closing do nothing.
#pragma once

void gpio_write(int pin, int value);  // pin 0-127 (taken modulo 128)
int gpio_read(int pin);
void gpio_open();
void gpio_close();
