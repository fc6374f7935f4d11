/*
 * Builds against the TolvTrace header and exits with success.
 */
#include <tolvtrace/TolvTrace.h>

int main() {
    return 0;
}
