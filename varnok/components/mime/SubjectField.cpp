#include "components/mime/SubjectField.h"

#include <algorithm>
#include <memory>
#include <string>

#include "components/failures/MailException.h"
#include "components/mime/GMime.h"

namespace Varnok::Components {
namespace {

constexpr auto None = std::string_view::npos;
constexpr std::string_view Spaces = " \t\r\n";
// A piece of the subject is encoded at once; encoding it takes a few times this much memory.
constexpr std::size_t PieceBytes = 64 * 1024;
// Each side of a cut inside a word is at least this long: GMime encodes every word of 78 characters or more,
// and a reader joins two encoded words with nothing between them.
constexpr std::size_t WordCutSide = 1024;
// Text per encoded word of our own: 48 base64 characters, 60 with "=?utf-8?b?" and "?=".
constexpr std::size_t OwnWordBytes = 36;

using GText = std::unique_ptr<char, decltype(&g_free)>;

bool InsideCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

// "Subject: " and the words it is given, each fold before a blank where a line would pass 78 characters, as
// GMime folds. The encoding leaves no line break in the text and no word longer than a line.
class FoldedField {
  public:
    explicit FoldedField(MessageSink& sink) : sink_(sink) { Put(Name); }

    // Blanks and words; a word may not go on into the next call.
    void Add(std::string_view text) {
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t word = std::min(text.find_first_not_of(" \t", at), text.size());
            blanks_.append(text.substr(at, word - at));
            const std::size_t end = std::min(text.find_first_of(" \t", word), text.size());
            if (end > word) Word(text.substr(word, end - word));
            at = end;
        }
    }

    void End() { Put("\r\n"); }

  private:
    static constexpr std::size_t LineLength = 78;
    static constexpr std::string_view Name = "Subject: ";

    void Word(std::string_view word) {
        if (!blanks_.empty() && column_ + blanks_.size() + word.size() > LineLength) {
            Put("\r\n");
            column_ = 0;
        }
        Put(blanks_);
        Put(word);
        column_ += blanks_.size() + word.size();
        blanks_.clear();
    }

    void Put(std::string_view bytes) {
        if (!sink_.Append(bytes.data(), bytes.size()))
            throw MailException("Die Nachricht konnte nicht geschrieben werden: " + sink_.WriteError());
    }

    MessageSink& sink_;
    std::size_t column_ = Name.size();
    std::string blanks_;
};

GText Encoded(std::string_view piece) {
    const std::string text(piece);
    GText encoded(g_mime_utils_header_encode_text(nullptr, text.c_str(), "utf-8"), &g_free);
    if (!encoded) throw MailException("Der Betreff lässt sich nicht kodieren");
    return encoded;
}

bool StartsEncoded(std::string_view encoded) {
    return encoded.starts_with("=?");
}

bool EndsEncoded(std::string_view encoded) {
    const std::size_t blank = encoded.find_last_of(" \t");
    return StartsEncoded(encoded.substr(blank == None ? 0 : blank + 1));
}

// Where a piece ends: inside a word (no blanks), or at blanks and tabs between two words.
struct Cut {
    std::size_t At = None;  // None: the rest is the last piece
    std::size_t Blanks = 0;
};

// Where the piece from `at` ends, PieceBytes on or later: at blanks between two words, or inside a word long
// enough on both sides. The end of a word is looked for no further than a cut inside it needs, so that a
// long word is not read to its end for each piece. A text with neither stays one piece.
Cut NextCut(std::string_view text, std::size_t at) {
    const std::size_t least = at + PieceBytes;
    for (std::size_t word = at; word < text.size();) {
        std::size_t inside = std::max(least, word + WordCutSide);
        while (inside < text.size() && InsideCharacter(text[inside])) ++inside;
        const std::size_t horizon = std::min(text.size(), inside + WordCutSide);
        const std::size_t end = std::min(text.substr(0, horizon).find_first_of(Spaces, word), horizon);
        if (end == horizon && inside + WordCutSide <= horizon) return {inside, 0};
        if (end == text.size()) break;
        const std::size_t next = text.find_first_not_of(Spaces, end);
        if (next == None) break;
        if (end >= least && text.substr(end, next - end).find_first_of("\r\n") == None)
            return {end, next - end};
        word = next;
    }
    return {};
}

// Blanks and tabs as encoded words, which a reader keeps between two encoded words.
std::string EncodedBlanks(std::string_view blanks) {
    constexpr std::size_t PerWord = 20;
    std::string words;
    for (std::size_t at = 0; at < blanks.size(); at += PerWord) {
        words += " =?us-ascii?q?";
        for (const char c : blanks.substr(at, PerWord)) words += c == '\t' ? "=09" : "_";
        words += "?=";
    }
    return words + " ";
}

// GMime leaves plain words as they are; a word of the subject that reads as an encoded word would be
// decoded by the reader.
void WriteThroughGMime(std::string_view subject, FoldedField& field) {
    Cut cut = NextCut(subject, 0);
    GText pending = Encoded(subject.substr(0, cut.At));
    while (cut.At != None) {
        const std::size_t next = cut.At + cut.Blanks;
        const Cut following = NextCut(subject, next);
        GText encoded = Encoded(subject.substr(next, following.At == None ? None : following.At - next));
        field.Add(pending.get());
        const std::string_view blanks = subject.substr(cut.At, cut.Blanks);
        if (blanks.empty()) {
            field.Add(" ");  // between two encoded words, which a reader joins
        } else if (EndsEncoded(pending.get()) && StartsEncoded(encoded.get())) {
            field.Add(EncodedBlanks(blanks));  // a reader drops blanks between encoded words
        } else {
            field.Add(blanks);
        }
        pending = std::move(encoded);
        cut = following;
    }
    field.Add(pending.get());
}

// Every byte in base64 encoded words of UTF-8, none cut inside a character.
void WriteAsEncodedWords(std::string_view subject, FoldedField& field) {
    for (std::size_t at = 0; at < subject.size();) {
        std::size_t end = std::min(at + OwnWordBytes, subject.size());
        while (end > at + 1 && end < subject.size() && InsideCharacter(subject[end])) --end;
        const GText base64(g_base64_encode(reinterpret_cast<const guchar*>(subject.data() + at), end - at),
                           &g_free);
        field.Add((at == 0 ? "=?utf-8?b?" : " =?utf-8?b?") + std::string(base64.get()) + "?=");
        at = end;
    }
}

}  // namespace

void WriteSubject(std::string_view subject, MessageSink& sink) {
    // GMime drops the blanks at both ends, here too.
    const std::size_t first = subject.find_first_not_of(" \t");
    subject = first == None ? std::string_view()
                            : subject.substr(first, subject.find_last_not_of(" \t") - first + 1);
    FoldedField field(sink);
    if (subject.find("=?") != None) {
        WriteAsEncodedWords(subject, field);
    } else {
        WriteThroughGMime(subject, field);
    }
    field.End();
}

}  // namespace Varnok::Components
