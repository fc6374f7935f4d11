/* A host built against the installed editor library. Run without a window system, the call must come back
 * with FEHLER and the clone of its input, which the host then releases. With "window" it opens the editor on
 * the display given and expects it to be cancelled ("Abbrechen"): ABGEBROCHEN and the clone. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <skribol/skribol.h>

static int Same(const char* text, const char* expected) {
    return text != NULL && strcmp(text, expected) == 0;
}

static void Release(VarnokMailContentInfo* record) {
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

int main(int argc, char** argv) {
    const int window = argc > 1 && strcmp(argv[1], "window") == 0;
    VarnokMailContentInfo content;
    VarnokMailContentInfo* output = NULL;
    MailEditorControlSettings settings = {1, 1, 1, 1, 0};
    int32_t code;
    int held;
    memset(&content, 0, sizeof content);
    content.To = "empfaenger@example.org";
    content.Subject = "Ohne Anzeige";
    content.Wichtigkeit = 2;
    content.HtmlMail = 1;

    code = SendMailWithEditor("Installiert", 0, NULL, &content, &output, &settings, NULL);
    if (code != (window ? ABGEBROCHEN : FEHLER) || output == NULL) {
        fprintf(stderr, "consumer: %d and %s, %s and a record expected\n", (int)code,
                window ? "ABGEBROCHEN" : "FEHLER", output == NULL ? "no record" : "a record");
        return EXIT_FAILURE;
    }
    /* The input's clone: its strings as given, the absent ones empty, the flags kept. */
    held = Same(output->To, "empfaenger@example.org") && Same(output->Subject, "Ohne Anzeige") &&
           Same(output->From, "") && Same(output->TextBody, "") && output->Wichtigkeit == 2 &&
           output->HtmlMail != 0 && output->Emfangsbestaetigung == 0;
    Release(output);
    if (!held) {
        fprintf(stderr, "consumer: the output record is not the input's clone\n");
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
