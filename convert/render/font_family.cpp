#include "convert/render/font_family.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>

namespace jw::convert {
namespace {

struct Face {
  std::string_view words;  // lower case, one space between words
  FontClass fontClass;
  bool fixedPitch;
  double charactersPerInch;  // 0: the face has no usual pitch
};

constexpr FontClass kSerif = FontClass::kSerif;
constexpr FontClass kSans = FontClass::kSans;
constexpr FontClass kFixed = FontClass::kFixedPitch;
constexpr FontClass kSymbol = FontClass::kSymbol;

// The faces of the DOS printers (resident, cartridge and daisy-wheel fonts), of their drivers'
// soft fonts under the vendors' own names for the classic designs (Bitstream's Dutch and Swiss,
// Agfa's CG Times), of Windows 3 and of the PostScript printers. The longest match wins, so that
// "Letter Gothic" and "Century Gothic" are not plain "Gothic", nor "Prestige Elite" "Elite".
constexpr std::array kFaces = std::to_array<Face>({
    // Fixed pitch: typewriter and line-printer faces, at the pitch they were cut for.
    {"courier", kFixed, true, 10},
    {"courier new", kFixed, true, 10},
    {"pica", kFixed, true, 10},
    {"prestige pica", kFixed, true, 10},
    {"elite", kFixed, true, 12},
    {"prestige", kFixed, true, 0},
    {"prestige elite", kFixed, true, 12},
    {"letter gothic", kFixed, true, 12},
    {"line printer", kFixed, true, 16.67},
    {"lineprinter", kFixed, true, 16.67},
    {"gothic", kFixed, true, 0},
    {"ocr a", kFixed, true, 10},
    {"ocra", kFixed, true, 10},
    {"ocr b", kFixed, true, 10},
    {"ocrb", kFixed, true, 10},
    {"orator", kFixed, true, 10},
    {"presentation", kFixed, true, 0},
    {"presentations", kFixed, true, 0},
    {"boldface", kFixed, true, 0},
    {"lucida console", kFixed, true, 0},
    {"consolas", kFixed, true, 0},
    {"fixedsys", kFixed, true, 0},
    {"terminal", kFixed, true, 0},
    {"monaco", kFixed, true, 0},
    // Serif.
    {"roman", kSerif, false, 0},
    {"times", kSerif, false, 0},
    {"times roman", kSerif, false, 0},
    {"times new roman", kSerif, false, 0},
    {"tms rmn", kSerif, false, 0},
    {"tmsrmn", kSerif, false, 0},
    {"cg times", kSerif, false, 0},
    {"dutch", kSerif, false, 0},
    {"century", kSerif, false, 0},
    {"century schoolbook", kSerif, false, 0},
    {"garamond", kSerif, false, 0},
    {"bookman", kSerif, false, 0},
    {"palatino", kSerif, false, 0},
    {"cg palacio", kSerif, false, 0},
    {"book antiqua", kSerif, false, 0},
    {"baskerville", kSerif, false, 0},
    {"bodoni", kSerif, false, 0},
    {"caslon", kSerif, false, 0},
    {"goudy", kSerif, false, 0},
    {"souvenir", kSerif, false, 0},
    {"korinna", kSerif, false, 0},
    {"clarendon", kSerif, false, 0},
    {"albertus", kSerif, false, 0},
    {"charter", kSerif, false, 0},
    {"georgia", kSerif, false, 0},
    {"cambria", kSerif, false, 0},
    {"zapf calligraphic", kSerif, false, 0},
    {"zapf elliptical", kSerif, false, 0},
    {"zapf chancery", kSerif, false, 0},
    // Sans serif.
    {"swiss", kSans, false, 0},
    {"helv", kSans, false, 0},
    {"helvetica", kSans, false, 0},
    {"univers", kSans, false, 0},
    {"arial", kSans, false, 0},
    {"avant garde", kSans, false, 0},
    {"avantgarde", kSans, false, 0},
    {"optima", kSans, false, 0},
    {"zapf humanist", kSans, false, 0},
    {"cg triumvirate", kSans, false, 0},
    {"cg omega", kSans, false, 0},
    {"antique olive", kSans, false, 0},
    {"futura", kSans, false, 0},
    {"frutiger", kSans, false, 0},
    {"eurostile", kSans, false, 0},
    {"century gothic", kSans, false, 0},
    {"franklin gothic", kSans, false, 0},
    {"news gothic", kSans, false, 0},
    {"trade gothic", kSans, false, 0},
    {"verdana", kSans, false, 0},
    {"tahoma", kSans, false, 0},
    {"calibri", kSans, false, 0},
    // Symbols: their characters are pictures, not letters.
    {"symbol", kSymbol, false, 0},
    {"dingbats", kSymbol, false, 0},
    {"zapf", kSymbol, false, 0},
    {"wingdings", kSymbol, false, 0},
    {"webdings", kSymbol, false, 0},
    {"monotype sorts", kSymbol, false, 0},
    {"line draw", kSymbol, true, 0},
});

struct Pattern {
  std::string_view word;
  FontClass fontClass;
};

// For the names the table does not hold; the first that a word of the name matches decides.
constexpr std::array kPatterns = std::to_array<Pattern>({
    {"cpi", kFixed},
    {"mono", kFixed},
    {"monospace", kFixed},
    {"monospaced", kFixed},
    {"typewriter", kFixed},
    {"sans", kSans},
    {"serif", kSerif},
});

constexpr std::array<std::string_view, 2> kFixedSubstitutes = {"Courier New", "Liberation Mono"};
constexpr std::array<std::string_view, 2> kSerifSubstitutes = {"Times New Roman",
                                                               "Liberation Serif"};
constexpr std::array<std::string_view, 2> kSansSubstitutes = {"Arial", "Liberation Sans"};
constexpr std::array<std::string_view, 2> kSymbolSubstitutes = {"Symbol", "OpenSymbol"};
constexpr std::array<std::span<const std::string_view>, 4> kAllSubstitutes = {
    kFixedSubstitutes, kSerifSubstitutes, kSansSubstitutes, kSymbolSubstitutes};

// Faces of today besides the substitutes: names of the printers' faces that systems take for a
// substitute of the same metrics (fontconfig's metric aliases and Windows' font substitutes both
// know them), and the symbol faces every Windows has, whose pictures Symbol does not hold. A name
// the systems know only by its class ("Swiss", "Dutch") is not one: they render it in their
// default face.
constexpr std::array<std::string_view, 5> kAliasedFaces = {"courier", "times", "helvetica",
                                                           "wingdings", "webdings"};

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Bytes of UTF-8 sequences count as letters: a name's accented letters stay inside its words.
bool IsLetter(char c) { return IsUpper(c) || IsLower(c) || static_cast<unsigned char>(c) >= 0x80; }

// The name's words in lower case: runs of letters or of digits, split at anything else and where
// a lower case letter meets an upper case one ("TmsRmn"). A number keeps its decimal point
// ("16.67cpi" is "16.67" "cpi").
std::vector<std::string> Words(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  auto end = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const char before = word.empty() ? '\0' : word.back();
    if (IsLetter(c)) {
      if (IsDigit(before) || (IsUpper(c) && i > 0 && IsLower(name[i - 1]))) end();
      word += IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
    } else if (IsDigit(c)) {
      if (!word.empty() && !IsDigit(before) && before != '.') end();
      word += c;
    } else if (c == '.' && IsDigit(before) && i + 1 < name.size() && IsDigit(name[i + 1])) {
      word += c;
    } else {
      end();
    }
  }
  end();
  return words;
}

// How many words `phrase` has when the name's words hold it in a row; 0 when they do not. It is
// asked of every face in the table for every font, so it allocates nothing.
std::size_t MatchLength(std::span<const std::string> words, std::string_view phrase) {
  const std::size_t parts =
      1 + static_cast<std::size_t>(std::count(phrase.begin(), phrase.end(), ' '));
  if (parts > words.size()) return 0;
  for (std::size_t at = 0; at + parts <= words.size(); ++at) {
    std::size_t start = 0;
    std::size_t k = 0;
    for (; k < parts; ++k) {
      const std::size_t space = std::min(phrase.find(' ', start), phrase.size());
      if (words[at + k] != phrase.substr(start, space - start)) break;
      start = space + 1;
    }
    if (k == parts) return parts;
  }
  return 0;
}

std::optional<double> Number(std::string_view word) {
  double value = 0;
  double scale = 0;  // of the next digit after the point; 0 before it
  for (const char c : word) {
    if (c == '.') {
      if (scale != 0) return std::nullopt;
      scale = 0.1;
    } else if (IsDigit(c)) {
      if (scale == 0) {
        value = value * 10 + (c - '0');
      } else {
        value += (c - '0') * scale;
        scale /= 10;
      }
    } else {
      return std::nullopt;
    }
    if (value > 1000) return std::nullopt;
  }
  return value;
}

// "10cpi", "12 cpi", "10 Pitch": the pitch a name states. Printers had 5 to 20 characters an inch
// (double-width pica to condensed elite); a number outside that is no pitch.
std::optional<double> StatedPitch(std::span<const std::string> words) {
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i + 1] != "cpi" && words[i + 1] != "pitch") continue;
    const std::optional<double> n = Number(words[i]);
    if (n && *n >= 5 && *n <= 20) return n;
  }
  return std::nullopt;
}

// One face however its name is spelt: "TimesNewRoman", "times new roman" and "Times-New-Roman"
// have the same letters and digits.
bool SameFace(std::string_view a, std::string_view b) {
  // The next letter or digit from `at`, in lower case; -1 at the end.
  const auto next = [](std::string_view name, std::size_t& at) {
    while (at < name.size() && !IsLetter(name[at]) && !IsDigit(name[at])) ++at;
    if (at == name.size()) return -1;
    const char c = name[at++];
    return static_cast<int>(static_cast<unsigned char>(IsUpper(c) ? c - 'A' + 'a' : c));
  };
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    const int x = next(a, i);
    if (x != next(b, j)) return false;
    if (x < 0) return true;
  }
}

bool IsFaceOfToday(std::string_view fontName) {
  for (const std::string_view face : kAliasedFaces)
    if (SameFace(face, fontName)) return true;
  for (const std::span<const std::string_view> substitutes : kAllSubstitutes) {
    for (const std::string_view substitute : substitutes)
      if (SameFace(substitute, fontName)) return true;
  }
  return false;
}

}  // namespace

FontFacts FontFactsOf(std::string_view fontName) {
  const std::vector<std::string> words = Words(fontName);
  FontFacts facts;
  const Face* best = nullptr;
  std::size_t bestLength = 0;
  for (const Face& face : kFaces) {
    const std::size_t length = MatchLength(words, face.words);
    if (length > bestLength) {
      best = &face;
      bestLength = length;
    }
  }
  if (best != nullptr) {
    facts.fontClass = best->fontClass;
    facts.fixedPitch = best->fixedPitch;
    if (best->charactersPerInch > 0) facts.charactersPerInch = best->charactersPerInch;
  } else {
    for (const Pattern& pattern : kPatterns) {
      if (std::find(words.begin(), words.end(), pattern.word) == words.end()) continue;
      facts.fontClass = pattern.fontClass;
      facts.fixedPitch = pattern.fontClass == FontClass::kFixedPitch;
      break;
    }
  }
  if (const std::optional<double> stated = StatedPitch(words)) {
    facts.fixedPitch = true;
    facts.charactersPerInch = stated;
    if (facts.fontClass != FontClass::kSymbol) facts.fontClass = FontClass::kFixedPitch;
  }
  return facts;
}

std::optional<double> CharactersPerInch(std::string_view fontName) {
  return FontFactsOf(fontName).charactersPerInch;
}

FontDeclaration DeclarationOf(std::string_view fontName) {
  const FontFacts facts = FontFactsOf(fontName);
  FontDeclaration declaration;
  declaration.family = facts.fontClass == FontClass::kUnknown ? FontClass::kSerif : facts.fontClass;
  declaration.fixedPitch = facts.fixedPitch;
  std::span<const std::string_view> substitutes = kSerifSubstitutes;
  switch (declaration.family) {
    case FontClass::kFixedPitch:
      substitutes = kFixedSubstitutes;
      break;
    case FontClass::kSans:
      substitutes = kSansSubstitutes;
      break;
    case FontClass::kSymbol:
      substitutes = kSymbolSubstitutes;
      break;
    case FontClass::kSerif:
    case FontClass::kUnknown:
      break;
  }
  for (const std::string_view substitute : substitutes) {
    if (!SameFace(substitute, fontName)) declaration.substitutes.push_back(substitute);
  }
  // A fixed-pitch symbol face (Line Draw) holds the code page's own line-drawing characters,
  // which the fixed-pitch faces carry; Symbol would show its letters as Greek.
  if (!IsFaceOfToday(fontName))
    declaration.standIn = declaration.family == FontClass::kSymbol && declaration.fixedPitch
                              ? kFixedSubstitutes.front()
                              : substitutes.front();
  return declaration;
}

std::string_view OfficeFamilyClass(FontClass declared) {
  switch (declared) {
    case FontClass::kSans:
      return "swiss";
    case FontClass::kFixedPitch:
      return "modern";
    case FontClass::kSymbol:
      return "decorative";
    case FontClass::kSerif:
    case FontClass::kUnknown:
      break;
  }
  return "roman";
}

}  // namespace jw::convert
