// STAND-IN, to be removed: the least of the working cart load that exec and
// export mode need for the command-line cart, until the cart storage's own
// `load_working_cart` can read files.
#pragma once

// Reads the text cart at path (as given, then with ".vn") and installs it as
// the working cart: code tabs split, the cart file name set. 0 on success.
int standin_load_working_cart(const char *path);
