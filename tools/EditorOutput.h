#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include <skribol/skribol.h>

namespace VarnokCli {

// The name of an editor result code ("GESENDET"), or "UNBEKANNT (n)".
std::string ResultName(std::int32_t code);

// A record string as one line: in double quotes with JSON's escapes, so line breaks and quotes stay readable
// and a script can parse it; "null" for an absent string.
std::string Quoted(const char* text);

// The editor's output record, one "Field: value" line per field.
void PrintRecord(std::ostream& out, const VarnokMailContentInfo& record);

// Releases an output record and each of its strings, as the header says a host must.
void ReleaseRecord(VarnokMailContentInfo* record);

}  // namespace VarnokCli
