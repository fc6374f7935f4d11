#include <cstring>

#include <varnok/varnok.h>

// Placeholders until the checks land.
extern "C" VARNOK_API VARNOK_BOOL VARNOK_CALL CheckMailServerConnectionGet(const VarnokMailServerParamsGet*,
                                                                           char** ErrMsg) {
    if (ErrMsg != nullptr) *ErrMsg = strdup("CheckConnectGet: noch nicht verfügbar");
    return 0;
}

extern "C" VARNOK_API VARNOK_BOOL VARNOK_CALL CheckMailServerConnectionSend(const VarnokMailServerParamsSend*,
                                                                            char** ErrMsg) {
    if (ErrMsg != nullptr) *ErrMsg = strdup("CheckConnectSend: noch nicht verfügbar");
    return 0;
}
