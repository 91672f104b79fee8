// STAND-IN, to be removed: the least of the text cart reader and of the
// working cart load that start-up needs (the boot cart of the data container
// and the command-line cart of exec mode), until the cart storage's own
// `wexo_load_vorn5_cart_from_file` and `load_working_cart` can read files.
// Only the "__lua__" section is read; every other section is passed over.
#pragma once

struct cfile;
struct vorn5_cart;

// A text cart from the stream's position: a first line holding
// "vorn-5 cartridge", then the code of the "__lua__" section converted to
// console text. Null (text_cart_error 2 for code over 65,535 characters)
// when it is no text cart.
vorn5_cart *standin_load_text_cart(cfile *f);
// Reads the text cart at path (as given, then with ".vn") and installs its
// code as the working cart's: code tabs split, the cart file name set.
// 0 on success.
int standin_load_working_cart(const char *path);
