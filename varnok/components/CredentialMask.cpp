/*
 * Replaces login secrets in mail protocol traffic before an observer sees it. Pass cuts the bytes
 * into lines and sends each to Command or Reply, which share open_ and tag_: a login command opens
 * a step, and the server's final reply closes it. Commands and replies must therefore go through
 * the same object in the order they crossed the connection, one object per connection.
 */
#include "components/CredentialMask.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <tuple>
#include <utility>

#include "components/WireText.h"

namespace Varnok::Components {
namespace {

// The first word and what follows the blank after it.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
    const auto space = text.find(' ');
    if (space == std::string_view::npos) return {text, {}};
    return {text.substr(0, space), text.substr(space + 1)};
}

// Equal length turns the prefix test into a whole-word comparison, so "AUTHENTICATE" does not
// count as "AUTH".
bool IsVerb(std::string_view word, std::string_view verb) {
    return word.size() == verb.size() && StartsWithNoCase(word, verb);
}

// An IMAP astring as libcurl writes it: an atom, or a quoted string with backslash escapes.
std::size_t AstringLength(std::string_view text) {
    if (text.empty() || text.front() != '"') return std::min(text.find(' '), text.size());
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            // Skips the escaped character, so a quote after a backslash does not end the string:
            // "a\"b" has length 6.
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return text.size();
}

}  // namespace

CredentialMask::CredentialMask(LoginProtocol protocol, std::string_view user, std::string_view password)
    : protocol_(protocol), quoted_(user, password) {}

std::string CredentialMask::Pass(TrafficKind kind, std::string_view bytes) {
    if (kind != TrafficKind::Command && kind != TrafficKind::Response) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto newline = bytes.find('\n');
        // A last piece without a newline is handled as a line of its own. Nothing is carried over
        // to the next call, so each call must begin at the start of a line.
        const std::size_t size = newline == std::string_view::npos ? bytes.size() : newline + 1;
        std::string_view line = bytes.substr(0, size);
        bytes.remove_prefix(size);
        std::string_view ending;
        const std::size_t content = line.ends_with("\r\n") ? line.size() - 2
                                    : line.ends_with('\n') ? line.size() - 1
                                                           : line.size();
        ending = line.substr(content);
        line = line.substr(0, content);
        out += kind == TrafficKind::Command ? Command(line) : Reply(line);
        out += ending;
    }
    return out;
}

std::string CredentialMask::Command(std::string_view line) {
    // Whatever the client says while a login step is open answers it: a SASL response.
    if (open_) {
        // Remembered before it is replaced, so that a reply quoting this line can be masked too.
        quoted_.Remember(line);
        return PasswordMask::Text;
    }
    const bool imap = protocol_ == LoginProtocol::Imap;
    const bool pop3 = protocol_ == LoginProtocol::Pop3;
    std::string_view tag;
    std::string_view rest = line;
    // An IMAP command starts with its tag: "A1 LOGIN user secret" gives the tag "A1" and leaves
    // "LOGIN user secret".
    if (imap) std::tie(tag, rest) = SplitWord(line);
    const auto [verb, arguments] = SplitWord(rest);
    const bool sasl = IsVerb(verb, imap ? "AUTHENTICATE" : "AUTH");
    const bool pass = pop3 && IsVerb(verb, "PASS");
    const bool plain = pass || (pop3 && IsVerb(verb, "APOP")) || (imap && IsVerb(verb, "LOGIN"));
    if (!sasl && !plain) return std::string(line);

    open_ = true;
    tag_ = std::string(tag);
    // What names the step (the mechanism, the user) stays readable; what proves it goes.
    std::size_t keep = 0;
    // The user in LOGIN may be a quoted string with blanks, so its end is not simply the next
    // blank. PASS keeps nothing, as its whole argument is the password.
    if (imap && plain) {
        keep = AstringLength(arguments);
    } else if (!pass) {
        keep = std::min(arguments.find(' '), arguments.size());
    }
    // The arguments are the tail of the line, so the subtraction gives their offset. For "AUTH
    // PLAIN abc" that is 14 - 9 + 5 = 10, which keeps "AUTH PLAIN".
    std::string_view kept = line.substr(0, line.size() - arguments.size() + keep);
    while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
    std::string_view secret = arguments.substr(keep);
    while (!secret.empty() && secret.front() == ' ') secret.remove_prefix(1);
    if (sasl) quoted_.Remember(secret);
    // A plain step is masked even without an argument: an empty password is a password too.
    if (secret.empty() && !plain) return std::string(kept);
    return std::string(kept) + " " + PasswordMask::Text;
}

std::string CredentialMask::Reply(std::string_view line) {
    if (!open_) return std::string(line);
    // Masked before the step may close below, because the final reply can quote the credential as
    // well.
    std::string masked = quoted_.MaskQuoted(line);
    switch (protocol_) {
        case LoginProtocol::Smtp:
            // "334" asks for the next SASL line; "235-..." is not yet the end of the reply.
            if ((line.size() < 4 || line[3] != '-') && !line.starts_with("334")) open_ = false;
            break;
        case LoginProtocol::Pop3:
            if (line.starts_with("+OK") || line.starts_with("-ERR")) open_ = false;
            break;
        case LoginProtocol::Imap:
            // Untagged lines and "+" requests leave the step open. The blank after the tag is
            // checked so that "A10 OK" does not close a step opened by "A1".
            if (line.size() > tag_.size() && line.starts_with(tag_) && line[tag_.size()] == ' ')
                open_ = false;
            break;
    }
    return masked;
}

TrafficObserver MaskingCredentials(LoginProtocol protocol, std::string_view user, std::string_view password,
                                   TrafficObserver next) {
    // Copies of the returned observer share this one mask, so a step opened by a command is still
    // known when its reply arrives through another copy.
    auto mask = std::make_shared<CredentialMask>(protocol, user, password);
    return [mask, next = std::move(next)](TrafficKind kind, std::string_view bytes) {
        if (!next) return;
        // Handing these on directly spares the string copy that Pass would make of them.
        if (kind != TrafficKind::Command && kind != TrafficKind::Response) {
            next(kind, bytes);
            return;
        }
        next(kind, mask->Pass(kind, bytes));
    };
}

}  // namespace Varnok::Components
