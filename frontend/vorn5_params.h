// The argument parser of the exporter of stand-alone players: a line of
// names and one-letter options ("game extra.vn -i 3 -s 2, -c 0") into one
// record, param_list0, which each parse overwrites.
//
// Invariants: after a parse, count is 0..VORN5_PARAM_NAMES and exactly the
// first count name slots hold text; every slot, the e text and the p text are
// zero-terminated; a letter never given holds -1.
#pragma once
#include <cstdint>

enum : int32_t {
  VORN5_PARAM_NAMES = 31,        // names kept; later ones are dropped
  VORN5_PARAM_NAME_SLOTS = 32,
  VORN5_PARAM_NAME_BYTES = 1024,
  VORN5_PARAM_LETTERS = 255,     // one value per character code below 255
  VORN5_PARAM_TEXT_BYTES = 128,
};

struct vorn5_param_list {
  int32_t count;                                             // names stored
  char names[VORN5_PARAM_NAME_SLOTS][VORN5_PARAM_NAME_BYTES];
  int32_t letter[VORN5_PARAM_LETTERS];                       // by character code; -1 not given
  char p_text[VORN5_PARAM_TEXT_BYTES];                       // the text given to -p
  char e_text[VORN5_PARAM_TEXT_BYTES];                       // the text given to -e
};

extern vorn5_param_list param_list0;

// Parses the text (left unchanged) into param_list0 and returns it; null
// after printing "bad argument" for an option whose letter is not a-z.
// Pieces are split at spaces and commas. "-f", "-j", "-l", "-t" and "-w" are
// switches (value 1); any other letter takes the next piece as its decimal
// value (0 when it does not begin with a number; -e and -p keep its text
// too). Other pieces are names.
vorn5_param_list *extract_parameters(const char *text);
