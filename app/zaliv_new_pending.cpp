// Handlers of the main window that other parts of the program fill in; until then they do nothing.

#include "app/zaliv_new.h"

