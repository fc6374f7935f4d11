#pragma once

// The record-level C++ that libvarnok offers the editor library beside its C exports: the records, their
// summaries and Clone, DoSendMail and the boundary's reading and handing out. Everything else stays hidden.
#if defined(_WIN32)
#define VARNOK_CXX_API
#else
#define VARNOK_CXX_API __attribute__((visibility("default")))
#endif
