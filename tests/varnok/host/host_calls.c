/* Calls every export as a host does, with absent records, and releases every block it is given. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <varnok/varnok.h>

static int failures = 0;

/* Each call must hand back an error text; the host owns it and frees it. */
static void TakeErrorText(const char* call, char* text) {
    if (text == NULL) {
        fprintf(stderr, "%s: no error text\n", call);
        ++failures;
        return;
    }
    printf("%s: %s\n", call, text);
    free(text);
}

int main(void) {
    char garbage = 0;
    char* err;
    char** subjects;
    int32_t count;
    int32_t i;

    err = &garbage; /* what the pointer held before the call is ignored */
    (void)SendMail(NULL, NULL, &err);
    TakeErrorText("SendMail", err);

    err = &garbage;
    (void)CheckMailServerConnectionGet(NULL, &err);
    TakeErrorText("CheckMailServerConnectionGet", err);

    err = &garbage;
    (void)CheckMailServerConnectionSend(NULL, &err);
    TakeErrorText("CheckMailServerConnectionSend", err);

    err = &garbage;
    subjects = (char**)&garbage;
    count = GetAllInfoMailSubjects(NULL, NULL, 10, 0, NULL, &subjects, &err);
    TakeErrorText("GetAllInfoMailSubjects", err);
    if (subjects == (char**)&garbage) {
        fprintf(stderr, "GetAllInfoMailSubjects: subject array left unset\n");
        ++failures;
    } else if (subjects != NULL) {
        for (i = 0; i < count; ++i) free(subjects[i]);
        free(subjects);
    }

    err = &garbage;
    (void)SendMailEx(NULL, NULL, &err);
    TakeErrorText("SendMailEx", err);

    err = &garbage;
    (void)CheckMailServerConnectionSendEx(NULL, &err);
    TakeErrorText("CheckMailServerConnectionSendEx", err);

    err = &garbage;
    subjects = (char**)&garbage;
    count = GetAllInfoMailSubjectsEx(NULL, NULL, 10, 0, NULL, &subjects, &err);
    TakeErrorText("GetAllInfoMailSubjectsEx", err);
    if (subjects == (char**)&garbage) {
        fprintf(stderr, "GetAllInfoMailSubjectsEx: subject array left unset\n");
        ++failures;
    } else if (subjects != NULL) {
        for (i = 0; i < count; ++i) free(subjects[i]);
        free(subjects);
    }

    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
