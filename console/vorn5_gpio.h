// The 128 GPIO pins: console memory bytes 0x5f80-0x5fff. The player drives no
// pin hardware, so opening and closing do nothing.
#pragma once

// Pin 0-127; a write to any other pin is ignored and a read of one gives 0.
void gpio_write(int pin, int value);
int gpio_read(int pin);
void gpio_open();
void gpio_close();
