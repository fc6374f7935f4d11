// The password masks as a property: for any user, password and text, the password embedded in the text as a
// word of its own, in any form a login carries it (plain, IMAP-quoted, base64, the AUTH PLAIN blob, HTTP
// Basic, a token the client sent), is gone from what every mask shows; a body in pieces is shown as it is
// masked whole, and what waits stays within its bound. The forms are made here with GLib's base64.
//
// Input: eight bytes of choices (the separators before and after, the byte after a padded form, the pieces,
// a filler that makes a long body line, the lengths of the text before, the password and the user, the form),
// then the bytes.
#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "components/CredentialMask.h"
#include "components/PasswordMask.h"
#include "components/PasswordMaskStream.h"
#include "components/ews/HttpCredentialMask.h"

namespace {

using namespace Varnok;
using Components::PasswordMask;

constexpr std::size_t BodyLineBound = 16 * 1024;  // a body line up to this long is held whole

// What parts words and base64 alike: spaces, line ends, quotes and signs, ASCII or not. No "*": the mask is
// made of it.
constexpr std::array<std::string_view, 28> Separators = {" ",
                                                         "\t",
                                                         "\n",
                                                         "\r\n",
                                                         ",",
                                                         ".",
                                                         ":",
                                                         ";",
                                                         "'",
                                                         "\"",
                                                         "(",
                                                         ")",
                                                         "<",
                                                         ">",
                                                         "[",
                                                         "]",
                                                         "=",
                                                         "!",
                                                         "\xe2\x80\x9e",
                                                         "\xe2\x80\x9c",
                                                         "\xe2\x80\x9d",
                                                         "\xe2\x80\x9a",
                                                         "\xe2\x80\x98",
                                                         "\xc2\xab",
                                                         "\xc2\xbb",
                                                         "\xc2\xa0",
                                                         "\xe2\x80\xaf",
                                                         "\xe3\x80\x8d"};

struct GFree {
    void operator()(gchar* text) const noexcept { g_free(text); }
};

std::string Base64(std::string_view bytes) {
    const std::unique_ptr<gchar, GFree> encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
    return encoded.get();
}

std::string Unpadded(std::string encoded) {
    while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
    return encoded;
}

bool Holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// A form as the text embeds it, and what may stand right after it.
struct Embedded {
    std::string Form;
    bool Padded;  // anything may follow its padding
};

std::vector<Embedded> FormsOf(std::string_view user, std::string_view password, std::string_view token) {
    const std::string u(user);
    const std::string p(password);
    const std::string nul("\0", 1);
    std::string quoted;
    for (const char c : password) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    std::vector<Embedded> forms = {{p, false}, {quoted, false}};
    for (const std::string& clear : {p, nul + u + nul + p, u + nul + u + nul + p, u + ":" + p}) {
        const std::string encoded = Base64(clear);
        forms.push_back({encoded, encoded.back() == '='});
        if (encoded.back() == '=') forms.push_back({Unpadded(encoded), false});
    }
    if (Unpadded(std::string(token)).size() >= 4) forms.push_back({std::string(token), token.ends_with('=')});
    // The IMAP-quoted form of a password without quotes or backslashes is the password.
    forms.erase(std::unique(forms.begin(), forms.end(),
                            [](const Embedded& a, const Embedded& b) { return a.Form == b.Form; }),
                forms.end());
    return forms;
}

// Piece sizes that vary, so that pieces end everywhere: inside a form, a character, its padding.
std::vector<std::string_view> Pieces(std::string_view text, unsigned char choice) {
    std::vector<std::string_view> pieces;
    const std::size_t span = choice % 40U + 1;
    for (std::size_t i = 0; !text.empty(); ++i) {
        const std::size_t size = std::min(text.size(), 1 + (choice + 7 * i) % span + (i % 5 == 4 ? 5000 : 0));
        pieces.push_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    return pieces;
}

void CheckStream(const PasswordMask& mask, std::string_view text, unsigned char choice) {
    Components::PasswordMaskStream stream;
    std::string shown;
    for (const auto piece : Pieces(text, choice)) {
        shown += stream.Push(mask, piece);
        Fuzz::Require(stream.Waiting() <= mask.LongestForm() + 3, "a stream waits no longer than its forms");
    }
    shown += stream.Finish(mask);
    Fuzz::Require(stream.Waiting() == 0, "a finished stream holds nothing");
    Fuzz::Require(shown == mask.MaskQuoted(text), "a text in pieces masked as it is whole");
}

void CheckBody(std::string_view user, std::string_view password, std::string_view token,
               std::string_view text, std::string_view gone, unsigned char choice) {
    Components::Ews::HttpCredentialMask mask(user, password);
    (void)mask.Request("POST /EWS/Exchange.asmx HTTP/1.1\r\nAuthorization: NTLM " + std::string(token) +
                       "\r\n\r\n");
    PasswordMask forms(user, password);
    forms.Remember(token);
    std::string shown;
    for (const auto piece : Pieces(text, choice)) {
        shown += mask.Body(piece);
        Fuzz::Require(mask.Waiting() <= BodyLineBound + forms.LongestForm() + 3,
                      "a body waits within its bound");
    }
    shown += mask.EndBody();
    Fuzz::Require(mask.Waiting() == 0, "an ended body holds nothing");
    Fuzz::Require(!Holds(shown, gone), "a credential gone from a body in pieces");
    std::string whole = mask.Body(text);
    whole += mask.EndBody();
    Fuzz::Require(shown == whole, "a body in pieces shown as in one piece");
    std::size_t longest = 0;
    for (std::size_t at = 0, next = 0; at < text.size(); at = next) {
        next = std::min(text.find('\n', at), text.size() - 1) + 1;
        longest = std::max(longest, next - at);
    }
    if (longest <= BodyLineBound)
        Fuzz::Require(whole == mask.ResponseHeader(text), "a body masked as a header");
}

void CheckLoginReply(std::string_view user, std::string_view password, std::string_view line,
                     std::string_view gone, unsigned char choice) {
    using Components::LoginProtocol;
    using Components::TrafficKind;
    const auto protocol =
        std::array{LoginProtocol::Smtp, LoginProtocol::Pop3, LoginProtocol::Imap}[choice % 3U];
    Components::CredentialMask mask(protocol, user, password);
    const std::string blob =
        Base64(std::string("\0", 1) + std::string(user) + std::string("\0", 1) + std::string(password));
    const std::string verb = protocol == LoginProtocol::Imap ? "A1 AUTHENTICATE PLAIN" : "AUTH PLAIN";
    Fuzz::Require(mask.Pass(TrafficKind::Command, verb + " " + blob + "\r\n") == verb + " ********\r\n",
                  "a SASL response masked");
    const std::string_view status = protocol == LoginProtocol::Smtp   ? "535 5.7.8 "
                                    : protocol == LoginProtocol::Pop3 ? "-ERR "
                                                                      : "A1 NO ";
    const std::string shown =
        mask.Pass(TrafficKind::Response, std::string(status) + std::string(line) + "\r\n");
    Fuzz::Require(!Holds(shown, gone), "a credential gone from a login reply");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t Choices = 8;
    if (size < Choices) return 0;
    const auto* choice = data;
    std::string_view rest = Fuzz::Text(data + Choices, size - Choices);
    const auto take = [&rest](std::size_t count) {
        const std::string_view taken = rest.substr(0, std::min<std::size_t>(count, rest.size()));
        rest.remove_prefix(taken.size());
        return taken;
    };
    const std::string_view before = take(choice[4]);
    const std::string_view password = take(choice[5]);
    const std::string_view user = take(choice[6] % 32U);
    const std::string_view after = rest;
    if (password.empty()) return 0;
    const std::string_view left = Separators[choice[0] % Separators.size()];
    const std::string_view apart = Separators[choice[1] % Separators.size()];
    // A long body line now and then: past the bound only what a form could still claim waits.
    const std::string filler =
        choice[3] % 4U == 3 ? std::string(BodyLineBound - 8 + choice[3] % 16U, 'y') : "";
    const std::string token = Base64(std::string(user) + "-ntlm");

    const auto forms = FormsOf(user, password, token);
    const auto& embedded = forms[choice[7] % forms.size()];
    // A form that holds the mask itself would be found again in what stands for it.
    if (Holds(embedded.Form, PasswordMask::Text)) return 0;
    // After its padding anything at all may follow a form.
    const std::string right = embedded.Padded && choice[1] >= 128
                                  ? std::string(1, static_cast<char>(choice[2]))
                                  : std::string(apart);
    const std::string gone = std::string(left) + embedded.Form + right;
    const std::string text = std::string(before) + gone + std::string(after);
    const PasswordMask mask(user, password);
    const bool sent = embedded.Form == token;
    if (!sent) {
        Fuzz::Require(!Holds(mask.MaskQuoted(text), gone), "a credential gone from a quoted text");
        CheckStream(mask, text, choice[2]);
    }
    CheckBody(user, password, token, filler + text, gone, choice[2]);
    // A login reply is masked line by line: a form in one line, on a line of its own.
    if (!sent && !Holds(gone, "\n")) {
        std::string line = text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        CheckLoginReply(user, password, line, gone, choice[2]);
    }
    return 0;
}
