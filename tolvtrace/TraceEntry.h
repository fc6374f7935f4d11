#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Turns one trace call into the text of one entry (the time and thread are added by the writer).
namespace Tolv::Entry {

// Longer texts keep their head and their tail: the start of a conversation and how it ended.
inline constexpr std::size_t MaxTextBytes = 64 * 1024;

// "SendMail.cpp:378 DoSendMail": the file's name without its folders.
std::string Location(std::string_view sourceFile, std::int32_t line, std::string_view operation);

// One line per line of the text, the later ones indented; control bytes other than tab shown as \xNN.
std::string Body(std::string_view text);

// The object form's flags and integer, as words in front of the object: "[Eingabe]" for what an operation
// was called with, "[Ergebnis, Fehler]" for a failed result, "[Stufe 2]" for a level other than 0; none of
// them for a plain note.
inline constexpr std::string_view InputMark = "Eingabe";
inline constexpr std::string_view ResultMark = "Ergebnis";
inline constexpr std::string_view FailureMark = "Fehler";
inline constexpr std::string_view LevelMark = "Stufe";

std::string ObjectEntry(std::string_view rendered, bool flag1, bool flag2, bool flag3, std::int32_t level,
                        std::int32_t line, std::string_view sourceFile, std::string_view operation);
std::string TextEntry(std::string_view text, std::int32_t line, std::string_view sourceFile,
                      std::string_view operation);

}  // namespace Tolv::Entry
