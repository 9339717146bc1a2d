// Tolvane: what the radio receivers around you hear, on a map.
#include "app/vostrekandil_app.h"

int main(int argc, char** argv) { return qelRunApplication(argc, argv); }
