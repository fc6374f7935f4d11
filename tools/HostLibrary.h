#pragma once

#include <string>

#include <varnok/varnok.h>

namespace VarnokCli {

// libvarnok loaded at run time, as a host loads it; the exports resolved by name.
class HostLibrary {
  public:
    // Takes VARNOK_LIBRARY when set, else the library beside the program, else the loader's search path.
    explicit HostLibrary(const std::string& programPath);
    ~HostLibrary();
    HostLibrary(const HostLibrary&) = delete;
    HostLibrary& operator=(const HostLibrary&) = delete;

    decltype(&::SendMail) SendMail = nullptr;
    decltype(&::CheckMailServerConnectionGet) CheckMailServerConnectionGet = nullptr;
    decltype(&::CheckMailServerConnectionSend) CheckMailServerConnectionSend = nullptr;
    decltype(&::GetAllInfoMailSubjects) GetAllInfoMailSubjects = nullptr;

  private:
    void* handle_ = nullptr;
};

// Copies a text the library handed out and releases it.
std::string TakeText(char* text);

}  // namespace VarnokCli
