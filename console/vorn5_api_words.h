// The console's API words: the names of the script API that the tokenizer
// marks as API words (token code -977), in the order the API registration
// adds them. Until the registration itself adds them one by one, the tests
// and the preprocessor driver fill the tokenizer's list from this table.
#pragma once

constexpr int VORN5_API_WORD_COUNT = 111;
extern const char *const vorn5_api_words[VORN5_API_WORD_COUNT];

// Empties the tokenizer's API-word list and adds every word of the table.
void vorn5_add_all_api_words();
