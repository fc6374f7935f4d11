/* A Windows host of skribol.dll as a host program uses it: loaded with LoadLibrary from its folder, the
 * export taken with GetProcAddress through a stdcall function type, the search callback stdcall, the output
 * record and its strings freed with CoTaskMemFree. Built against the folder's headers alone.
 *
 *   editor_host.exe DLL [Calls=N | Threads=DIR] FIELD=VALUE...
 *
 * A string field's VALUE is its bytes in hex; a field not given is a null pointer. Title, Mail.* (the content
 * record), Send.* (the send record; Send.AuthType makes it the Ex record and the call SendMailWithEditorEx),
 * Search (what the host's search returns; "null" for a null answer, not given: no search), Owner (a number,
 * or "window" for a window of the host's own), NoOutput=1 (a null output pointer).
 * Calls=N makes the same call N times one after the other. Threads=DIR makes two calls at once from two
 * threads: the first titled "hold DIR", the second, once DIR\open exists, with the given title; when the
 * second has returned it writes DIR\release.
 * Output, one line each: "owner=N" for a window of its own, then per call in the order they returned
 * "call=I", "result=N", "FIELD=HEX" (or "(null)") for the output record's addresses, subject and body,
 * "search=HWND same|other" per search call. */
#include <objbase.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "../host/hex_text.h"
#include "skribol.h"

typedef int32_t(__stdcall* EditorFn)(const char*, uintptr_t, const VarnokMailServerParamsSend*,
                                     const VarnokMailContentInfo*, VarnokMailContentInfo**,
                                     const MailEditorControlSettings*, delEmpfSuche);
typedef int32_t(__stdcall* EditorExFn)(const char*, uintptr_t, const VarnokMailServerParamsSendEx*,
                                       const VarnokMailContentInfo*, VarnokMailContentInfo**,
                                       const MailEditorControlSettings*, delEmpfSuche);

static int Field(const char* arg, const char* name, const char** value) {
    size_t length = strlen(name);
    if (strncmp(arg, name, length) != 0 || arg[length] != '=') return 0;
    *value = arg + length + 1;
    return 1;
}

struct Inputs {
    const char* title;
    uintptr_t owner;
    int ex;
    VarnokMailServerParamsSendEx send;
    int hasSend;
    VarnokMailContentInfo mail;
    const char* search;
    int hasSearch;
    int noOutput;
};

static struct Inputs in;
static HMODULE library;
static CRITICAL_SECTION printing;
/* The thread whose call is running a search: the callback must run on it. */
static DWORD callingThread[2];

static void Read(const char* arg) {
    const char* v = NULL;
    if (Field(arg, "Title", &v))
        in.title = FromHex(v);
    else if (Field(arg, "Owner", &v))
        in.owner = (uintptr_t)_strtoui64(v, NULL, 10);
    else if (Field(arg, "Send.Server", &v))
        in.send.Server = FromHex(v), in.hasSend = 1;
    else if (Field(arg, "Send.User", &v))
        in.send.User = FromHex(v), in.hasSend = 1;
    else if (Field(arg, "Send.Password", &v))
        in.send.Password = FromHex(v), in.hasSend = 1;
    else if (Field(arg, "Send.Port", &v))
        in.send.Port = atoi(v), in.hasSend = 1;
    else if (Field(arg, "Send.UseSSL", &v))
        in.send.UseSSL = atoi(v), in.hasSend = 1;
    else if (Field(arg, "Send.UseAuthentication", &v))
        in.send.UseAuthentication = atoi(v), in.hasSend = 1;
    else if (Field(arg, "Send.AuthType", &v))
        in.send.AuthType = atoi(v), in.hasSend = 1, in.ex = 1;
    else if (Field(arg, "Mail.From", &v))
        in.mail.From = FromHex(v);
    else if (Field(arg, "Mail.To", &v))
        in.mail.To = FromHex(v);
    else if (Field(arg, "Mail.CC", &v))
        in.mail.CC = FromHex(v);
    else if (Field(arg, "Mail.Subject", &v))
        in.mail.Subject = FromHex(v);
    else if (Field(arg, "Mail.TextBody", &v))
        in.mail.TextBody = FromHex(v);
    else if (Field(arg, "Search", &v))
        in.search = strcmp(v, "null") == 0 ? NULL : FromHex(v), in.hasSearch = 1;
    else if (Field(arg, "NoOutput", &v))
        in.noOutput = atoi(v);
    else {
        fprintf(stderr, "unknown field: %s\n", arg);
        exit(2);
    }
}

/* The host's search: the library must call it stdcall, on the thread that called the export. */
static char* __stdcall Search(uintptr_t hwnd) {
    DWORD self = GetCurrentThreadId();
    char* answer = NULL;
    EnterCriticalSection(&printing);
    printf("search=%lu %s\n", (unsigned long)hwnd,
           self == callingThread[0] || self == callingThread[1] ? "same" : "other");
    LeaveCriticalSection(&printing);
    if (in.search != NULL) {
        answer = (char*)CoTaskMemAlloc(strlen(in.search) + 1);
        if (answer == NULL) exit(3);
        strcpy(answer, in.search);
    }
    return answer;
}

static void Report(int index, int32_t result, VarnokMailContentInfo* out) {
    EnterCriticalSection(&printing);
    printf("call=%d\nresult=%d\n", index, (int)result);
    if (out == NULL) {
        printf("output=(null)\n");
    } else {
        PrintHex("From", out->From);
        PrintHex("To", out->To);
        PrintHex("CC", out->CC);
        PrintHex("BCC", out->BCC);
        PrintHex("Subject", out->Subject);
        PrintHex("TextBody", out->TextBody);
        CoTaskMemFree((void*)out->From);
        CoTaskMemFree((void*)out->To);
        CoTaskMemFree((void*)out->CC);
        CoTaskMemFree((void*)out->BCC);
        CoTaskMemFree((void*)out->Subject);
        CoTaskMemFree((void*)out->Attachments);
        CoTaskMemFree((void*)out->AttachmentsPath);
        CoTaskMemFree((void*)out->TextBody);
        CoTaskMemFree((void*)out->HTMLBody);
        CoTaskMemFree(out);
    }
    LeaveCriticalSection(&printing);
}

/* One call of SendMailWithEditor, or of SendMailWithEditorEx with the Ex record. */
static int32_t CallAny(int slot, const char* title) {
    VarnokMailContentInfo* out = NULL;
    VarnokMailContentInfo** output = in.noOutput ? NULL : &out;
    delEmpfSuche search = in.hasSearch ? Search : NULL;
    int32_t result;
    callingThread[slot] = GetCurrentThreadId();
    if (in.ex) {
        EditorExFn editor = (EditorExFn)(void*)GetProcAddress(library, "SendMailWithEditorEx");
        if (editor == NULL) exit(4);
        result = editor(title, in.owner, in.hasSend ? &in.send : NULL, &in.mail, output, NULL, search);
    } else {
        VarnokMailServerParamsSend plain;
        EditorFn editor = (EditorFn)(void*)GetProcAddress(library, "SendMailWithEditor");
        if (editor == NULL) exit(4);
        memcpy(&plain, &in.send, sizeof plain);
        result = editor(title, in.owner, in.hasSend ? &plain : NULL, &in.mail, output, NULL, search);
    }
    Report(slot, result, out);
    return result;
}

static const char* folder;

static DWORD WINAPI Holder(LPVOID unused) {
    char title[MAX_PATH + 8];
    (void)unused;
    snprintf(title, sizeof title, "hold %s", folder);
    CallAny(0, title);
    return 0;
}

static DWORD WINAPI Other(LPVOID unused) {
    char path[MAX_PATH + 16];
    int waited;
    FILE* release;
    (void)unused;
    snprintf(path, sizeof path, "%s\\open", folder);
    /* A generous bound for a hang: the holder's program is up well before. */
    for (waited = 0; GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES; waited += 50) {
        if (waited > 60000) exit(6);
        Sleep(50);
    }
    CallAny(1, in.title);
    snprintf(path, sizeof path, "%s\\release", folder);
    release = fopen(path, "w");
    if (release == NULL) exit(6);
    fclose(release);
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    int i, calls = 1, first = 2;
    char arg[65536];
    HWND window = NULL;
    if (argc < 2) return 2;
    setvbuf(stdout, NULL, _IONBF, 0);
    InitializeCriticalSection(&printing);
    for (i = 2; i < argc; ++i) {
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg, sizeof arg, NULL, NULL);
        if (i == first && strncmp(arg, "Calls=", 6) == 0) {
            calls = atoi(arg + 6);
        } else if (i == first && strncmp(arg, "Threads=", 8) == 0) {
            folder = _strdup(arg + 8);
        } else if (strcmp(arg, "Owner=window") == 0) {
            /* Message-only: a window of this session without a display to draw it on. */
            window = CreateWindowExW(0, L"STATIC", L"Host", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
            if (window == NULL) return 5;
            in.owner = (uintptr_t)window;
            printf("owner=%lu\n", (unsigned long)in.owner);
        } else {
            Read(arg);
        }
    }
    library = LoadLibraryW(argv[1]);
    if (library == NULL) {
        fprintf(stderr, "LoadLibrary failed: %lu\n", GetLastError());
        return 4;
    }
    if (folder != NULL) {
        HANDLE threads[2];
        threads[0] = CreateThread(NULL, 0, Holder, NULL, 0, NULL);
        threads[1] = CreateThread(NULL, 0, Other, NULL, 0, NULL);
        if (threads[0] == NULL || threads[1] == NULL) return 4;
        WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    } else {
        for (i = 0; i < calls; ++i) CallAny(0, in.title);
    }
    if (window != NULL) DestroyWindow(window);
    fflush(stdout);
    return 0;
}
