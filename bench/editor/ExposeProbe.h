/* Loaded into a bench host before its first editor call: notes when each editor window is first exposed and
 * then closes it, through an event filter on the application. Nothing in the editor knows of it. */
#ifndef SKRIBOL_EXPOSE_PROBE_H
#define SKRIBOL_EXPOSE_PROBE_H

#include <cstdint>

extern "C" {

/* The steady-clock time in nanoseconds at which the n-th editor window (from 0) was first exposed, or -1. */
__attribute__((visibility("default"))) int64_t expose_probe_time_ns(int n);
/* When the application was made (its constructor had run this far), or -1 before. */
__attribute__((visibility("default"))) int64_t expose_probe_application_ns();
}

#endif
