/* The test hosts take their texts as hex on the command line and print what comes back as hex, so that the
   bytes of the ANSI code page reach the test unchanged whatever Wine's console does with them. */
#ifndef VARNOK_TEST_HEX_TEXT_H
#define VARNOK_TEST_HEX_TEXT_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static inline char* FromHex(const char* hex) {
    size_t length = strlen(hex) / 2;
    char* bytes = (char*)malloc(length + 1);
    size_t i;
    if (bytes == NULL) exit(3);
    for (i = 0; i < length; ++i) {
        unsigned value = 0;
        if (sscanf(hex + 2 * i, "%2x", &value) != 1) {
            fprintf(stderr, "not hex: %s\n", hex);
            exit(2);
        }
        bytes[i] = (char)value;
    }
    bytes[length] = '\0';
    return bytes;
}

static inline void PrintHex(const char* key, const char* text) {
    const unsigned char* p;
    if (text == NULL) {
        printf("%s=(null)\n", key);
        return;
    }
    printf("%s=", key);
    for (p = (const unsigned char*)text; *p != 0; ++p) printf("%02x", *p);
    printf("\n");
}

#endif
