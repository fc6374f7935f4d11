/*
 * Implements the token command, which prints one OAuth access token on standard output. With
 * --sign-in, SignIn starts the device flow and polls the token endpoint until the user has
 * decided; otherwise Run reads the kept sign-in and prints its token or calls Refresh first. Both
 * ways pass the issuer's answer through TakeTokens, which fills a KeptSignIn that Run stores
 * before printing. Prompts and errors go to standard error, so that a shell can capture the token
 * alone.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "Commands.h"
#include "Inputs.h"
#include "IssuerClient.h"
#include "TokenStore.h"

namespace VarnokCli {
namespace {

constexpr std::array Options{
    Option{"account", "NAME", "the kept sign-in to use; one file per account", "default"},
    Option{"sign-in", "", "sign in anew by the device flow and keep the result (replaces a kept sign-in)"},
    Option{"device-endpoint", "URL", "the issuer's device authorization endpoint (https://; with --sign-in)"},
    Option{"token-endpoint", "URL", "the issuer's token endpoint (https://; with --sign-in)"},
    Option{"client-id", "ID", "the application's client id at the issuer (with --sign-in)"},
    Option{"scope", "SCOPE", "a scope to ask for, e.g. the mail service's (with --sign-in)", {}, false, true},
    Option{"client-secret-file", "FILE",
           "the first line of FILE is the client secret, where the issuer wants one", "VARNOK_CLIENT_SECRET",
           false, false, true},
};

constexpr const char* DeviceGrant = "urn:ietf:params:oauth:grant-type:device_code";
// A kept access token is handed out while it is valid for longer than this.
constexpr std::int64_t FreshSeconds = 60;
constexpr std::int64_t SlowDownSeconds = 5;
// Caps the lifetime an issuer states for its code, so that the command waits half an hour at the
// longest.
constexpr std::int64_t LongestWait = 30 * 60;
// A token goes into a protocol line and onto one line of output: visible ASCII, bounded.
constexpr std::size_t TokenLimit = 16 * 1024;

// Uses the wall clock because ExpiresAt is stored and compared in a later run; a steady clock's
// values mean nothing across restarts.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The command line suggested in error texts. The account is named only when it is not the default
// one, so that the user signs in for the same account again.
std::string SignInCommand(const std::string& account) {
    return "varnok token --sign-in" + (account == "default" ? std::string() : " --account " + account) +
           " --device-endpoint URL --token-endpoint URL --client-id ID --scope SCOPE";
}

bool UsableToken(const std::string& token) {
    if (token.empty() || token.size() > TokenLimit) return false;
    for (const char c : token) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second.
        if (c < 0x21 || c > 0x7E) return false;
    }
    return true;
}

// The issuer's own reason for a refusal: its error code and description, shown bounded on one line.
std::string IssuerReason(const IssuerAnswer& answer) {
    // Falls back to the status when the answer has no error code. With the code "invalid_grant"
    // and the description "expired" the result is "invalid_grant: expired"; without both, a 403
    // gives "HTTP-Status 403".
    std::string reason =
        IssuerWords(answer.Body.Text("error").value_or("HTTP-Status " + std::to_string(answer.Status)));
    if (const auto description = answer.Body.Text("error_description"); description && !description->empty())
        reason += ": " + IssuerWords(*description);
    return reason;
}

// Takes the tokens of a successful token answer into the sign-in.
void TakeTokens(const IssuerAnswer& answer, const std::string& endpoint, KeptSignIn& signIn) {
    // Each check that throws IssuerFailure comes before the first assignment, so a refused answer
    // leaves signIn as it was.
    const auto access = answer.Body.Text("access_token");
    if (!access || !UsableToken(*access)) {
        throw IssuerFailure(
            "Der OAuth-Server " + OneLineShown(endpoint) +
            " lieferte kein brauchbares Zugriffstoken (fehlend, leer, länger als 16 KiB oder mit "
            "Leer- oder Steuerzeichen)");
    }
    // A missing type is accepted. A stated one is compared without regard to case, so "Bearer" and
    // "bearer" both pass.
    if (const auto type = answer.Body.Text("token_type"); type) {
        std::string lower;
        for (const char c : *type) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower != "bearer")
            throw IssuerFailure("Der OAuth-Server " + OneLineShown(endpoint) +
                                " lieferte ein Token der Art " + IssuerWords(*type) + ", kein Bearer-Token");
    }
    // An issuer may leave out the refresh token when refreshing. The old one then stays in signIn
    // and is used again next time.
    if (const auto refresh = answer.Body.Text("refresh_token"); refresh) {
        if (!UsableToken(*refresh))
            throw IssuerFailure("Der OAuth-Server " + OneLineShown(endpoint) +
                                " lieferte ein unbrauchbares Auffrischungstoken");
        signIn.RefreshToken = *refresh;
    }
    signIn.AccessToken = *access;
    const auto lifetime = answer.Body.Number("expires_in");
    // 0 stands for an unknown lifetime. Run then finds the token no longer fresh and refreshes on
    // the next call. With expires_in 3600 the token counts as valid for an hour from the moment
    // the answer is processed.
    signIn.ExpiresAt = lifetime && *lifetime > 0 ? Now() + *lifetime : 0;
}

// Works on its own copy of the form, so the caller's stays without the secret. Without a secret
// the field is left out altogether, not sent empty.
IssuerClient::Form WithSecret(IssuerClient::Form form, const std::optional<std::string>& secret) {
    if (secret) form.emplace_back("client_secret", *secret);
    return form;
}

// Relies on Run having checked that both endpoints and the client id are given, since their values
// are dereferenced untested. The result also keeps the token endpoint and client id, which a later
// Refresh needs without any options.
KeptSignIn SignIn(const Arguments& args, const std::optional<std::string>& secret,
                  const std::string& account) {
    KeptSignIn signIn;
    const std::string device = *args.Value("device-endpoint");
    signIn.TokenEndpoint = *args.Value("token-endpoint");
    signIn.ClientId = *args.Value("client-id");
    // Scopes are joined by single spaces: --scope a --scope b gives "a b".
    for (const auto& scope : args.Values("scope")) signIn.Scope += (signIn.Scope.empty() ? "" : " ") + scope;

    IssuerClient::Form ask{{"client_id", signIn.ClientId}};
    if (!signIn.Scope.empty()) ask.emplace_back("scope", signIn.Scope);
    const IssuerAnswer started = IssuerClient::Post(device, WithSecret(ask, secret), "die Geräteanmeldung");
    if (started.Status != 200)
        throw IssuerFailure("Der OAuth-Server " + OneLineShown(device) +
                            " lehnt die Geräteanmeldung ab: " + IssuerReason(started));
    const auto deviceCode = started.Body.Text("device_code");
    const auto userCode = started.Body.Text("user_code");
    auto address = started.Body.Text("verification_uri");
    if (!address) address = started.Body.Text("verification_url");  // an older name some issuers use
    if (!deviceCode || deviceCode->empty() || !userCode || userCode->empty() || !address || address->empty())
        throw IssuerFailure("Die Antwort des OAuth-Servers " + OneLineShown(device) +
                            " nennt keinen Gerätecode, Benutzercode oder keine Adresse zur Anmeldung");
    // A missing interval counts as 5 seconds. The lower bound of 1 keeps an interval of 0 from
    // polling without a pause, the upper one keeps a huge value from stalling the loop.
    std::int64_t interval = std::clamp<std::int64_t>(started.Body.Number("interval").value_or(5), 1, 60);
    // A missing lifetime counts as 600 seconds, and a stated 7200 is cut to 1800.
    const std::int64_t lifetime =
        std::clamp<std::int64_t>(started.Body.Number("expires_in").value_or(600), 1, LongestWait);
    const std::int64_t deadline = Now() + lifetime;

    // The address and codes come from the issuer, so they pass through IssuerWords before they
    // reach the terminal.
    std::cerr << "Zur Anmeldung öffnen Sie bitte " << IssuerWords(*address)
              << "\nund geben Sie dort den Code " << IssuerWords(*userCode) << " ein.\n";
    if (const auto complete = started.Body.Text("verification_uri_complete"); complete && !complete->empty())
        std::cerr << "Oder öffnen Sie direkt " << IssuerWords(*complete) << "\n";
    // Rounds up to whole minutes: 600 seconds show as 10, 601 as 11.
    std::cerr << "Warte auf die Bestätigung (höchstens " << (lifetime + 59) / 60 << " min) …" << std::endl;

    const std::string expired =
        "Der Anmeldecode ist abgelaufen, ohne dass die Anmeldung bestätigt wurde. Bitte "
        "erneut anmelden: " +
        SignInCommand(account);
    for (;;) {
        // Sleeps before the first poll too, since the user has only just seen the code. The
        // deadline is tested after the sleep, so no poll starts once it has passed.
        std::this_thread::sleep_for(std::chrono::seconds(interval));
        if (Now() > deadline) throw IssuerFailure(expired);
        const IssuerAnswer polled = IssuerClient::Post(
            signIn.TokenEndpoint,
            WithSecret(
                {{"grant_type", DeviceGrant}, {"device_code", *deviceCode}, {"client_id", signIn.ClientId}},
                secret),
            "die Abfrage der Anmeldung");
        if (polled.Status == 200) {
            TakeTokens(polled, signIn.TokenEndpoint, signIn);
            return signIn;
        }
        const std::string error = polled.Body.Text("error").value_or("");
        if (error == "authorization_pending") continue;
        if (error == "slow_down") {
            // The longer interval holds for the rest of the loop: starting at 5, two such answers
            // lead to 10 and then 15 seconds. The clamp above is not applied again.
            interval += SlowDownSeconds;
            continue;
        }
        if (error == "expired_token") throw IssuerFailure(expired);
        if (error == "access_denied")
            throw IssuerFailure(
                "Die Anmeldung wurde abgelehnt: der Zugriff wurde nicht erlaubt. Es wurde nichts "
                "gespeichert.");
        // Reached for every other error code and also when the answer names none, so an unknown
        // refusal ends the loop instead of repeating until the deadline.
        throw IssuerFailure("Der OAuth-Server " + OneLineShown(signIn.TokenEndpoint) +
                            " lehnt die Anmeldung ab: " + IssuerReason(polled));
    }
}

void Refresh(KeptSignIn& kept, const std::optional<std::string>& secret, const std::string& account) {
    // Without a refresh token there is nothing to send, so the user is told to sign in again
    // before any request is made.
    if (kept.RefreshToken.empty())
        throw IssuerFailure(
            "Das gespeicherte Zugriffstoken ist abgelaufen, und der OAuth-Server gab kein "
            "Auffrischungstoken. Bitte neu anmelden: " +
            SignInCommand(account));
    const IssuerAnswer answer = IssuerClient::Post(kept.TokenEndpoint,
                                                   WithSecret({{"grant_type", "refresh_token"},
                                                               {"refresh_token", kept.RefreshToken},
                                                               {"client_id", kept.ClientId}},
                                                              secret),
                                                   "das Auffrischen des Zugriffstokens");
    if (answer.Status != 200) {
        throw IssuerFailure("Der OAuth-Server " + OneLineShown(kept.TokenEndpoint) +
                            " hat das Auffrischen des Zugriffstokens abgelehnt (" + IssuerReason(answer) +
                            "). Bitte neu anmelden: " + SignInCommand(account));
    }
    // Updates kept in place: a new refresh token replaces the old one, and the caller has to store
    // the result.
    TakeTokens(answer, kept.TokenEndpoint, kept);
}

int Run(const Invocation& call) {
    const Arguments& args = call.Args;
    const std::string account = args.Value("account").value_or("default");
    // The account becomes part of a file name, so it is checked before the store is asked for it.
    TokenStore::CheckAccount(account);
    const bool signIn = args.Flag("sign-in");
    // Without --sign-in these four are refused, because the endpoint and client id come from the
    // kept sign-in. With it all but "scope" are needed.
    for (const char* option : {"device-endpoint", "token-endpoint", "client-id", "scope"}) {
        if (!signIn && args.Has(option)) throw UsageError(std::string("--") + option + " nur mit --sign-in");
        if (signIn && std::string_view(option) != "scope" && !args.Has(option))
            throw UsageError(std::string("--sign-in braucht --") + option);
    }
    if (signIn) {
        // Checked before the secret is read and before anything is contacted, so a wrong address
        // is reported as a usage error.
        IssuerClient::RequireHttps("device-endpoint", *args.Value("device-endpoint"));
        IssuerClient::RequireHttps("token-endpoint", *args.Value("token-endpoint"));
    }
    // Read for both ways, since a refresh sends the client secret as well and it is not part of
    // the kept sign-in.
    const auto secret = ReadPassword(args, "client-secret-file", "VARNOK_CLIENT_SECRET");
    const TokenStore store(TokenStore::DefaultFolder());

    try {
        KeptSignIn kept;
        if (signIn) {
            kept = SignIn(args, secret, account);
        } else {
            auto read = store.Read(account);
            if (!read) {
                std::cerr << "Für das Konto " << account << " ist keine Anmeldung gespeichert ("
                          << OneLineShown(store.FileOf(account).string()) << "). Bitte zuerst anmelden:\n"
                          << SignInCommand(account) << "\n";
                return 1;
            }
            kept = *read;
            // Exactly 60 seconds left already leads to a refresh, 61 do not. An ExpiresAt of 0
            // makes the difference negative, so such a token is not handed out from here.
            if (!kept.AccessToken.empty() && kept.ExpiresAt - Now() > FreshSeconds) {
                std::cout << kept.AccessToken << "\n";
                return 0;
            }
            // This address comes from the stored file and not from an option checked above, so it
            // is tested before the refresh token is sent there.
            IssuerClient::RequireHttps("token-endpoint", kept.TokenEndpoint);
            Refresh(kept, secret, account);
        }
        // Stored before printing because the issuer may have replaced the refresh token. If the
        // write throws, no token is printed.
        store.Write(account, kept);
        std::cout << kept.AccessToken << "\n";
        return 0;
    } catch (const IssuerFailure& e) {
        // Only issuer failures become exit status 1 here; usage and input errors pass on to the
        // caller.
        std::cerr << "varnok token: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

const Command& TokenCommand() {
    static const Command command{
        "token",
        "sign in at an OAuth 2.0 issuer and print a fresh access token",
        "Signs in by the OAuth 2.0 device authorization grant (--sign-in): prints the address to visit and "
        "the\n"
        "code to enter there, waits for the approval and keeps the sign-in. Every call prints one access "
        "token\n"
        "on standard output: the kept one while it is valid for more than a minute, else one refreshed with "
        "the\n"
        "kept refresh token. Use it as the password of --auth oauth2, e.g.\n"
        "  VARNOK_PASSWORD=$(varnok token) varnok send --auth oauth2 --user USER ...",
        Options,
        "Sign-ins are kept in $XDG_STATE_HOME/varnok/NAME.token (else ~/.local/state/varnok/NAME.token), "
        "mode\n"
        "0600, in a folder of your own that nobody else may write (made 0700 where missing). The client "
        "secret\n"
        "is never kept and never taken from the command line. Exit status 0 when a token was printed, 1 "
        "when\n"
        "the issuer could not be asked or said no, 2 for bad input.",
        Run};
    return command;
}

}  // namespace VarnokCli
