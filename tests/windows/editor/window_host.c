/* A 32-bit Windows host of skribol.dll as a host program uses it: a window of its own, SendMailWithEditor
 * taken with GetProcAddress through a stdcall function type, called with that window as owner on threads of
 * the host while the main thread keeps the window's messages going, every returned block freed with
 * CoTaskMemFree.
 *
 *   window_host.exe DLL FIELD=VALUE...
 *
 * A string field's VALUE is its bytes in hex (so the bytes reach the library exactly, whatever the console's
 * code page); a field not given is a null pointer. Integer and BOOL fields are decimal. Send.* fill the
 * server record, Mail.* the content record; Title is the caption (each thread's own with " N" after it when
 * there are several), Threads the number of calls at once, Owner the owner's handle value instead of the
 * host's window (0 for none). Output, one line each, flushed at once: "host=HWND" and "pid=N" first; per
 * editor window as it shows, "owner N=HWND" (its GW_OWNER as this process reads it); per call as it ends,
 * "result N=CODE" and "out N FIELD=HEX" for each string of the output record. */
#include <objbase.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "../host/hex_text.h"
#include "skribol.h"

typedef int32_t(__stdcall* SendMailWithEditorFn)(const char*, uintptr_t, const VarnokMailServerParamsSend*,
                                                 const VarnokMailContentInfo*, VarnokMailContentInfo**,
                                                 const MailEditorControlSettings*, delEmpfSuche);

#define MOST_THREADS 8

static CRITICAL_SECTION printing;

static void Say(const char* format, ...) {
    va_list args;
    EnterCriticalSection(&printing);
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
    LeaveCriticalSection(&printing);
}

static void SayHex(int call, const char* key, const char* text) {
    const unsigned char* p;
    char line[1 << 16];
    size_t used = 0;
    if (text == NULL) return;
    for (p = (const unsigned char*)text; *p != 0 && used + 3 < sizeof line; ++p) {
        snprintf(line + used, sizeof line - used, "%02x", *p);
        used += 2;
    }
    line[used] = '\0';
    Say("out %d %s=%s\n", call, key, line);
}

static int Field(const char* arg, const char* name, const char** value) {
    size_t length = strlen(name);
    if (strncmp(arg, name, length) != 0 || arg[length] != '=') return 0;
    *value = arg + length + 1;
    return 1;
}

struct Inputs {
    VarnokMailServerParamsSend send;
    int useServer;
    VarnokMailContentInfo mail;
    const char* title;
    int threads;
    int ownerGiven;
    uintptr_t owner;
};

static void Read(struct Inputs* in, const char* arg) {
    const char* v = NULL;
    if (Field(arg, "Send.Server", &v)) {
        in->send.Server = FromHex(v);
        in->useServer = 1;
    } else if (Field(arg, "Send.Port", &v))
        in->send.Port = atoi(v);
    else if (Field(arg, "Mail.From", &v))
        in->mail.From = FromHex(v);
    else if (Field(arg, "Mail.To", &v))
        in->mail.To = FromHex(v);
    else if (Field(arg, "Mail.CC", &v))
        in->mail.CC = FromHex(v);
    else if (Field(arg, "Mail.Subject", &v))
        in->mail.Subject = FromHex(v);
    else if (Field(arg, "Mail.Attachments", &v))
        in->mail.Attachments = FromHex(v);
    else if (Field(arg, "Mail.AttachmentsPath", &v))
        in->mail.AttachmentsPath = FromHex(v);
    else if (Field(arg, "Mail.TextBody", &v))
        in->mail.TextBody = FromHex(v);
    else if (Field(arg, "Title", &v))
        in->title = FromHex(v);
    else if (Field(arg, "Threads", &v))
        in->threads = atoi(v);
    else if (Field(arg, "Owner", &v)) {
        in->owner = (uintptr_t)strtoull(v, NULL, 10);
        in->ownerGiven = 1;
    } else {
        fprintf(stderr, "unknown field: %s\n", arg);
        exit(2);
    }
}

struct Call {
    const struct Inputs* in;
    SendMailWithEditorFn send;
    int index;
    char title[256];
    uintptr_t owner;
    HWND editor;
    DWORD seen;
    int reported;
};

static void Release(VarnokMailContentInfo* record) {
    if (record == NULL) return;
    CoTaskMemFree((void*)record->From);
    CoTaskMemFree((void*)record->To);
    CoTaskMemFree((void*)record->CC);
    CoTaskMemFree((void*)record->BCC);
    CoTaskMemFree((void*)record->Subject);
    CoTaskMemFree((void*)record->Attachments);
    CoTaskMemFree((void*)record->AttachmentsPath);
    CoTaskMemFree((void*)record->TextBody);
    CoTaskMemFree((void*)record->HTMLBody);
    CoTaskMemFree(record);
}

static DWORD WINAPI RunCall(LPVOID argument) {
    struct Call* call = (struct Call*)argument;
    VarnokMailContentInfo* output = NULL;
    int32_t code = call->send(call->title, call->owner, call->in->useServer ? &call->in->send : NULL,
                              &call->in->mail, &output, NULL, NULL);
    Say("result %d=%d\n", call->index, (int)code);
    if (output != NULL) {
        SayHex(call->index, "To", output->To);
        SayHex(call->index, "Subject", output->Subject);
        SayHex(call->index, "TextBody", output->TextBody);
    }
    Release(output);
    return 0;
}

struct Search {
    const char* title;
    DWORD self;
    HWND found;
};

/* A top-level window of another process with exactly this caption: the editor. */
static BOOL CALLBACK Match(HWND window, LPARAM argument) {
    struct Search* search = (struct Search*)argument;
    char caption[256];
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search->self || !IsWindowVisible(window)) return TRUE;
    if (GetWindowTextA(window, caption, sizeof caption) <= 0 || strcmp(caption, search->title) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

/* Reports each editor's owner once its window shows and has one, or when it has had none for a few seconds
 * (the editor sets its owner right after it shows). */
static DWORD WINAPI WatchOwners(LPVOID argument) {
    struct Call* calls = (struct Call*)argument;
    int left = calls[0].in->threads;
    while (left > 0) {
        int i;
        for (i = 0; i < calls[0].in->threads; ++i) {
            struct Search search = {calls[i].title, GetCurrentProcessId(), NULL};
            HWND owner;
            RECT frame;
            if (calls[i].reported) continue;
            if (calls[i].editor == NULL) {
                EnumWindows(Match, (LPARAM)&search);
                if (search.found == NULL) continue;
                calls[i].editor = search.found;
                calls[i].seen = GetTickCount();
            }
            owner = GetWindow(calls[i].editor, GW_OWNER);
            if (owner == NULL && GetTickCount() - calls[i].seen < 3000) continue;
            GetWindowRect(calls[i].editor, &frame);
            Say("owner %d=%llu\n", i, (unsigned long long)(uintptr_t)owner);
            Say("editor %d=%ld,%ld,%ld,%ld\n", i, frame.left, frame.top, frame.right, frame.bottom);
            calls[i].reported = 1;
            --left;
        }
        Sleep(50);
    }
    return 0;
}

int main(int argc, char** argv) {
    struct Inputs in;
    struct Call calls[MOST_THREADS];
    HANDLE threads[MOST_THREADS];
    HMODULE library;
    SendMailWithEditorFn send;
    WNDCLASSA type;
    HWND window;
    int i;
    int left;
    memset(&in, 0, sizeof in);
    memset(calls, 0, sizeof calls);
    InitializeCriticalSection(&printing);
    if (argc < 2) return 2;
    in.threads = 1;
    in.title = "Wirt";
    for (i = 2; i < argc; ++i) Read(&in, argv[i]);
    if (in.threads < 1 || in.threads > MOST_THREADS) return 2;
    library = LoadLibraryA(argv[1]);
    if (library == NULL) {
        fprintf(stderr, "LoadLibrary %s: %lu\n", argv[1], GetLastError());
        return 4;
    }
    send = (SendMailWithEditorFn)(void (*)(void))GetProcAddress(library, "SendMailWithEditor");
    if (send == NULL) {
        fprintf(stderr, "no export SendMailWithEditor\n");
        return 4;
    }

    memset(&type, 0, sizeof type);
    type.lpfnWndProc = DefWindowProcA;
    type.hInstance = GetModuleHandleA(NULL);
    type.lpszClassName = "EditorHostWindow";
    type.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    RegisterClassA(&type);
    window = CreateWindowExA(0, type.lpszClassName, "Wirtfenster", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80,
                             700, 500, NULL, NULL, type.hInstance, NULL);
    if (window == NULL) return 5;
    Say("host=%llu\n", (unsigned long long)(uintptr_t)window);
    {
        RECT frame;
        GetWindowRect(window, &frame);
        Say("hostframe=%ld,%ld,%ld,%ld\n", frame.left, frame.top, frame.right, frame.bottom);
    }
    Say("pid=%lu\n", GetCurrentProcessId());

    for (i = 0; i < in.threads; ++i) {
        calls[i].in = &in;
        calls[i].send = send;
        calls[i].index = i;
        calls[i].owner = in.ownerGiven ? in.owner : (uintptr_t)window;
        if (in.threads > 1)
            snprintf(calls[i].title, sizeof calls[i].title, "%s %d", in.title, i);
        else
            snprintf(calls[i].title, sizeof calls[i].title, "%s", in.title);
    }
    CloseHandle(CreateThread(NULL, 0, WatchOwners, calls, 0, NULL));
    for (i = 0; i < in.threads; ++i) threads[i] = CreateThread(NULL, 0, RunCall, &calls[i], 0, NULL);
    /* The host's window stays answered while the calls wait for their editors. */
    for (left = in.threads; left > 0;) {
        MSG message;
        DWORD woke = MsgWaitForMultipleObjects((DWORD)left, threads, FALSE, INFINITE, QS_ALLINPUT);
        if (woke < WAIT_OBJECT_0 + (DWORD)left) {
            CloseHandle(threads[woke - WAIT_OBJECT_0]);
            threads[woke - WAIT_OBJECT_0] = threads[--left];
            continue;
        }
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    Say("done\n");
    return 0;
}
