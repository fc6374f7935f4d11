/* A C host of the editor: calls SendMailWithEditor on one thread while another drives the window through the
 * test driver, and releases every block it is handed. Scenarios by name; exit code 0 when all held. */
#define _POSIX_C_SOURCE 200809L /* NOLINT(bugprone-reserved-identifier): kill, pause */

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <skribol/skribol.h>

#include "driver/EditorDriver.h"

#define TIMEOUT_MS 20000

typedef struct Call {
    VarnokMailServerParamsSend server;
    VarnokMailContentInfo content;
    MailEditorControlSettings settings;
    int useServer;
    delEmpfSuche search;
    int32_t code;
    VarnokMailContentInfo* output;
    pthread_t thread;
} Call;

static int searches;

static char* HostSearch(uintptr_t hwnd) {
    static const char answer[] = "gesucht@example.org";
    char* text = malloc(sizeof answer);
    (void)hwnd;
    if (text != NULL) memcpy(text, answer, sizeof answer);
    searches++;
    return text;
}

static void* Run(void* argument) {
    Call* call = argument;
    call->code = SendMailWithEditor("C-Host", 0, call->useServer ? &call->server : NULL, &call->content,
                                    &call->output, &call->settings, call->search);
    return NULL;
}

static void Start(Call* call) {
    if (pthread_create(&call->thread, NULL, Run, call) != 0) exit(2);
}

static void ReleaseRecord(VarnokMailContentInfo* record) {
    if (record == NULL) return;
    free((void*)record->From);
    free((void*)record->To);
    free((void*)record->CC);
    free((void*)record->BCC);
    free((void*)record->Subject);
    free((void*)record->Attachments);
    free((void*)record->AttachmentsPath);
    free((void*)record->TextBody);
    free((void*)record->HTMLBody);
    free(record);
}

/* Whether a Qt library is mapped into this process. */
static int MapsQt(void) {
    char line[4096];
    int found = 0;
    FILE* maps = fopen("/proc/self/maps", "r");
    if (maps == NULL) return 1;
    while (!found && fgets(line, sizeof line, maps) != NULL) found = strstr(line, "libQt") != NULL;
    fclose(maps);
    return found;
}

static int Fail(const char* what) {
    fprintf(stderr, "host_editor: %s\n", what);
    return 1;
}

static void Prefill(Call* call) {
    memset(call, 0, sizeof *call);
    call->content.From = "c-host@example.org";
    call->content.To = "empfaenger@example.org";
    call->content.Subject = "Vom C-Host";
    call->content.TextBody = "Hallo";
    call->settings = (MailEditorControlSettings){1, 1, 1, 1, 1};
}

static int AnswerBox(void) {
    char caption[256], text[4096];
    int icon = 0, modality = 0;
    uint64_t parent = 0;
    return EditorDriverAnswerBox(TIMEOUT_MS, caption, sizeof caption, text, sizeof text, &icon, &parent,
                                 &modality);
}

int main(int argc, char** argv) {
    const char* scenario = argc > 1 ? argv[1] : "cancel";
    Call call;
    uint64_t window;
    Prefill(&call);

    if (strcmp(scenario, "no-display") == 0) {
        Run(&call);
        if (call.code != FEHLER || call.output == NULL)
            return Fail("no display: FEHLER with a record expected");
        if (call.output->Subject == NULL || strcmp(call.output->Subject, "Vom C-Host") != 0)
            return Fail("no display: the output is the input's clone");
        /* Nothing was started for it: no editor program, so no Qt anywhere. */
        if (waitpid(-1, NULL, WNOHANG) != -1 || errno != ECHILD)
            return Fail("no display: a program was started");
        ReleaseRecord(call.output);
        puts("lebt");
        return 0;
    }

    if (strcmp(scenario, "send") == 0) {
        call.useServer = 1;
        call.server.Server = "127.0.0.1";
        call.server.Port = argc > 2 ? atoi(argv[2]) : 25;
    }
    call.search = HostSearch;
    Start(&call);
    window = EditorDriverWaitEditor("C-Host", TIMEOUT_MS);
    if (window == 0) return Fail("no window");

    if (strcmp(scenario, "hold-open") == 0) {
        /* Waits to be killed with the editor open; tells the window and its program. */
        printf("%llu %d\n", (unsigned long long)window, EditorDriverWindowPid(window));
        fflush(stdout);
        pause();
        return 1;
    }
    if (strcmp(scenario, "kill-editor") == 0) {
        int pid = EditorDriverWindowPid(window);
        if (pid <= 0 || kill(pid, SIGKILL) != 0) return Fail("no editor program to kill");
        pthread_join(call.thread, NULL);
        if (call.code != FEHLER || call.output == NULL || call.output->Subject == NULL ||
            strcmp(call.output->Subject, "Vom C-Host") != 0)
            return Fail("killed editor: FEHLER with the input's clone expected");
        ReleaseRecord(call.output);
        puts("lebt");
        return 0;
    }
    if (strcmp(scenario, "exit-open") == 0) {
        /* The process ends while the editor is still open and its caller blocked. */
        printf("offen %d\n", EditorDriverWindowPid(window));
        fflush(stdout);
        exit(0);
    }
    if (strcmp(scenario, "send") == 0) {
        EditorDriverClick(window, "btnSenden");
    } else {
        EditorDriverClick(window, "btnAn");
        EditorDriverClick(window, "btnSpaeterSenden");
        if (AnswerBox() != 0) return Fail("no box");
    }
    pthread_join(call.thread, NULL);
    if (call.output == NULL) return Fail("no output record");
    printf("%d %s %s\n", call.code, call.output->Subject ? call.output->Subject : "(null)",
           call.output->To ? call.output->To : "(null)");
    if (strcmp(scenario, "send") == 0 && call.code != GESENDET) return Fail("GESENDET expected");
    if (strcmp(scenario, "later") == 0 && (call.code != SPAETER_SENDEN || searches != 1 ||
                                           strstr(call.output->To, "gesucht@example.org") == NULL))
        return Fail("SPAETER_SENDEN with the searched recipient expected");
    ReleaseRecord(call.output);
    /* The window lived in its own process: none of its toolkit came into this one. */
    if (MapsQt()) return Fail("a Qt library is mapped into the host");
    /* "exit-after": ends right after the call, its editor program still idle. */
    return 0;
}
