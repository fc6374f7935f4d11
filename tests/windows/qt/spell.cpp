// Checks each line of the first file, a UTF-8 word, against the dictionary named before it; one
// "word: richtig|falsch" line each to the file named last.
#include <fstream>
#include <string>

#include <hunspell.hxx>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string base = argv[1];
    Hunspell speller((base + ".aff").c_str(), (base + ".dic").c_str());
    std::ifstream in(argv[2], std::ios::binary);
    std::ofstream out(argv[3], std::ios::binary);
    for (std::string word; std::getline(in, word);)
        out << word << ": " << (speller.spell(word) ? "richtig" : "falsch") << "\n";
    return out ? 0 : 3;
}
