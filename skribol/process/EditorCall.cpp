/*
 * Runs one request against an editor program: it is sent, must be accepted, and the frames that
 * follow are served until one of them ends the call. Both public functions share the loop in
 * Converse and supply only the handler for their own frames; trace changes are dealt with in the
 * loop itself. A program is given back for reuse only after an orderly end, and is dropped when an
 * exception leaves the loop.
 */
#include "process/EditorCall.h"

#include <tolvtrace/TolvTrace.h>

#include "process/EditorProcess.h"
#include "protocol/Bounds.h"
#include "protocol/Codec.h"

namespace Skribol::Process {
namespace {

using Protocol::Frame;
using Protocol::Kind;
using Protocol::ProtocolError;
using Protocol::Received;

void Trace(const std::string& text, int line) {
    Tolv::TOLV_TRACE::WriteToDebugLog(text, line, __FILE__, "Skribol::EditorCall");
}

// The trace of this process follows the editor program's after the user's gesture.
void FollowTrace(bool on) {
    // SWITCH only toggles, so it is called just when the states differ; a repeated state would
    // otherwise flip the trace back.
    if (Tolv::TOLV_TRACE::IsOn() != on) Tolv::TOLV_TRACE::SWITCH();
}

std::optional<std::string> Search(const RecipientSearch& search, std::uint64_t hwnd) {
    // Outside the try, so a request without a search breaks off the call, whereas an exception
    // from the host's search is traced and answered with an empty result, and the editor goes on.
    if (!search) throw ProtocolError("Empfaengersuche erbeten, aber der Host hat keine");
    try {
        return search(static_cast<std::uintptr_t>(hwnd));
    } catch (const std::exception& e) {
        Trace(std::string("Empfaengersuche des Hosts fehlgeschlagen: ") + e.what(), __LINE__);
        return std::nullopt;
    }
}

// Sends the first frame; a program kept idle that turns out to be gone is replaced by a new one once.
std::unique_ptr<EditorProcess> Begin(Kind kind, const std::string& payload) {
    auto process = EditorProcess::Acquire();
    try {
        process->Channel().Send(kind, payload);
        return process;
    } catch (const ProtocolError&) {
        if (!process->Reused()) throw;
    }
    process = EditorProcess::Start();
    process->Channel().Send(kind, payload);
    return process;
}

template <class Serve>
auto Converse(Kind kind, const std::string& payload, Serve serve) {
    try {
        auto process = Begin(kind, payload);
        bool accepted = false;
        for (;;) {
            Frame frame;
            if (process->Channel().Receive(frame) != Received::Frame) {
                // A program kept idle that ended before it took the request: once more with a new one.
                if (!accepted && process->Reused()) {
                    // Happens once at most: a program from Start is not marked reused, whether it
                    // was started here or in Begin, so its loss before accepting ends in the error
                    // below.
                    process = EditorProcess::Start();
                    process->Channel().Send(kind, payload);
                    continue;
                }
                throw EditorProcessError("Das Editorprogramm (Prozess " + std::to_string(process->Pid()) +
                                         ") wurde unerwartet beendet");
            }
            // Matches only the first, empty Accepted: one with a payload is refused just below, a
            // second one by the handler.
            if (frame.kind == Kind::Accepted && frame.payload.empty() && !accepted) {
                accepted = true;
                continue;
            }
            if (!accepted) throw ProtocolError("Anfrage nicht angenommen");
            if (frame.kind == Kind::TraceState) {
                FollowTrace(Protocol::DecodeTraceState(frame.payload));
                continue;
            }
            // An empty optional means the frame was served and the loop goes on; a value ends the
            // call.
            if (auto done = serve(*process, frame)) {
                EditorProcess::Release(std::move(process));
                return *done;
            }
        }
    } catch (const ProtocolError& e) {
        throw EditorProcessError(std::string("Das Editorprogramm verletzt das Protokoll: ") + e.what());
    } catch (const EditorProcessError&) {
        throw;
    } catch (const std::bad_alloc&) {
        // Passed on as it is, so that a memory shortage is not reported as a failure of the
        // program.
        throw;
    } catch (const std::exception& e) {
        // Turns what is left, such as the runtime_error for a missing editor program, into the
        // type callers expect.
        throw EditorProcessError(e.what());
    }
}

}  // namespace

Protocol::EditorResult RunEditor(const Protocol::OpenRequest& request, const RecipientSearch& search) {
    return Converse(
        Kind::Open, Protocol::EncodeOpen(request),
        [&](const EditorProcess& process, const Frame& frame) -> std::optional<Protocol::EditorResult> {
            switch (frame.kind) {
                case Kind::SearchRequest: {
                    const auto answer = Search(search, Protocol::DecodeSearchRequest(frame.payload));
                    process.Channel().Send(Kind::SearchAnswer, Protocol::EncodeSearchAnswer(answer));
                    return std::nullopt;
                }
                case Kind::Result: return Protocol::DecodeResult(frame.payload);
                default: throw ProtocolError("unerwartete Nachricht im Editor");
            }
        });
}

void ShowFailureBox(const std::string& description) {
    Converse(Kind::FailureBox, Protocol::EncodeFailureBox(Protocol::BoxText(description)),
             [](const EditorProcess&, const Frame& frame) -> std::optional<bool> {
                 if (frame.kind != Kind::BoxConfirmed || !frame.payload.empty())
                     throw ProtocolError("unerwartete Nachricht beim Fehlerfenster");
                 return true;
             });
}

}  // namespace Skribol::Process
