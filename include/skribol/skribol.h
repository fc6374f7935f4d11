/*
 * Skribol: the mail editor for native hosts. Plain C exports, packed records.
 *
 * Ownership: the host's records and strings stay the host's; the library copies them at the start of the call
 * and never writes or releases them. When SendMailWithEditor (or SendMailWithEditorEx) returns,
 * *pMailContentInfoOutput points to a new VarnokMailContentInfo record, whatever the result code, FEHLER
 * included; it is null only when the call failed before the record could be allocated. The record and each
 * string in it that is not null are allocated separately with the task-memory allocator (CoTaskMemAlloc on
 * Windows, malloc elsewhere) and belong to the host, which releases each string and then the record
 * (CoTaskMemFree on Windows, free elsewhere). An absent string is a null pointer.
 *
 * The recipient-search callback returns a string that the host allocated with the same allocator, or null;
 * the library copies it and releases it. The callback runs on the thread that called SendMailWithEditor, in
 * the host's process, while that call waits for the editor; only that editor waits for the callback.
 *
 * The call blocks until the user has closed the window. The window lives in an editor program of its own
 * (libexec/skribol/skribol-editor, found from this library's place; on Windows the 64-bit skribol-editor.exe
 * beside a 64-bit skribol.dll, in editor64 beside a 32-bit one), one per call, so calls from several
 * threads are independent and the host may use any toolkit or none: this library loads no toolkit. It needs
 * a window system (an X11 or Wayland display, or QT_QPA_PLATFORM); without one it returns FEHLER at once. An
 * editor program that cannot start or ends without a result gives FEHLER and the input's clone; when the host
 * ends, its open editors end with it.
 */
#ifndef SKRIBOL_SKRIBOL_H
#define SKRIBOL_SKRIBOL_H

#include <stddef.h>
#include <stdint.h>

#include <varnok/varnok.h>

#if defined(_WIN32)
#if defined(_M_IX86) || defined(__i386__)
#define SKRIBOL_CALL __stdcall
#else
#define SKRIBOL_CALL
#endif
#if defined(SKRIBOL_BUILDING)
#define SKRIBOL_API __declspec(dllexport)
#else
#define SKRIBOL_API __declspec(dllimport)
#endif
#else
#define SKRIBOL_CALL
#define SKRIBOL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of SendMailWithEditor. */
typedef int32_t SendMailWithEditorRetVals;
enum {
    FEHLER = 0,          /* the editor call failed */
    GESENDET = 1,        /* "Senden" succeeded */
    SPAETER_SENDEN = 2,  /* "Später senden": the content comes back unsent */
    ABGEBROCHEN = 3,     /* "Abbrechen", or the window closed without one of its buttons */
    ALLE_ABGEBROCHEN = 4 /* "Alle abbrechen" */
};

/* Bounds of a prefilled content record, in bytes of its UTF-8 texts. A record beyond one of them is refused:
 * FEHLER, the input's clone as output, and a "Fehler" box that names the field and its bound. The whole
 * record travels to the editor program in one message of at most SKRIBOL_MAX_MESSAGE_BYTES (a body of tens of
 * megabytes fits); a larger one gives FEHLER too. */
#define SKRIBOL_MAX_SUBJECT_BYTES 65536u   /* Subject */
#define SKRIBOL_MAX_ADDRESS_BYTES 1048576u /* each of To, CC and BCC: some 40,000 addresses */
#define SKRIBOL_MAX_MESSAGE_BYTES 268435456u
/* A message box shows this much of its text at most, then a note that the rest was cut. */
#define SKRIBOL_MAX_BOX_TEXT_BYTES 8192u

#pragma pack(push, 1)

/* The editor's buttons. A record made without values holds 1, 1, 1, 1, 0; without a record (null pointer)
 * every button is usable and shown. */
typedef struct MailEditorControlSettings {
    VARNOK_BOOL BtnToActive;             /* "To:" and its box usable */
    VARNOK_BOOL BtnCCActive;             /* "CC:" and its box usable */
    VARNOK_BOOL BtnBCCActive;            /* "BCC:" and its box usable */
    VARNOK_BOOL BtnSendLaterVisible;     /* "Später senden" shown */
    VARNOK_BOOL BtnAlleAbbrechenVisible; /* "Alle abbrechen" shown */
} MailEditorControlSettings;

#pragma pack(pop)

#if defined(__cplusplus)
#define SKRIBOL_LAYOUT_ASSERT(name, condition) static_assert(condition, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define SKRIBOL_LAYOUT_ASSERT(name, condition) _Static_assert(condition, #name)
#else
#define SKRIBOL_LAYOUT_ASSERT(name, condition) typedef char skribol_layout_##name[(condition) ? 1 : -1]
#endif

#define SKRIBOL_AT(type, field, offset) \
    SKRIBOL_LAYOUT_ASSERT(type##_##field, offsetof(type, field) == (offset))

/* The same on 32-bit and 64-bit pointers: five 4-byte BOOLs. */
SKRIBOL_LAYOUT_ASSERT(MailEditorControlSettings_size, sizeof(MailEditorControlSettings) == 20);
SKRIBOL_AT(MailEditorControlSettings, BtnToActive, 0);
SKRIBOL_AT(MailEditorControlSettings, BtnCCActive, 4);
SKRIBOL_AT(MailEditorControlSettings, BtnBCCActive, 8);
SKRIBOL_AT(MailEditorControlSettings, BtnSendLaterVisible, 12);
SKRIBOL_AT(MailEditorControlSettings, BtnAlleAbbrechenVisible, 16);
SKRIBOL_LAYOUT_ASSERT(window_handle_is_pointer_sized, sizeof(uintptr_t) == sizeof(void*));
/* SendMailWithEditorEx's record is the send record with AuthType after it (28 bytes on 32-bit, 40 on 64-bit,
 * asserted in varnok.h). */
SKRIBOL_LAYOUT_ASSERT(send_ex_record_begins_with_the_send_record,
                      offsetof(VarnokMailServerParamsSendEx, AuthType) == sizeof(VarnokMailServerParamsSend));

#undef SKRIBOL_AT
#undef SKRIBOL_LAYOUT_ASSERT

/* The host's recipient search, called with the editor window's native handle (on X11 its window id). Returns
 * a string allocated with the task-memory allocator, which the library releases, or null for none. */
typedef char*(SKRIBOL_CALL* delEmpfSuche)(uintptr_t hwnd);

/* Opens the editor with the prefilled content and waits until the user has closed it. Title: the caption,
 * null or empty for "Email Versand". HwndOwner: the host window that owns the editor (on X11 its window id),
 * 0 for none; one that names no window is traced and the editor opens without an owner. pMailServerParams,
 * pMailContentInfoInput, pEditorControlSettings, pFuncEmpfSuche: may be null. pMailContentInfoOutput: the
 * address of the host's pointer variable, must not be null; receives the output record, which the host
 * releases (see above). Returns a SendMailWithEditorRetVals code. */
SKRIBOL_API int32_t SKRIBOL_CALL SendMailWithEditor(const char* Title, uintptr_t HwndOwner,
                                                    const VarnokMailServerParamsSend* pMailServerParams,
                                                    const VarnokMailContentInfo* pMailContentInfoInput,
                                                    VarnokMailContentInfo** pMailContentInfoOutput,
                                                    const MailEditorControlSettings* pEditorControlSettings,
                                                    delEmpfSuche pFuncEmpfSuche);

/* SendMailWithEditor with the send record's AuthType: "Senden" logs in with the method it names (0 any the
 * server offers, 1 CRAM-MD5, 2 NTLM, 3 OAUTH2: Password holds the access token, which the editor never shows
 * and the trace never holds). SendMailWithEditor is this call with AuthType 0. */
SKRIBOL_API int32_t SKRIBOL_CALL SendMailWithEditorEx(const char* Title, uintptr_t HwndOwner,
                                                      const VarnokMailServerParamsSendEx* pMailServerParams,
                                                      const VarnokMailContentInfo* pMailContentInfoInput,
                                                      VarnokMailContentInfo** pMailContentInfoOutput,
                                                      const MailEditorControlSettings* pEditorControlSettings,
                                                      delEmpfSuche pFuncEmpfSuche);

#ifdef __cplusplus
}
#endif

#endif /* SKRIBOL_SKRIBOL_H */
