#include "components/smtp/EhloName.h"

#include <algorithm>
#include <cctype>

#include "components/system/Sockets.h"

namespace Varnok::Components {
namespace {

// At most 63 characters, with no hyphen at either end. An empty label fails too, so "a..b" and a
// name with a trailing dot are refused.
bool IsLabel(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    return std::all_of(label.begin(), label.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; });
}

}  // namespace

bool IsFullyQualified(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    std::size_t labels = 0;
    std::string_view last;
    while (true) {
        const auto dot = name.find('.');
        const std::string_view label = name.substr(0, dot);
        if (!IsLabel(label)) return false;
        ++labels;
        last = label;
        if (dot == std::string_view::npos) break;
        name.remove_prefix(dot + 1);
    }
    const bool numeric =
        std::all_of(last.begin(), last.end(), [](unsigned char c) { return std::isdigit(c); });
    return labels >= 2 && !numeric;
}

std::optional<std::string> FullyQualifiedHostName() {
    auto name = Sockets::HostName();
    if (!name) return std::nullopt;
    if (IsFullyQualified(*name)) return name;
    auto canonical = Sockets::CanonicalName(*name);
    if (canonical && IsFullyQualified(*canonical)) return canonical;
    return std::nullopt;
}

std::optional<std::string> LocalAddressLiteral(const std::string& server, long port) {
    std::string host = server;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const auto local = Sockets::LocalAddressTowards(host, port);
    if (!local || local->Text.empty()) return std::nullopt;
    return (local->IPv6 ? "[IPv6:" : "[") + local->Text + "]";
}

std::optional<std::string> EhloName(const std::string& server, long port) {
    if (auto name = FullyQualifiedHostName()) return name;
    return LocalAddressLiteral(server, port);
}

}  // namespace Varnok::Components
