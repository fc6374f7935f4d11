/* No translations: each call hands back the text it was given. */
#ifndef VARNOK_NOOP_LIBINTL_H
#define VARNOK_NOOP_LIBINTL_H
#include <locale.h>
#ifndef LC_MESSAGES
/* Standard C does not require this category and Windows' locale.h lacks it; the guard keeps any
   definition that is already there. */
#define LC_MESSAGES 1729
#endif
#ifdef __cplusplus
extern "C" {
#endif
/* The attribute makes a printf-style call check its arguments against msgid, although the format
   passes through this function first. */
char *gettext(const char *msgid) __attribute__((format_arg(1)));
char *dgettext(const char *domain, const char *msgid) __attribute__((format_arg(2)));
char *dcgettext(const char *domain, const char *msgid, int category) __attribute__((format_arg(2)));
/* Named twice because either text may come back, so the arguments must fit both singular and
   plural. */
char *ngettext(const char *msgid, const char *plural, unsigned long n) __attribute__((format_arg(1), format_arg(2)));
char *dngettext(const char *domain, const char *msgid, const char *plural, unsigned long n) __attribute__((format_arg(2), format_arg(3)));
char *dcngettext(const char *domain, const char *msgid, const char *plural, unsigned long n, int category) __attribute__((format_arg(2), format_arg(3)));
char *textdomain(const char *domain);
char *bindtextdomain(const char *domain, const char *dir);
char *bind_textdomain_codeset(const char *domain, const char *codeset);
#ifdef __cplusplus
}
#endif
#endif
