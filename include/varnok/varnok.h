/*
 * Varnok: e-mail for native hosts. Plain C exports, packed records.
 *
 * Ownership: the host's records and strings stay the host's; the library only reads them during the call.
 * Every string or array the library hands back is allocated by the library with the task-memory allocator
 * (CoTaskMemAlloc on Windows, malloc elsewhere) and belongs to the host, which releases it
 * (CoTaskMemFree on Windows, free elsewhere). An error text is never null after a call; it is empty on
 * success.
 *
 * Strings are in the system's ANSI code page on Windows (a character it cannot hold comes back as "?") and
 * UTF-8 elsewhere (text that is not valid UTF-8 is read as Windows-1252); a null pointer is an absent string,
 * distinct from an empty one. BOOL fields:
 * 0 false, any other value true; the library writes 1 and 0.
 *
 * Threads: every export may be called from several threads at once; a call keeps all its state to itself.
 * Each call blocks its thread until it is done. The library initialises libcurl itself, once, before its
 * first connection: the host needs no set-up or clean-up call.
 *
 * Time-out: 6 seconds without progress (connecting, waiting for a reply, a stalled transfer), not 6 seconds
 * in total; a large mail may take as long as its transfer keeps moving.
 *
 * Encryption (UseSSL): the certificate and the host name are always verified, TLS 1.2 at least. The trust
 * store is the system's; SSL_CERT_FILE (a PEM bundle) or SSL_CERT_DIR (a hashed directory) name one to use
 * in its place. SMTP: implicit TLS on port 465 and on the default port (port 0 then means 465), STARTTLS
 * required on any other port. POP3 and IMAP: implicit TLS on 995, 993 and the default port, STARTTLS
 * required elsewhere. Without UseSSL the connection is plain. Exchange Web Services always use HTTPS.
 *
 * Exchange Web Services: port 777 selects EWS (see the records). Server then holds a host name, which
 * becomes https://HOST/EWS/Exchange.asmx, or an https:// address, whose own port and path are used (a bare
 * address gets /EWS/Exchange.asmx). Any other scheme is refused, so credentials never travel in clear.
 *
 * The EWS login is HTTP authentication inside that TLS connection, whose certificate is verified first.
 * Receiving (MailServerParamsGet): AuthType NTLM logs in with NTLM, which sends no password; any other
 * AuthType sends HTTP Basic (user and password, base64 only) with the very first request, before the server
 * asks for it; AuthType OAUTH2 sends the access token in Password as "Authorization: Bearer" with every
 * request. Sending (MailServerParamsSend with UseAuthentication): the first request goes without
 * credentials and the server's challenge chooses Basic, Digest or NTLM. No redirect is followed, so no login
 * is ever sent to another address. Every text the library gives back or traces shows the Authorization
 * header, and whatever of it or of the password a server quotes back, as ********.
 *
 * Error texts: what a server says stands in them word for word, but bounded: a server's text beyond a few
 * kilobytes is cut, with a note saying so, and so is the conversation of a failed check.
 */
#ifndef VARNOK_VARNOK_H
#define VARNOK_VARNOK_H

/* A C header: the C++ modernisations do not apply. NOLINTBEGIN(modernize-*) */

#include <stddef.h>
#include <stdint.h>

/* The version of this header and of the library it belongs to. VARNOK_VERSION compares as one number. */
#define VARNOK_VERSION_MAJOR 1
#define VARNOK_VERSION_MINOR 0
#define VARNOK_VERSION_PATCH 0
#define VARNOK_VERSION_STRING "1.0.0"
#define VARNOK_VERSION (VARNOK_VERSION_MAJOR * 10000 + VARNOK_VERSION_MINOR * 100 + VARNOK_VERSION_PATCH)

#if defined(_WIN32)
#if defined(_M_IX86) || defined(__i386__)
#define VARNOK_CALL __stdcall
#else
#define VARNOK_CALL
#endif
#if defined(VARNOK_BUILDING)
#define VARNOK_API __declspec(dllexport)
#else
#define VARNOK_API __declspec(dllimport)
#endif
#else
#define VARNOK_CALL
#define VARNOK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t VARNOK_BOOL;

#pragma pack(push, 1)

/* Settings of a receiving server. Protocol: 0 POP3, 1 IMAP4, 2 ExchangeEWS. AuthType: 0 PLAIN, 1 CRAM_MD5,
 * 2 NTLM. Port 0 or less: the protocol's default port (110 POP3, 143 IMAP4, 995 and 993 with UseSSL, 443
 * EWS); 777 selects EWS on its default port, whatever Protocol says. */
typedef struct VarnokMailServerParamsGet {
    const char* Server;
    const char* User;
    const char* Password;
    int32_t Port;
    int32_t Protocol;
    VARNOK_BOOL UseSSL;
    int32_t AuthType;
} VarnokMailServerParamsGet;

/* Settings of a sending server. Port 777 selects EWS on its default port; anything else SMTP, where port 0
 * or less is the default port (25, or 465 with UseSSL). UseAuthentication: log in with User and Password;
 * without it no login is made. */
typedef struct VarnokMailServerParamsSend {
    const char* Server;
    const char* User;
    const char* Password;
    int32_t Port;
    VARNOK_BOOL UseSSL;
    VARNOK_BOOL UseAuthentication;
} VarnokMailServerParamsSend;

/* The send settings with the login's kind, for the exports whose names end in Ex: the six fields of
 * VarnokMailServerParamsSend, then AuthType with the codes of the receive record's: 0 any mechanism the
 * server offers (what the exports without Ex do), 1 CRAM-MD5, 2 NTLM, 3 OAUTH2. With OAUTH2, Password holds
 * an OAuth 2.0 access token that the host obtained: SMTP logs in by OAUTHBEARER where offered, else XOAUTH2;
 * a server offering neither gets no token. */
typedef struct VarnokMailServerParamsSendEx {
    const char* Server;
    const char* User;
    const char* Password;
    int32_t Port;
    VARNOK_BOOL UseSSL;
    VARNOK_BOOL UseAuthentication;
    int32_t AuthType;
} VarnokMailServerParamsSendEx;

/* The content of one mail. To, CC, BCC: address lists separated by ";" or ","; BCC goes on the envelope only.
 * HTMLBody is sent only when HtmlMail is true (and HTMLBody is not empty), beside TextBody as its
 * alternative. Wichtigkeit: 0 normal, 1 low, 2 high. Emfangsbestaetigung asks for a read receipt (needs
 * From).
 *
 * Attachments: file names separated by ";" or "|", resolved against AttachmentsPath (relative names against
 * the current directory). A named file that does not exist is left out without a message; only a missing
 * AttachmentsPath directory fails the send. Each file goes out with the type its name and first bytes show
 * (a PDF as application/pdf, text with its charset), an unknown one as application/octet-stream.
 * An AttachmentsPath starting with "*" makes Attachments the text of one inline attachment named by the rest
 * of the path; that text is sent as 7-bit ASCII, every other character becoming "?".
 *
 * A record handed back by the library is one block of this size; the host releases each string, then the
 * block. */
typedef struct VarnokMailContentInfo {
    const char* From;
    const char* To;
    const char* CC;
    const char* BCC;
    const char* Subject;
    const char* Attachments;
    const char* AttachmentsPath;
    const char* TextBody;
    const char* HTMLBody;
    VARNOK_BOOL Emfangsbestaetigung;
    int32_t Wichtigkeit;
    VARNOK_BOOL HtmlMail;
} VarnokMailContentInfo;

#pragma pack(pop)

/* The host reads and writes these records by offset: every size and offset is fixed. */
#if defined(__cplusplus)
#define VARNOK_LAYOUT_ASSERT(name, condition) static_assert(condition, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VARNOK_LAYOUT_ASSERT(name, condition) _Static_assert(condition, #name)
#else
#define VARNOK_LAYOUT_ASSERT(name, condition) typedef char varnok_layout_##name[(condition) ? 1 : -1]
#endif

#define VARNOK_AT(type, field, offset) VARNOK_LAYOUT_ASSERT(type##_##field, offsetof(type, field) == (offset))

#if UINTPTR_MAX == 0xFFFFFFFFu
VARNOK_LAYOUT_ASSERT(VarnokMailServerParamsGet_size, sizeof(VarnokMailServerParamsGet) == 28);
VARNOK_AT(VarnokMailServerParamsGet, Server, 0);
VARNOK_AT(VarnokMailServerParamsGet, User, 4);
VARNOK_AT(VarnokMailServerParamsGet, Password, 8);
VARNOK_AT(VarnokMailServerParamsGet, Port, 12);
VARNOK_AT(VarnokMailServerParamsGet, Protocol, 16);
VARNOK_AT(VarnokMailServerParamsGet, UseSSL, 20);
VARNOK_AT(VarnokMailServerParamsGet, AuthType, 24);

VARNOK_LAYOUT_ASSERT(VarnokMailServerParamsSend_size, sizeof(VarnokMailServerParamsSend) == 24);
VARNOK_AT(VarnokMailServerParamsSend, Server, 0);
VARNOK_AT(VarnokMailServerParamsSend, User, 4);
VARNOK_AT(VarnokMailServerParamsSend, Password, 8);
VARNOK_AT(VarnokMailServerParamsSend, Port, 12);
VARNOK_AT(VarnokMailServerParamsSend, UseSSL, 16);
VARNOK_AT(VarnokMailServerParamsSend, UseAuthentication, 20);

VARNOK_LAYOUT_ASSERT(VarnokMailServerParamsSendEx_size, sizeof(VarnokMailServerParamsSendEx) == 28);
VARNOK_AT(VarnokMailServerParamsSendEx, Server, 0);
VARNOK_AT(VarnokMailServerParamsSendEx, User, 4);
VARNOK_AT(VarnokMailServerParamsSendEx, Password, 8);
VARNOK_AT(VarnokMailServerParamsSendEx, Port, 12);
VARNOK_AT(VarnokMailServerParamsSendEx, UseSSL, 16);
VARNOK_AT(VarnokMailServerParamsSendEx, UseAuthentication, 20);
VARNOK_AT(VarnokMailServerParamsSendEx, AuthType, 24);

VARNOK_LAYOUT_ASSERT(VarnokMailContentInfo_size, sizeof(VarnokMailContentInfo) == 48);
VARNOK_AT(VarnokMailContentInfo, From, 0);
VARNOK_AT(VarnokMailContentInfo, To, 4);
VARNOK_AT(VarnokMailContentInfo, CC, 8);
VARNOK_AT(VarnokMailContentInfo, BCC, 12);
VARNOK_AT(VarnokMailContentInfo, Subject, 16);
VARNOK_AT(VarnokMailContentInfo, Attachments, 20);
VARNOK_AT(VarnokMailContentInfo, AttachmentsPath, 24);
VARNOK_AT(VarnokMailContentInfo, TextBody, 28);
VARNOK_AT(VarnokMailContentInfo, HTMLBody, 32);
VARNOK_AT(VarnokMailContentInfo, Emfangsbestaetigung, 36);
VARNOK_AT(VarnokMailContentInfo, Wichtigkeit, 40);
VARNOK_AT(VarnokMailContentInfo, HtmlMail, 44);
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
VARNOK_LAYOUT_ASSERT(VarnokMailServerParamsGet_size, sizeof(VarnokMailServerParamsGet) == 40);
VARNOK_AT(VarnokMailServerParamsGet, Server, 0);
VARNOK_AT(VarnokMailServerParamsGet, User, 8);
VARNOK_AT(VarnokMailServerParamsGet, Password, 16);
VARNOK_AT(VarnokMailServerParamsGet, Port, 24);
VARNOK_AT(VarnokMailServerParamsGet, Protocol, 28);
VARNOK_AT(VarnokMailServerParamsGet, UseSSL, 32);
VARNOK_AT(VarnokMailServerParamsGet, AuthType, 36);

VARNOK_LAYOUT_ASSERT(VarnokMailServerParamsSend_size, sizeof(VarnokMailServerParamsSend) == 36);
VARNOK_AT(VarnokMailServerParamsSend, Server, 0);
VARNOK_AT(VarnokMailServerParamsSend, User, 8);
VARNOK_AT(VarnokMailServerParamsSend, Password, 16);
VARNOK_AT(VarnokMailServerParamsSend, Port, 24);
VARNOK_AT(VarnokMailServerParamsSend, UseSSL, 28);
VARNOK_AT(VarnokMailServerParamsSend, UseAuthentication, 32);

VARNOK_LAYOUT_ASSERT(VarnokMailServerParamsSendEx_size, sizeof(VarnokMailServerParamsSendEx) == 40);
VARNOK_AT(VarnokMailServerParamsSendEx, Server, 0);
VARNOK_AT(VarnokMailServerParamsSendEx, User, 8);
VARNOK_AT(VarnokMailServerParamsSendEx, Password, 16);
VARNOK_AT(VarnokMailServerParamsSendEx, Port, 24);
VARNOK_AT(VarnokMailServerParamsSendEx, UseSSL, 28);
VARNOK_AT(VarnokMailServerParamsSendEx, UseAuthentication, 32);
VARNOK_AT(VarnokMailServerParamsSendEx, AuthType, 36);

VARNOK_LAYOUT_ASSERT(VarnokMailContentInfo_size, sizeof(VarnokMailContentInfo) == 84);
VARNOK_AT(VarnokMailContentInfo, From, 0);
VARNOK_AT(VarnokMailContentInfo, To, 8);
VARNOK_AT(VarnokMailContentInfo, CC, 16);
VARNOK_AT(VarnokMailContentInfo, BCC, 24);
VARNOK_AT(VarnokMailContentInfo, Subject, 32);
VARNOK_AT(VarnokMailContentInfo, Attachments, 40);
VARNOK_AT(VarnokMailContentInfo, AttachmentsPath, 48);
VARNOK_AT(VarnokMailContentInfo, TextBody, 56);
VARNOK_AT(VarnokMailContentInfo, HTMLBody, 64);
VARNOK_AT(VarnokMailContentInfo, Emfangsbestaetigung, 72);
VARNOK_AT(VarnokMailContentInfo, Wichtigkeit, 76);
VARNOK_AT(VarnokMailContentInfo, HtmlMail, 80);
#else
#error "Varnok records are laid out for 32-bit and 64-bit pointers only"
#endif

#undef VARNOK_AT
#undef VARNOK_LAYOUT_ASSERT

/* Sends one mail. True when it was sent and no recipient was refused. When the server refused some
 * recipients, the mail still went to all the others: the result is false and *ErrMsg lists the refused
 * addresses. *ErrMsg: host releases. */
VARNOK_API VARNOK_BOOL VARNOK_CALL SendMail(const VarnokMailServerParamsSend* pMailServerSettingsOut,
                                            const VarnokMailContentInfo* pMailContentInfo, char** ErrMsg);

/* Connects to a receiving server, logs in and quits. *ErrMsg: host releases. */
VARNOK_API VARNOK_BOOL VARNOK_CALL
CheckMailServerConnectionGet(const VarnokMailServerParamsGet* pMailServerSettingsIn, char** ErrMsg);

/* Connects to a sending server and logs in (EWS: sends a probe). *ErrMsg: host releases. */
VARNOK_API VARNOK_BOOL VARNOK_CALL
CheckMailServerConnectionSend(const VarnokMailServerParamsSend* pMailServerSettingsOut, char** ErrMsg);

/* Collects the subjects of the info mails, forwards them when asked, deletes every message examined.
 * Returns the number of subjects or -1. *MailSubjects: an array of that many strings, or null when there are
 * none; the host releases each string, then the array. *ErrMsg: host releases. The send record is read only
 * when DoMailForwarding is true.
 * Deletion takes effect when the mailbox is left, and only when every message examined could be marked:
 * POP3 sends QUIT after every DELE was taken. IMAP flags the examined messages \Deleted and, where the
 * server offers UIDPLUS, expunges exactly those (UID EXPUNGE) and logs out without CLOSE. A server without
 * UIDPLUS has no narrower way than CLOSE, which also expunges the messages another client had flagged
 * \Deleted. IMAP deletes nothing and the call fails when the mailbox was renumbered (another UIDVALIDITY)
 * since it was read. Once the deletion is committed, a goodbye that fails does not fail the call. */
VARNOK_API int32_t VARNOK_CALL GetAllInfoMailSubjects(
    const VarnokMailServerParamsGet* pMailServerSettingsGet,
    const VarnokMailServerParamsSend* pMailServerSettingsSend, int32_t MaxMailsToHandle,
    VARNOK_BOOL DoMailForwarding, const char* MailForwardingAddress, char*** MailSubjects, char** ErrMsg);

/* SendMail, CheckMailServerConnectionSend and GetAllInfoMailSubjects with the send settings' AuthType. Each
 * does what its namesake does; the namesake is the same call with AuthType 0. */
VARNOK_API VARNOK_BOOL VARNOK_CALL SendMailEx(const VarnokMailServerParamsSendEx* pMailServerSettingsOut,
                                              const VarnokMailContentInfo* pMailContentInfo, char** ErrMsg);

VARNOK_API VARNOK_BOOL VARNOK_CALL
CheckMailServerConnectionSendEx(const VarnokMailServerParamsSendEx* pMailServerSettingsOut, char** ErrMsg);

VARNOK_API int32_t VARNOK_CALL GetAllInfoMailSubjectsEx(
    const VarnokMailServerParamsGet* pMailServerSettingsGet,
    const VarnokMailServerParamsSendEx* pMailServerSettingsSend, int32_t MaxMailsToHandle,
    VARNOK_BOOL DoMailForwarding, const char* MailForwardingAddress, char*** MailSubjects, char** ErrMsg);

#ifdef __cplusplus
}
#endif

/* NOLINTEND(modernize-*) */

#endif /* VARNOK_VARNOK_H */
