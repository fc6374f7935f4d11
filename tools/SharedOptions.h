/*
 * Holds option rows as constants that a command copies into its own table, which keeps names, help
 * and defaults the same across commands. "server", "ssl" and "auth" exist in a sending and a
 * receiving form with different texts, so a table has to pick the form that fits its command.
 */
#pragma once

#include "Options.h"

// Option rows that several commands' tables share, word for word.
namespace VarnokCli::SharedOptions {

// A sending server.
constexpr Option SmtpServer{"server",
                            "HOST",
                            "SMTP server name or address; with --port 777 an Exchange server or https:// URL",
                            {},
                            true};
// The fallback is text for the reader and not a parsed number: the send command itself passes 0 to
// Integer for a missing port.
constexpr Option SendingPort{"port", "PORT",
                             "0 for the default port; 777 sends through Exchange Web Services",
                             "25, or 465 with --ssl"};
constexpr Option SmtpSsl{"ssl", "",
                         "encrypted: implicit TLS on 465 and the default port, STARTTLS required elsewhere"};
constexpr Option SmtpUser{"user", "USER", "log in as USER; without it no login is made"};
constexpr Option SmtpAuth{
    "auth", "auto|cram-md5|ntlm|oauth2",
    "login method (auto: any the server offers; oauth2: the password is an access token)", "auto"};

// A receiving server.
constexpr Option MailboxServer{
    "server", "HOST", "POP3, IMAP or EWS server name or address, or an https:// URL for EWS", {}, true};
constexpr Option MailboxSsl{
    "ssl", "", "encrypted: implicit TLS on 993, 995 and the default port, STARTTLS required elsewhere"};
// The default is "plain" here but "auto" for sending, so the two rows are not interchangeable.
constexpr Option MailboxAuth{"auth", "plain|cram-md5|ntlm|oauth2",
                             "login method (oauth2: the password is an access token)", "plain"};

// The fallback names the environment variable. The two false values stand for required and
// repeatable, the final true allows "-" for standard input.
constexpr Option PasswordFile{
    "password-file", "FILE", "the first line of FILE is the password", "VARNOK_PASSWORD", false, false, true};

// The importance of a mail.
constexpr Option Importance{"importance", "normal|niedrig|hoch", "importance; also low and high, or 0, 1, 2",
                            "normal"};

// The recipients of a mail.
constexpr Option To{"to", "ADDRESSES", R"(recipients, several separated by ";" or ",")", {}, false, true};
// Repeatable like --to, so a command has to fetch it with Values and join the occurrences.
constexpr Option Cc{"cc", "ADDRESSES", "copy recipients", {}, false, true};

}  // namespace VarnokCli::SharedOptions
