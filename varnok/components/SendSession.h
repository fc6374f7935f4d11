#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "components/AddressCollection.h"

namespace Varnok::Components {

// A written message, readable from its start as often as a session needs.
class MessageBytes {
  public:
    virtual ~MessageBytes() = default;
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;  // 0 at the end
    virtual void Rewind() = 0;
    [[nodiscard]] virtual std::uint64_t Size() const = 0;  // may wait until the message is written
    // The size when it is known without waiting for the writer.
    [[nodiscard]] virtual std::optional<std::uint64_t> KnownSize() const { return Size(); }

    // Whether its lines that start with "." already carry SMTP's extra dot (its writer knew where they are).
    [[nodiscard]] bool DotStuffed() const noexcept { return dotStuffed_; }
    void MarkDotStuffed() noexcept { dotStuffed_ = true; }

  private:
    bool dotStuffed_ = false;
};

struct Envelope {
    std::optional<MailAddress> Sender;         // absent: the null sender
    std::vector<MailAddress> Recipients;       // everyone who gets the message, Bcc included
    std::vector<MailAddress> BlindRecipients;  // the Bcc part of Recipients, in no header
};

// Called per refused recipient with the server's reply; returns whether to go on with the others.
using RefusedRecipientHandler = std::function<bool(std::string_view reply, std::string_view recipient)>;

// One protocol's sending conversation (SMTP, EWS). Raises the failure kinds of failures/MailException.h.
class SendSession {
  public:
    virtual ~SendSession() = default;
    // Connects, secures and logs in.
    virtual void Connect() = 0;
    // Connects first when no connection is open (the client calls Send without Connect).
    virtual void Send(const Envelope& envelope, MessageBytes& message,
                      const RefusedRecipientHandler& onRefused) = 0;
    // Whether Send reads the message once, front to back, and needs no size beforehand.
    [[nodiscard]] virtual bool ReadsMessageOnce() const noexcept { return false; }
    // Whether Send takes the message as SMTP data, dot-stuffed by its writer.
    [[nodiscard]] virtual bool TakesDotStuffedData() const noexcept { return false; }
    // Says goodbye and ends the connection.
    virtual void Quit() = 0;
    // Ends the connection without a goodbye.
    virtual void Abandon() noexcept = 0;
};

}  // namespace Varnok::Components
