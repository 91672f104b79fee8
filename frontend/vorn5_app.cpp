// The front-end record.
#include "vorn5_app.h"

vorn5_app app;
