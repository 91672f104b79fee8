// The cart writers belong to the cart file formats. Until those exist a save
// reports failure, so nothing claims to have written a file it did not.
#include "vorn5_cart.h"

int save_vorn5_cart_png(vorn5_cart *, const char *) { return 1; }
int wexo_save_vorn5_cart(vorn5_cart *, const char *) { return 1; }
