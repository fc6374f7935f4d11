/* A host built against the installed library. */
#include <stdlib.h>

#include <varnok/varnok.h>

int main(void) {
    char* err = NULL;
    (void)CheckMailServerConnectionGet(NULL, &err);
    if (err == NULL) return EXIT_FAILURE;
    free(err);
    return EXIT_SUCCESS;
}
