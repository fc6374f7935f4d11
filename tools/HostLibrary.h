#pragma once

#include <string>

#include <varnok/varnok.h>

namespace VarnokCli {

// libvarnok loaded at run time, as a host loads it; the exports resolved by name.
class HostLibrary {
  public:
    // Takes VARNOK_LIBRARY when set, else the library of the build tree or the installed tree the program
    // lies in, else the loader's search path.
    explicit HostLibrary(const std::string& programPath);
    ~HostLibrary();
    HostLibrary(const HostLibrary&) = delete;
    HostLibrary& operator=(const HostLibrary&) = delete;

    // The sending side through the Ex exports, which carry the login's kind; AuthType 0 is what the plain
    // exports do.
    decltype(&::SendMailEx) SendMailEx = nullptr;
    decltype(&::CheckMailServerConnectionGet) CheckMailServerConnectionGet = nullptr;
    decltype(&::CheckMailServerConnectionSendEx) CheckMailServerConnectionSendEx = nullptr;
    decltype(&::GetAllInfoMailSubjectsEx) GetAllInfoMailSubjectsEx = nullptr;

  private:
    void* handle_ = nullptr;
};

// Copies a text the library handed out and releases it.
std::string TakeText(char* text);

// A library text for the terminal: its CR LF line ends as LF.
std::string ForDisplay(const std::string& text);

}  // namespace VarnokCli
