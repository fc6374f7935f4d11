/* A Windows host of varnok.dll as a host program uses it: loaded with LoadLibrary, each export taken with
 * GetProcAddress through a stdcall function type, every returned block freed with CoTaskMemFree.
 *
 *   varnok_host.exe DLL COMMAND FIELD=VALUE...
 *
 * COMMAND: send, check-get, check-send, collect. A string field's VALUE is its bytes in hex (so the bytes
 * reach the library exactly, whatever the console's code page); a field not given is a null pointer.
 * Integer and BOOL fields are decimal. Get.* fields fill the receive record, Send.* the send record, Mail.*
 * the content record; Max, Forward and ForwardTo are the collection's own arguments.
 * Output, one line each: "result=N", "error=HEX", and for collect "subject=HEX" per subject. */
#include <objbase.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <varnok/varnok.h>
#include "hex_text.h"

typedef VARNOK_BOOL(__stdcall* SendMailFn)(const VarnokMailServerParamsSend*, const VarnokMailContentInfo*,
                                           char**);
typedef VARNOK_BOOL(__stdcall* CheckGetFn)(const VarnokMailServerParamsGet*, char**);
typedef VARNOK_BOOL(__stdcall* CheckSendFn)(const VarnokMailServerParamsSend*, char**);
typedef int32_t(__stdcall* CollectFn)(const VarnokMailServerParamsGet*, const VarnokMailServerParamsSend*,
                                      int32_t, VARNOK_BOOL, const char*, char***, char**);

struct Inputs {
    VarnokMailServerParamsGet get;
    VarnokMailServerParamsSend send;
    VarnokMailContentInfo mail;
    int32_t max;
    VARNOK_BOOL forward;
    const char* forwardTo;
};

static int Field(const char* arg, const char* name, const char** value) {
    size_t length = strlen(name);
    if (strncmp(arg, name, length) != 0 || arg[length] != '=') return 0;
    *value = arg + length + 1;
    return 1;
}

static void Read(struct Inputs* in, const char* arg) {
    const char* v = NULL;
    if (Field(arg, "Get.Server", &v))
        in->get.Server = FromHex(v);
    else if (Field(arg, "Get.User", &v))
        in->get.User = FromHex(v);
    else if (Field(arg, "Get.Password", &v))
        in->get.Password = FromHex(v);
    else if (Field(arg, "Get.Port", &v))
        in->get.Port = atoi(v);
    else if (Field(arg, "Get.Protocol", &v))
        in->get.Protocol = atoi(v);
    else if (Field(arg, "Get.UseSSL", &v))
        in->get.UseSSL = atoi(v);
    else if (Field(arg, "Get.AuthType", &v))
        in->get.AuthType = atoi(v);
    else if (Field(arg, "Send.Server", &v))
        in->send.Server = FromHex(v);
    else if (Field(arg, "Send.User", &v))
        in->send.User = FromHex(v);
    else if (Field(arg, "Send.Password", &v))
        in->send.Password = FromHex(v);
    else if (Field(arg, "Send.Port", &v))
        in->send.Port = atoi(v);
    else if (Field(arg, "Send.UseSSL", &v))
        in->send.UseSSL = atoi(v);
    else if (Field(arg, "Send.UseAuthentication", &v))
        in->send.UseAuthentication = atoi(v);
    else if (Field(arg, "Mail.From", &v))
        in->mail.From = FromHex(v);
    else if (Field(arg, "Mail.To", &v))
        in->mail.To = FromHex(v);
    else if (Field(arg, "Mail.CC", &v))
        in->mail.CC = FromHex(v);
    else if (Field(arg, "Mail.BCC", &v))
        in->mail.BCC = FromHex(v);
    else if (Field(arg, "Mail.Subject", &v))
        in->mail.Subject = FromHex(v);
    else if (Field(arg, "Mail.Attachments", &v))
        in->mail.Attachments = FromHex(v);
    else if (Field(arg, "Mail.AttachmentsPath", &v))
        in->mail.AttachmentsPath = FromHex(v);
    else if (Field(arg, "Mail.TextBody", &v))
        in->mail.TextBody = FromHex(v);
    else if (Field(arg, "Mail.HTMLBody", &v))
        in->mail.HTMLBody = FromHex(v);
    else if (Field(arg, "Mail.HtmlMail", &v))
        in->mail.HtmlMail = atoi(v);
    else if (Field(arg, "Max", &v))
        in->max = atoi(v);
    else if (Field(arg, "Forward", &v))
        in->forward = atoi(v);
    else if (Field(arg, "ForwardTo", &v))
        in->forwardTo = FromHex(v);
    else {
        fprintf(stderr, "unknown field: %s\n", arg);
        exit(2);
    }
}

static FARPROC Export(HMODULE library, const char* name) {
    FARPROC function = GetProcAddress(library, name);
    if (function == NULL) {
        fprintf(stderr, "no export %s\n", name);
        exit(4);
    }
    return function;
}

/* The library overwrites whatever the pointer held: a value it must not free or read. */
#define UNTOUCHED ((char*)0x1)
#define MOST_THREADS 64

struct Call {
    const struct Inputs* in;
    HMODULE library;
    const char* command;
    int result;
    char* error;
    char** subjects;
};

static DWORD WINAPI Run(LPVOID argument) {
    struct Call* call = (struct Call*)argument;
    const struct Inputs* in = call->in;
    call->error = UNTOUCHED;
    call->subjects = NULL;
    if (strcmp(call->command, "send") == 0) {
        SendMailFn sendMail = (SendMailFn)(void*)Export(call->library, "SendMail");
        call->result = sendMail(&in->send, &in->mail, &call->error);
    } else if (strcmp(call->command, "check-get") == 0) {
        CheckGetFn check = (CheckGetFn)(void*)Export(call->library, "CheckMailServerConnectionGet");
        call->result = check(&in->get, &call->error);
    } else if (strcmp(call->command, "check-send") == 0) {
        CheckSendFn check = (CheckSendFn)(void*)Export(call->library, "CheckMailServerConnectionSend");
        call->result = check(&in->send, &call->error);
    } else if (strcmp(call->command, "collect") == 0) {
        CollectFn collect = (CollectFn)(void*)Export(call->library, "GetAllInfoMailSubjects");
        call->subjects = (char**)UNTOUCHED;
        call->result =
            collect(&in->get, &in->send, in->max, in->forward, in->forwardTo, &call->subjects, &call->error);
    } else {
        fprintf(stderr, "unknown command: %s\n", call->command);
        exit(2);
    }
    return 0;
}

/* Prints what one call handed back and frees it as a host does: each subject, the array, the error text. */
static int Report(struct Call* call) {
    int i;
    printf("result=%d\n", call->result);
    if (call->subjects == (char**)UNTOUCHED) {
        fprintf(stderr, "no subject array handed back\n");
        return 5;
    }
    if (call->subjects != NULL) {
        for (i = 0; i < call->result; ++i) {
            PrintHex("subject", call->subjects[i]);
            CoTaskMemFree(call->subjects[i]);
        }
        CoTaskMemFree(call->subjects);
    }
    if (call->error == UNTOUCHED) {
        fprintf(stderr, "no error text handed back\n");
        return 5;
    }
    PrintHex("error", call->error);
    CoTaskMemFree(call->error);
    return 0;
}

int main(int argc, char** argv) {
    struct Inputs in;
    struct Call calls[MOST_THREADS];
    HANDLE threads[MOST_THREADS];
    HMODULE library;
    int i, count = 1, first = 3, status = 0;
    if (argc < 3) {
        fprintf(stderr, "usage: varnok_host DLL COMMAND [Threads=N] FIELD=VALUE...\n");
        return 2;
    }
    setvbuf(stdout, NULL, _IONBF, 0);
    memset(&in, 0, sizeof in);
    if (argc > 3 && strncmp(argv[3], "Threads=", 8) == 0) {
        count = atoi(argv[3] + 8);
        first = 4;
        if (count < 1 || count > MOST_THREADS) return 2;
    }
    for (i = first; i < argc; ++i) Read(&in, argv[i]);
    library = LoadLibraryA(argv[1]);
    if (library == NULL) {
        fprintf(stderr, "LoadLibrary failed: %lu\n", GetLastError());
        return 4;
    }
    /* All at once: every thread calls while the others are inside the library. */
    for (i = 0; i < count; ++i) {
        calls[i].in = &in;
        calls[i].library = library;
        calls[i].command = argv[2];
        threads[i] = CreateThread(NULL, 0, Run, &calls[i], 0, NULL);
        if (threads[i] == NULL) return 4;
    }
    WaitForMultipleObjects((DWORD)count, threads, TRUE, INFINITE);
    for (i = 0; i < count; ++i) {
        CloseHandle(threads[i]);
        if (Report(&calls[i]) != 0) status = 5;
    }
    fflush(stdout);
    FreeLibrary(library);
    return status;
}
