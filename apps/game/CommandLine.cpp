/*
 * Reads the game's options from its command line against a table of declared options.
 * CommandLine_DeclareGameOptions passes each row of kGameOptions to AddOption, which appends the
 * declaration and an entry holding its default value, so declarations and entries share indexes.
 * Parse then splits the command line on blanks, turns each token into a name and value with
 * ParseToken, and overwrites the matching entry when the value is accepted, so the last accepted
 * value wins. Unknown and refused tokens are kept once per name or option for
 * CommandLine_ReportUnknown; the help text builds its own table only to show the defaults.
 */
#include "apps/game/CommandLine.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>

namespace {

// One piece of text split the way the runtime's strtok splits it: leading
// delimiters are skipped, the piece ends at the next delimiter, which is
// consumed. Returns false when nothing but delimiters remains.
bool NextPiece(const std::string& text, size_t& pos, const char* delimiters, std::string& piece) {
    while (pos < text.size() && std::strchr(delimiters, text[pos]) != nullptr) ++pos;
    if (pos >= text.size()) return false;
    size_t end = pos;
    while (end < text.size() && std::strchr(delimiters, text[end]) == nullptr) ++end;
    piece.assign(text, pos, end - pos);
    // The delimiter that ended the piece is consumed. For "-tq=16", the pass with "-=" gives "tq"
    // and leaves pos at 4; the next pass with "=" gives "16".
    pos = end < text.size() ? end + 1 : end;
    return true;
}

std::string Truncated(const std::string& text) {
    return text.size() > kOptionTextLimit ? text.substr(0, kOptionTextLimit) : text;
}

struct Candidate {
    std::string name;
    std::string value;
    bool given = false;
};

Candidate ParseToken(const std::string& rawToken) {
    const std::string token = Truncated(rawToken);
    size_t pos = 0;
    std::string name;
    // A token that does not start with '-', or has only '-' and '=' in it, keeps the whole token
    // as its name; given stays false, so only an option declared "-" would take it.
    if (token.empty() || token[0] != '-' || !NextPiece(token, pos, "-=", name)) {
        return Candidate{token, std::string("Error!"), false};
    }
    // Without a value this is the flag form, which only free-form options accept.
    std::string value("1");
    // When nothing follows the name, value stays "1": "-s" gives name "s", value "1", given false.
    const bool given = NextPiece(token, pos, "=", value);
    return Candidate{std::move(name), std::move(value), given};
}

}  // namespace

OptionDecl::OptionDecl(const std::string& optionName, const std::string& allowedList, uint32_t defaultIdx)
    : name(optionName), defaultIndex(defaultIdx) {
    // Both "~" and "-" leave allowedValues empty, so such an option's default is always "0".
    if (allowedList == "~") {
        restricted = 0;
    } else if (allowedList == "-") {
        valueTest = 0;
    } else {
        // Empty pieces between consecutive ':' are skipped, not kept as empty values.
        const std::string list = Truncated(allowedList);
        size_t pos = 0;
        std::string value;
        while (NextPiece(list, pos, ":", value)) allowedValues.push_back(value);
    }
}

CommandLineOptions::CommandLineOptions(const std::string& text) : commandLine(text) {}

int CommandLineOptions::AddOption(const OptionDecl& declaration) {
    declarations.push_back(declaration);
    // A default index past the list falls back to "0", as an empty list does.
    const bool hasDefault = declaration.defaultIndex < declaration.allowedValues.size();
    // For example, "tf" with "0:1:2" and index 2 starts at "2", "w" with index 0 starts at "800",
    // and "njoin" with "~" starts at "0".
    entries.push_back(Entry{declaration.name, hasDefault ? declaration.allowedValues[declaration.defaultIndex] : "0"});
    return 1;
}

void CommandLineOptions::Parse() {
    size_t pos = 0;
    std::string token;
    // A command line may hold hundreds of thousands of tokens: each name is
    // looked up once in a set, not among all those reported before it.
    std::unordered_set<std::string> unknownNames;
    std::vector<bool> refusedOptions(entries.size(), false);
    while (NextPiece(commandLine, pos, " ", token)) {
        const Candidate candidate = ParseToken(token);
        // A linear search by name; if two options shared a name, the first declared would take
        // every value.
        const auto known = std::find_if(entries.begin(), entries.end(),
                                        [&](const Entry& entry) { return entry.name == candidate.name; });
        if (known == entries.end()) {
            // The set is keyed on the candidate's name, so "-x=1" and "-x=2" are reported once, as
            // the first token.
            if (unknownNames.insert(candidate.name).second) unknown.push_back(Truncated(token));
            continue;
        }
        const auto index = static_cast<size_t>(known - entries.begin());
        const OptionDecl& decl = declarations[index];
        bool accept;
        // valueTest 0 takes anything, the flag form included; restricted 0 takes any value written
        // as -name=value; otherwise the value has to be one listed.
        if (!decl.valueTest) {
            accept = true;
        } else if (!decl.restricted) {
            accept = candidate.given;
        } else {
            accept = candidate.given && std::find(decl.allowedValues.begin(), decl.allowedValues.end(),
                                                  candidate.value) != decl.allowedValues.end();
        }
        if (accept) {
            known->value = candidate.value;
        } else if (!refusedOptions[index]) {
            refusedOptions[index] = true;
            refused.push_back(Refusal{Truncated(token), static_cast<uint32_t>(index)});
        }
    }
}

std::string CommandLineOptions::GetValue(uint32_t index) const {
    return index < entries.size() ? entries[index].value : std::string();
}

namespace {

// The game's options in index order: allowed-list text, default index and
// what the option does, for the help text.
struct GameOptionRow {
    const char* name;
    const char* allowed;
    uint32_t defaultIndex;
    const char* meaning;
};
const GameOptionRow kGameOptions[OPT_COUNT] = {
    {"njoin", "~", 0, "address of a game to join; accepted, no effect"},
    {"adapter", "~", 0, "display adapter; accepted, no effect"},
    {"tq", "0:16:32", 0, "texture quality: 0 compressed, 16 16-bit colour, 32 the pictures' own"},
    {"tf", "0:1:2", 2, "texture filtering: 0 bilinear, 1 trilinear, 2 anisotropic"},
    {"aa", "0:4", 0, "accepted, no effect"},
    {"lg", "0:1:2", 1, "accepted, no effect"},
    {"lt", "0:1:2", 2, "level texture size: 0 a quarter, 1 half, 2 full"},
    {"pd", "0:1:2", 1, "accepted, no effect"},
    {"s", "0:1", 1, "sound: 0 off, 1 on"},
    {"win", "0:1", 0, "0 full screen, changing the screen mode; 1 a window"},
    {"w", "800:1024:1280:1600", 0, "width of the window or screen mode"},
    {"h", "600:768:960:1200", 0, "height of the window or screen mode"},
    {"d", "16:32", 1, "colour depth; 16 dithers"},
    {"ldump", "0:1", 0, "accepted, no effect"},
};

// "0|16|32" for a value list, "VALUE" for a free one.
std::string ValuesText(const OptionDecl& decl) {
    if (decl.allowedValues.empty()) return "VALUE";
    std::string text;
    // Values joined with '|': "0", "16", "32" give "0|16|32".
    for (const std::string& value : decl.allowedValues) text += (text.empty() ? "" : "|") + value;
    return text;
}

}  // namespace

void CommandLine_DeclareGameOptions(CommandLineOptions& options) {
    for (const auto& option : kGameOptions) options.AddOption(OptionDecl(option.name, option.allowed, option.defaultIndex));
}

bool CommandLine_AsksForHelp(const std::string& commandLine) {
    size_t pos = 0;
    std::string token;
    while (NextPiece(commandLine, pos, " ", token)) {
        // Only whole tokens count: "-h=600" sets the height and is no help request.
        if (token == "--help" || token == "-help" || token == "-h") return true;
    }
    return false;
}

void CommandLine_PrintHelp(std::FILE* out) {
    // Nothing is parsed, so each entry still holds its declared default for the "(default ...)"
    // text.
    CommandLineOptions options("");
    CommandLine_DeclareGameOptions(options);
    std::fputs("Usage: game [-name=value ...]\n"
               "Starts the game on the data named by \"init.txt\" in the working folder (base folder,\n"
               "start scene, globals file, window title). Options, each written -name=value:\n",
               out);
    for (uint32_t i = 0; i < OPT_COUNT; ++i) {
        // Index i matches across entries, declarations and kGameOptions, since AddOption appends
        // to both vectors in table order.
        const std::string form = "-" + options.entries[i].name + "=" + ValuesText(options.declarations[i]);
        std::fprintf(out, "  %-22s %s (default %s)\n", form.c_str(), kGameOptions[i].meaning,
                     options.GetValue(i).c_str());
    }
    std::fprintf(out, "  %-22s %s\n", "-h, --help", "this text");
}

void CommandLine_ReportUnknown(const CommandLineOptions& options, std::FILE* out) {
    // With 25 unknown tokens, 20 are named and one line counts the other 5.
    const size_t named = std::min(options.unknown.size(), kUnknownOptionsNamed);
    for (size_t i = 0; i < named; ++i) {
        std::fprintf(out, "game: unknown option \"%s\" ignored (game --help lists the options)\n",
                     Text_Printable(options.unknown[i]).c_str());
    }
    if (options.unknown.size() > named)
        std::fprintf(out, "game: %zu more unknown options ignored\n", options.unknown.size() - named);
    for (const CommandLineOptions::Refusal& refusal : options.refused) {
        // refusal.option is the index Parse took from entries, and so also indexes declarations.
        const OptionDecl& decl = options.declarations[refusal.option];
        std::fprintf(out, "game: option \"%s\" ignored: it takes -%s=%s (game --help lists the options)\n",
                     Text_Printable(refusal.token).c_str(), decl.name.c_str(), ValuesText(decl).c_str());
    }
}
