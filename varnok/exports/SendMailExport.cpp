#include <cstring>

#include <varnok/varnok.h>

// Placeholder until the send operation lands.
extern "C" VARNOK_API VARNOK_BOOL VARNOK_CALL SendMail(const VarnokMailServerParamsSend*, const VarnokMailContentInfo*,
                                                       char** ErrMsg) {
    if (ErrMsg != nullptr) *ErrMsg = strdup("SendMail: noch nicht verfügbar");
    return 0;
}
