// The console tokenizer: a token stream over program text, separate from
// the script compiler's lexer. It counts a cart's tokens against the
// token limit, gives the preprocessor and the include flattener tokens
// with positions, and classifies tokens for syntax colouring.
//
// Invariants:
//  - A text is NUL-terminated; the end of text is its first zero byte and
//    nothing at or past it is ever read.
//  - Every token ends at a position in the text (a pointer just past its
//    last character); its text starts right after the previous token's
//    end, so it includes the whitespace in front of it.
//  - Every call of get_next_token advances, except at the end of the text,
//    where the end-of-text token keeps returning the end.
//  - The state (tok, last_tok, ident) is global and belongs to whoever
//    tokenizes at the moment: one tokenization at a time, main thread only.
//    get_first_token resets it for a new text.
//  - The keyword table is built once, at the first tokenization, from the
//    API words added by then; later additions do not change it.
#pragma once
#include <cstdint>

// Token codes. Any other code is the byte value of a one-character token.
enum : int32_t {
  VTOK_END_OF_TEXT = -1000,
  VTOK_NEWLINE = -999,
  VTOK_NAME = -998,  // a name that is not a keyword or API word
  VTOK_NUMBER = -997,
  VTOK_STRING = -996,  // a quoted string or a long bracket string
  VTOK_COMMENT = -995,
  VTOK_FUNCTION = -993,
  VTOK_END = -992,
  VTOK_FOR = -991,
  VTOK_IF = -990,
  VTOK_THEN = -989,
  VTOK_ELSE = -988,
  VTOK_ELSEIF = -987,
  VTOK_WHILE = -986,
  VTOK_DO = -985,
  VTOK_IN = -984,
  VTOK_LOCAL = -983,
  VTOK_RETURN = -982,
  VTOK_REPEAT = -981,
  VTOK_UNTIL = -980,
  VTOK_GOTO = -979,
  VTOK_BREAK = -978,
  VTOK_API_WORD = -977,
  VTOK_NOT = -974,
  VTOK_AND = -973,
  VTOK_OR = -972,
  VTOK_LE = -970,        // <=
  VTOK_GE = -969,        // >=
  VTOK_NE = -967,        // != or ~=
  VTOK_EQ = -966,        // ==
  VTOK_COMPOUND = -965,  // += -= *= /= %= \= ^= &= |= ..= <<= >>= ^^= <<>= >><= >>>=
  VTOK_CONCAT = -964,    // ..
  VTOK_CONSTANT = -963,  // true, false, nil
  VTOK_INCLUDE = -962,   // "#include " to the end of the line
  VTOK_DOTS = -961,      // ...
  VTOK_DBCOLON = -960,   // ::
  VTOK_SHL = -958,       // <<
  VTOK_SHR = -957,       // >>
  VTOK_LSHR = -956,      // >>>
  VTOK_ROTL = -955,      // <<>
  VTOK_ROTR = -954,      // >><
  VTOK_XOR = -953,       // ^^
};

// The room of ident: longer names, numbers and strings are cut to
// VORN5_IDENT_SIZE - 1 bytes (the token's code and end are not).
constexpr int VORN5_IDENT_SIZE = 65536;

extern int32_t tok;       // the code of the current token
extern int32_t last_tok;  // the code of the last token that was not a comment or newline
extern char ident[VORN5_IDENT_SIZE];  // the text of the last name, number or string token

// Character classes: name start (0x1e, 0x1f, A-Z, "_", a-z, 0x80-0xff) and
// name character (the same and 0-9).
extern const uint8_t is_alpha_dat[256];
extern const uint8_t is_alphanum_dat[256];
int is_identifier_char(int c);  // 0 outside 0-255
int is_alphanum(int c);         // 0 outside 0-255

// The keyword table: 8,192 slots of a name of at most 15 characters and a
// code, addressed by the keyword hash.
constexpr int VORN5_KEYWORD_SLOTS = 8192;
constexpr int VORN5_KEYWORD_NAME_MAX = 15;
struct keyword_hash_slot {
  char name[VORN5_KEYWORD_NAME_MAX + 1];
  int32_t code;
};
extern keyword_hash_slot keyword_hash_table[VORN5_KEYWORD_SLOTS];
extern int init_keyword_hash_table_inited;
constexpr int keyword_hash_start_index = 1661;

// The slot of a name: h = start; per byte c (as a signed byte)
// h = ((c * h) AND 0x1fff) XOR 0x1c62.
int keyword_hash(const char *name, int start);
// Clears the table and adds the keywords, the fixed API words and every
// name of api_function_name; marks the table built.
void init_keyword_hash_table(int start);
// Adds a name of at most 15 characters (longer ones are left out). A slot
// that is taken is a collision: the program prints "keyword hash
// collision: OLD NEW" to standard output and the log and exits with
// status 1.
void add_to_keyword_hash_table(const char *name, int32_t code);

// The API-word list that the keyword table takes its -977 names from.
constexpr int VORN5_API_NAMES_MAX = 256;
constexpr int VORN5_API_NAME_SIZE = 64;
extern char api_function_name[VORN5_API_NAMES_MAX][VORN5_API_NAME_SIZE];
extern int api_function_names;
void init_api_function_names();  // empties the list
// Appends a name, cut to 63 characters; ignored once the list is full.
void add_api_function_name(const char *name);

// Starts a text: builds the keyword table if needed, resets tok and
// last_tok, scans the first token. The end of that token, or null for a
// null text.
const char *get_first_token(const char *text);
// Scans the token that follows a position; the end of that token, at
// least one character further unless the position is the end of the text.
const char *get_next_token(const char *position);
int32_t get_token();
int32_t get_last_token();
const char *get_token_ident();
// Whether the last token was a "--[[" comment without its "]]": its scan
// read on to the text's end, so text added anywhere after it can make it a
// long comment.
int token_read_to_end();

// A tokenization remembers what it learned of its text's long brackets
// (so a text of many "--[[" comments without "]]" is read once, not once
// for each). get_first_token forgets it. A caller that changes the text
// in the middle of a tokenization says so; one that runs another
// tokenization in the middle of one keeps the first one's knowledge and
// resumes it afterwards (tok and last_tok it keeps itself).
void vorn5_tokenizer_text_changed();
void vorn5_tokenizer_keep();
void vorn5_tokenizer_resume();

// The position after the "]]" that closes a long bracket whose "[[" ends
// just before position, with nesting; null when the text ends first.
const char *find_multiline_end(const char *position);

// The number of tokens of a text that count against the token limit.
int count_tokens(const char *text);
// Whether a token of that code is free of charge: end of text, newline,
// comment, `end`, `local`, an include line, "::" and ) , . : ; ] }.
int is_free_token(int32_t code);
// The syntax colour of the current token (tok).
int get_token_color();
