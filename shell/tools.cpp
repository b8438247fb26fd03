// Placeholder tools until the measurement tools land.
#include "shell/tools.h"

void take_screenshot(double) {}
void write_profile() {}
void write_benchmark() {}
