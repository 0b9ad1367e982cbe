#pragma once
// The game's command-line option table: declared options with their allowed
// values, parsed once from the command line; later accepted values win.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct OptionDecl {
    // allowedList: "~" (any value given as -name=value), "-" (anything,
    // the flag form included) or values separated by ':'.
    OptionDecl(const std::string& name, const std::string& allowedList, uint32_t defaultIndex);

    std::string name;
    uint32_t defaultIndex = 0;
    std::vector<std::string> allowedValues;
    uint32_t restricted = 1;
    uint32_t valueTest = 1;
};

class CommandLineOptions {
public:
    struct Entry {
        std::string name;
        std::string value;
    };

    explicit CommandLineOptions(const std::string& commandLine);

    int AddOption(const OptionDecl& declaration);
    void Parse();
    // The entry's value; "" for an index past the declarations.
    std::string GetValue(uint32_t index) const;

    std::string commandLine;
    std::vector<OptionDecl> declarations;
    std::vector<Entry> entries;
    // The tokens Parse found no option for, as written, the first of each name.
    std::vector<std::string> unknown;
    // The tokens of known options whose value Parse refused, as written, the
    // first of each option, with the option's index.
    struct Refusal {
        std::string token;
        uint32_t option;
    };
    std::vector<Refusal> refused;
};

// Texts of at most this many characters take part in parsing; the rest of a
// longer token or value list is ignored.
constexpr size_t kOptionTextLimit = 255;

// The game's 14 options, indexed as the start-up reads them.
enum GameOption : uint32_t {
    OPT_NJOIN, OPT_ADAPTER, OPT_TQ, OPT_TF, OPT_AA, OPT_LG, OPT_LT, OPT_PD,
    OPT_S, OPT_WIN, OPT_W, OPT_H, OPT_D, OPT_LDUMP, OPT_COUNT
};
void CommandLine_DeclareGameOptions(CommandLineOptions& options);

// "--help", "-help" or "-h" (the height option's flag form, which it
// refuses anyway) among the blank-separated tokens.
bool CommandLine_AsksForHelp(const std::string& commandLine);
// The options the game takes, with their values, defaults and meaning.
void CommandLine_PrintHelp(std::FILE* out);
// One line naming each option the last Parse did not know, up to a
// screenful of them and then one line counting the rest, and one line for
// each known option whose value it refused, saying what the option takes.
// What is not printable text in them is written escaped (Text_Printable).
void CommandLine_ReportUnknown(const CommandLineOptions& options, std::FILE* out);
// Unknown options named one by one before the rest are only counted.
constexpr size_t kUnknownOptionsNamed = 20;
