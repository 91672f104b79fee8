// Fixed-point trigonometry in turns: 16.16 values, 1.0 (65536) = a full turn.
// Table-driven integer arithmetic only, so every machine gives the same results.
#pragma once
#include <cstdint>

// cos_val[i] = cos(i / 16384 turn) for a quarter turn, i = 0..4096.
extern const int32_t cos_val[4097];
// atan_val[i] = atan(i / 2048) in turns for slopes 0..1, i = 0..2048.
extern const int32_t atan_val[2049];

// Cosine of a 16.16 angle in turns, rounded to the nearest 1/16384 turn.
int32_t fcos(int32_t a);
// The cosine a quarter turn later: the negated sine, so angles run clockwise
// on a screen whose y axis points down (fsin(0.25) = -1).
int32_t fsin(int32_t a);
// Angle of the vector (x, y) in turns, 0..0xffff; (0, 0) gives a quarter turn.
int32_t ftan2(int32_t x, int32_t y);
// Arctangent of a 16.16 value in turns, -0x4000..0x4000.
int32_t ftan(int32_t a);
// Length estimate of (a, b): the larger magnitude plus half the smaller.
int32_t fdist(int32_t a, int32_t b);
