#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "components/Mail.h"
#include "components/MailClient.h"
#include "components/SecureConnection.h"
#include "components/failures/MailException.h"
#include "components/failures/QuotedText.h"
#include "components/mailbox/IncompleteMessage.h"
#include "operations/FailureText.h"
#include "operations/ForwardConnection.h"
#include "operations/ServerDescriptionBuilder.h"
#include "records/GetMail.h"
#include "records/Globals.h"

namespace Varnok {
namespace {

constexpr const char* NoReceiveRecordText = "GetAllInfoMailSubjects: MailServerParamsGet ist null";
constexpr const char* NoSendRecordText =
    "GetAllInfoMailSubjects: Mailforwarding angebeben, aber MailServerParamsSend ist null";
constexpr const char* ForwardFailedPrefix = "Fehler beim Weiterleiten der Email\r\n";
constexpr const char* ServerFailurePrefix = "GetAllInfoMailSubjects: Fehler beim Abholen der Mails:\r\n\r\n";
constexpr const char* SocketFailurePrefix = "GetAllInfoMailSubjects: Socket Fehler\r\n\r\n: ";
constexpr const char* OtherFailurePrefix = "GetAllInfoMailSubjects: Fehler:\r\n\r\n";
// Messages left on the server for coming incomplete that the error text names one by one.
constexpr std::size_t MostWithheldNamed = 10;

// Anything below 1 means no limit: 0 and -3 both become 2147483647, while 5 stays 5. The result is
// therefore positive, which the cast to size_t in Run relies on.
std::int32_t EffectiveLimit(std::int32_t maxMailsToHandle) {
    return maxMailsToHandle < 1 ? std::numeric_limits<std::int32_t>::max() : maxMailsToHandle;
}

// What a run asks of every message it examines.
struct RunRequest {
    // The reference members point at the arguments of GetAllInfoMailSubjects, so a request must
    // not outlive that call. SendRecord may be empty, but then DoMailForwarding is false, because
    // the entry point has checked it.
    const std::optional<SendMail::MailServerParamsSend>& SendRecord;
    std::int32_t Limit;
    bool DoMailForwarding;
    const std::optional<std::string>& MailForwardingAddress;
    bool ReadSubject;
    bool DeleteMail;
};

// What a run has gathered so far.
struct RunState {
    std::vector<std::string> Subjects;
    std::string ErrMsg;
    bool ForwardStatus = true;
    ForwardConnection Forwards;  // one SMTP connection for the run's forwards
    // Info mails that came shorter than announced: left on the server, neither handed out nor forwarded.
    std::vector<std::string> Withheld;
    std::size_t WithheldCount = 0;
};

// The whole message; nothing where it came incomplete, which the run then tells.
std::optional<Components::Mail> WholeMessage(Components::MailClient& client, const Components::MailInfo& info,
                                             const std::string& subject, RunState& state) {
    try {
        return client.GetMail(info);
    } catch (const Components::IncompleteMessageException& incomplete) {
        if (++state.WithheldCount <= MostWithheldNamed) {
            state.Withheld.push_back(incomplete.Message() + " (Betreff „" + Components::Quoted(subject) +
                                     "“); sie wurde weder weitergeleitet noch gelöscht");
        }
        return std::nullopt;
    }
}

// Once one forward has failed, the error text follows the latest forward.
void Forward(const RunRequest& request, const Components::Mail& whole, RunState& state) {
    std::string forwardErrMsg;
    const bool forwarded = state.Forwards.Forward(*request.SendRecord, whole, request.MailForwardingAddress,
                                                  forwardErrMsg, Globals::ServerTimeoutSendDefault);
    state.ForwardStatus = state.ForwardStatus && forwarded;
    if (!state.ForwardStatus) state.ErrMsg = forwardErrMsg;
}

// The subject of an info mail, by its raw header; nothing for any other mail.
std::optional<std::string> InfoSubject(std::string_view rawHeader) {
    Components::Mail header;
    header.Load(rawHeader);
    // IsInfoMail looks for "id:" in any letter case at the start of a word, followed by digits up
    // to white space or the end. "ID:42" passes, "id:42x" does not.
    if (!GetMail::IsInfoMail(header.Subject())) return std::nullopt;
    return header.Subject();
}

// What Examine will forward, told to the connection ahead: a header it cannot read is left to Examine.
bool ForwardedWhole(const std::string& rawHeader) {
    // Uses the same test as Examine, so both agree on which mails are wanted whole. An unreadable
    // header gives false here; Examine then meets the same exception and ends the run with it.
    try {
        return InfoSubject(rawHeader).has_value();
    } catch (...) {
        return false;
    }
}

// An info mail to forward that comes incomplete stays on the server as it is, for a later run.
void Examine(const RunRequest& request, Components::MailClient& client, const Components::MailInfo& info,
             RunState& state) {
    if (request.ReadSubject) {
        if (std::optional<std::string> subject = InfoSubject(client.GetMailHeader(info))) {
            if (request.DoMailForwarding) {
                const std::optional<Components::Mail> whole = WholeMessage(client, info, *subject, state);
                if (!whole) return;
                state.Subjects.push_back(std::move(*subject));
                Forward(request, *whole, state);
            } else {
                state.Subjects.push_back(std::move(*subject));
            }
        }
    }
    if (request.DeleteMail) client.Delete(info);
}

// The latest failed forward's text, then the messages left for coming incomplete.
std::string ForwardFailures(RunState& state) {
    std::string text = std::move(state.ErrMsg);
    for (const std::string& withheld : state.Withheld) {
        if (!text.empty()) text += "\r\n";
        text += withheld;
    }
    if (state.WithheldCount > state.Withheld.size()) {
        text += "\r\n… und " + std::to_string(state.WithheldCount - state.Withheld.size()) +
                " weitere Nachrichten ebenso";
    }
    return ForwardFailedPrefix + text;
}

// One connection from Connect to Quit; a failure leaves it to the client's destructor, which says no goodbye.
void Run(GetMail::MailServerParamsGet& record, const RunRequest& request, std::int32_t timeout,
         RunState& state) {
    record.Murkse_Protokoll_ExchangeWebService_dran();
    const Components::MailServer server = BuildMailServer(record);
    Components::MailClient client;
    client.Timeout = timeout;
    client.Connect(server);
    const std::vector<Components::MailInfo> infos = client.GetMailInfos();
    // With 10 messages and a limit of 3 the first 3 are examined; with no limit it is all 10.
    const std::size_t examined = std::min(infos.size(), static_cast<std::size_t>(request.Limit));
    if (request.ReadSubject) {
        // Covers exactly the messages the loop will examine. Without forwarding an empty predicate
        // is passed, as no mail is needed whole.
        client.PrefetchHeaders(std::span(infos).first(examined), request.DoMailForwarding
                                                                     ? Components::WholeWanted(ForwardedWhole)
                                                                     : Components::WholeWanted());
    }
    for (std::size_t index = 0; index < examined; ++index) Examine(request, client, infos[index], state);
    client.Quit();
    client.Close();
}

// Rethrows to pick the prefix by exception type; the message itself is added by the caller.
std::string FailurePrefix(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Components::MailServerException&) {
        return ServerFailurePrefix;
    } catch (const Components::SocketException&) {
        return SocketFailurePrefix;
    } catch (...) {
        return OtherFailurePrefix;
    }
}

}  // namespace

std::int32_t GetMail::GetAllInfoMailSubjects(
    std::optional<MailServerParamsGet>& MailServerParamsIn,
    const std::optional<SendMail::MailServerParamsSend>& MailServerParamsOut, std::int32_t MaxMailsToHandle,
    bool DoMailForwarding, const std::optional<std::string>& MailForwardingAddress,
    std::vector<std::string>& MailSubjects, std::string& ErrMsg, bool ReadSubject, bool DeleteMail,
    std::int32_t ServerTimeoutGet) {
    std::int32_t result = -1;
    RunState state;
    if (!MailServerParamsIn) {
        state.ErrMsg = NoReceiveRecordText;
    } else if (DoMailForwarding && !MailServerParamsOut) {
        state.ErrMsg = NoSendRecordText;
    } else {
        try {
            Components::EnsureSecureConnectionSettings();
            const RunRequest request{MailServerParamsOut, EffectiveLimit(MaxMailsToHandle),
                                     DoMailForwarding,    MailForwardingAddress,
                                     ReadSubject,         DeleteMail};
            Run(*MailServerParamsIn, request, ServerTimeoutGet, state);
            result = static_cast<std::int32_t>(state.Subjects.size());
            if (DoMailForwarding && (!state.ForwardStatus || state.WithheldCount > 0))
                state.ErrMsg = ForwardFailures(state);
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            result = -1;
            state.Subjects.clear();
            state.ErrMsg = FailurePrefix(failure) + FailureText::Message(failure);
        }
    }
    MailSubjects = std::move(state.Subjects);
    ErrMsg = std::move(state.ErrMsg);
    return result;
}

}  // namespace Varnok
