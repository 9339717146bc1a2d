#include "app/sources_window/sources_page.h"
