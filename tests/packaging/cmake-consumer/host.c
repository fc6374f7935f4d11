/*
 * Prints the version string and SendMail's address, which linking must resolve.
 */
#include <stdio.h>
#include <varnok/varnok.h>

int main(void) {
    printf("%s %p\n", VARNOK_VERSION_STRING, (void*)&SendMail);
    return 0;
}
