#include <cstring>

#include <varnok/varnok.h>

// Placeholder until the collection lands.
extern "C" VARNOK_API int32_t VARNOK_CALL GetAllInfoMailSubjects(const VarnokMailServerParamsGet*,
                                                                 const VarnokMailServerParamsSend*, int32_t,
                                                                 VARNOK_BOOL, const char*, char*** MailSubjects,
                                                                 char** ErrMsg) {
    if (MailSubjects != nullptr) *MailSubjects = nullptr;
    if (ErrMsg != nullptr) *ErrMsg = strdup("GetAllInfoMailSubjects: noch nicht verfügbar");
    return -1;
}
