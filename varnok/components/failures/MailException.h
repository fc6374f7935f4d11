#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace Varnok::Components {

// Base of every failure the mail components raise: kind, message and where it arose.
class MailException : public std::runtime_error {
  public:
    explicit MailException(const std::string& message,
                           std::source_location where = std::source_location::current());

    [[nodiscard]] virtual const char* Kind() const noexcept { return "MailException"; }
    [[nodiscard]] std::string Message() const { return what(); }
    [[nodiscard]] const std::source_location& Where() const noexcept { return where_; }
    // Kind, message and place, each on a line of its own.
    [[nodiscard]] std::string FullDescription() const;

  private:
    std::source_location where_;
};

// The receiving server refused (login, command).
class MailServerException : public MailException {
  public:
    using MailException::MailException;
    [[nodiscard]] const char* Kind() const noexcept override { return "MailServerException"; }
};

// The sending server answered with an error; ErrorMessage is its reply.
class SmtpServerException : public MailException {
  public:
    SmtpServerException(const std::string& message, std::string errorMessage,
                        std::source_location where = std::source_location::current());
    [[nodiscard]] const char* Kind() const noexcept override { return "SmtpServerException"; }
    [[nodiscard]] const std::string& ErrorMessage() const noexcept { return errorMessage_; }

  private:
    std::string errorMessage_;
};

// The sending server ended the connection.
class SmtpTerminatedException : public MailException {
  public:
    using MailException::MailException;
    [[nodiscard]] const char* Kind() const noexcept override { return "SmtpTerminatedException"; }
};

// Name resolution, connect, TLS handshake or time-out.
class SocketException : public MailException {
  public:
    using MailException::MailException;
    [[nodiscard]] const char* Kind() const noexcept override { return "SocketException"; }
};

// An HTTP failure on the EWS road (status, no SOAP answer).
class WebException : public MailException {
  public:
    using MailException::MailException;
    [[nodiscard]] const char* Kind() const noexcept override { return "WebException"; }
};

}  // namespace Varnok::Components
