/*
 * Tests the tokenizer the front ends use for their settings files, and the key and number readers
 * built on it. Read takes a whole stdio stream into lines of tokens split at the given delimiters,
 * and reports false when a line is too long. NextToken then hands the tokens out in file order,
 * gives null once at the end of a pass, and starts the next pass from the first token.
 * Frontend_ReadKey expects keys in their file order and records a fault with its line when one is
 * missing. Frontend_FaultText turns that fault into the message a user sees.
 */
#include "frontends/common/Tokenizer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Marks the null that ends a pass over the tokens.
const std::string kEnd = "<null>";

// Reads text as a stream and takes count tokens (kEnd for null).
std::vector<std::string> Tokens(const std::string& text, const std::string& delimiters, size_t count, bool* read = nullptr) {
    // fmemopen needs a writable buffer, and text is const, so the bytes are copied first.
    std::string bytes = text;
    // Empty text is read from /dev/null, so Read sees an empty stream rather than a memory stream
    // of size zero.
    std::FILE* stream = bytes.empty() ? std::fopen("/dev/null", "r") : fmemopen(bytes.data(), bytes.size(), "r");
    CQVTokenizer tokens;
    // The stream is closed straight after Read, so every later NextToken works only on what Read
    // kept.
    const bool ok = tokens.Read(stream, delimiters);
    std::fclose(stream);
    if (read != nullptr) *read = ok;
    std::vector<std::string> out;
    // Exactly count tokens are taken, so a case can look past the null: {"a", "b", "c", kEnd, "a"}
    // shows that a second pass begins again at "a".
    for (size_t i = 0; i < count; ++i) {
        const char* token = tokens.NextToken();
        out.push_back(token != nullptr ? token : kEnd);
    }
    return out;
}

// One file's text, the delimiters it is split at, and the tokens expected; name becomes the test's
// name.
struct TokenCase {
    const char* name;
    std::string text;
    std::string delimiters;
    std::vector<std::string> expected;  // a pass, its null, and the start of the next pass
};

class TokenizerCases : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerCases, GiveTheirTokensInFileOrder) {
    const TokenCase& c = GetParam();
    bool read = false;
    // Read must also succeed for each of these cases.
    EXPECT_EQ(Tokens(c.text, c.delimiters, c.expected.size(), &read), c.expected);
    EXPECT_TRUE(read);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TokenizerCases,
    testing::Values(
        TokenCase{"LastLineWithLineFeed", "a b\nc\n", " =", {"a", "b", "c", kEnd, "a"}},
        // A last line without a line feed is read too.
        TokenCase{"LastLineWithoutLineFeed", "a b\nc", " =", {"a", "b", "c", kEnd, "a"}},
        TokenCase{"CarriageReturnsDropped", "a b\r\nc\r\n", " =", {"a", "b", "c", kEnd}},
        TokenCase{"KeyAndValueByBlanksOrEquals", "k=v\nk2 = v2\n  k3   v3 \n", " =", {"k", "v", "k2", "v2", "k3", "v3", kEnd}},
        TokenCase{"QuotedValueKeepsItsBlank", "app_name = \"Corvane Menu\"\n", " =", {"app_name", "Corvane Menu", kEnd}},
        TokenCase{"QuotedValueKeepsItsEquals", "k = \"a=b\"\n", " =", {"k", "a=b", kEnd}},
        TokenCase{"LineStartingWithQuote", "\"x y\"\n", " =", {"x y", kEnd}},
        TokenCase{"TextBesideQuotesIsATokenOfItsOwn", "ab\"c d\"e\n", " =", {"ab", "c d", "e", kEnd}},
        TokenCase{"QuotesBecomeBlanksThatStayWithoutBlankDelimiter", "x\"y z\"w=v\n", "=", {"x y z w", "v", kEnd}},
        TokenCase{"OddQuotesEmptyTheirLineOnly", "a \"b\nc d\n", " =", {"c", "d", kEnd, "c"}},
        // Up to 32 delimiters split a quoted line; one more empties it.
        TokenCase{"ThirtyTwoDelimitersSplitAQuotedLine", "a \"b=c\"\n", std::string(" =") + std::string(30, ';'), {"a", "b=c", kEnd}},
        TokenCase{"TooManyDelimitersEmptyAQuotedLine", "a \"b\"\nc\n", std::string(" =") + std::string(31, ';'), {"c", kEnd}},
        TokenCase{"ManyDelimitersWithoutQuotes", "a;b\n", std::string(" =") + std::string(31, ';'), {"a", "b", kEnd}},
        TokenCase{"LineOfDelimitersIsPassedOver", " = =  \n\na\n", " =", {"a", kEnd, "a"}},
        TokenCase{"EmptyFile", "", " =", {kEnd, kEnd}},
        TokenCase{"LongestLine", std::string(255, 'x') + "\ny\n", " =", {std::string(255, 'x'), "y", kEnd}}),
    [](const testing::TestParamInfo<TokenCase>& info) { return info.param.name; });

// A 256-character line is one past the 255 allowed. Read stops there and returns false, keeping
// "a" and "b" from the line before, and the "c" line after it is never read.
TEST(Tokenizer, ALineTooLongStopsTheReadAndKeepsTheLinesBeforeIt) {
    bool read = true;
    EXPECT_EQ(Tokens("a b\n" + std::string(256, 'x') + "\nc\n", " =", 3, &read),
              (std::vector<std::string>{"a", "b", kEnd}));
    EXPECT_FALSE(read);
    // The limit counts the line without its carriage return.
    EXPECT_EQ(Tokens(std::string(255, 'x') + "\r\n", " =", 1, &read), std::vector<std::string>{std::string(255, 'x')});
    EXPECT_TRUE(read);
}

// A second Read replaces the first rather than appending. The line count is 1, not 2, and the only
// token left is "c"; after Clear there are no tokens at all.
TEST(Tokenizer, ReadingAgainStartsAfresh) {
    std::string first = "a b\n", second = "c\n";
    CQVTokenizer tokens;
    std::FILE* stream = fmemopen(first.data(), first.size(), "r");
    ASSERT_TRUE(tokens.Read(stream, " ="));
    std::fclose(stream);
    EXPECT_STREQ(tokens.NextToken(), "a");
    stream = fmemopen(second.data(), second.size(), "r");
    ASSERT_TRUE(tokens.Read(stream, " ="));
    std::fclose(stream);
    EXPECT_EQ(tokens.GetLineCount(), 1u);
    EXPECT_STREQ(tokens.NextToken(), "c");
    EXPECT_EQ(tokens.NextToken(), nullptr);
    tokens.Clear();
    EXPECT_EQ(tokens.NextToken(), nullptr);
}

// The range's end is exclusive. In "a=b=c=d" the '=' signs stand at 1, 3 and 5, and only 3 lies in
// [2, 5), so one is replaced. An end of -1 runs to the end of the text, and replacing a character
// with itself counts none.
TEST(Tokenizer, ReplaceCharCountsWithinItsRange) {
    std::string text = "a=b=c=d";
    EXPECT_EQ(CQVTokenLine::ReplaceChar(text, '=', ' ', 2, 5), 1);
    EXPECT_EQ(text, "a=b c=d");
    EXPECT_EQ(CQVTokenLine::ReplaceChar(text, '=', '+', 0, -1), 2);
    EXPECT_EQ(text, "a+b c+d");
    EXPECT_EQ(CQVTokenLine::ReplaceChar(text, '+', '+', 0, -1), 0);
    // Ranges past the text are held to it.
    EXPECT_EQ(CQVTokenLine::ReplaceChar(text, '+', '-', -3, 100), 2);
}

// Each key is compared with the next token in turn. Asking for "first" where "product" stands
// gives null, and once all tokens are used any key gives null.
TEST(Tokenizer, KeysAreTakenInTheirOrder) {
    std::string text = "company = Marn\nproduct Corvane\n";
    auto read = [&](CQVTokenizer* tokens) {
        std::FILE* stream = fmemopen(text.data(), text.size(), "r");
        ASSERT_TRUE(tokens->Read(stream, " ="));
        std::fclose(stream);
    };
    CQVTokenizer outOfOrder;
    read(&outOfOrder);
    EXPECT_STREQ(Frontend_ReadKey(outOfOrder, "company"), "Marn");
    EXPECT_EQ(Frontend_ReadKey(outOfOrder, "first"), nullptr);  // "product" is not "first"
    CQVTokenizer inOrder;
    read(&inOrder);
    EXPECT_STREQ(Frontend_ReadKey(inOrder, "company"), "Marn");
    EXPECT_STREQ(Frontend_ReadKey(inOrder, "product"), "Corvane");
    EXPECT_EQ(Frontend_ReadKey(inOrder, "first"), nullptr);  // no tokens left
}

// A key missing or out of place is named with the line it was looked for on.
TEST(Tokenizer, AKeyThatIsNotThereIsNamedWithItsLine) {
    // Each case reads "company" successfully, then fails on "product"; the fault that failure
    // records must produce the exact text given.
    const struct {
        const char* name;
        std::string text;
        std::string fault;  // as Frontend_FaultText gives it for "qvroute.ini"
    } cases[] = {
        {"another key", "company = Marn\n\nfirst = setup\n", "qvroute.ini, line 3: \"product\" expected, found \"first\""},
        {"no value", "company = Marn\nproduct\n", "qvroute.ini, line 2: \"product\" has no value"},
        // A key missing at the end is named on the line where it would stand,
        // the one after the last token's, whatever follows that is empty.
        {"end of the file", "company = Marn\n", "qvroute.ini, line 2: \"product\" expected, found the end of the file"},
        {"end without a line feed", "company = Marn",
         "qvroute.ini, line 2: \"product\" expected, found the end of the file"},
        {"empty lines at the end", "company = Marn\n\n \n",
         "qvroute.ini, line 2: \"product\" expected, found the end of the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.text;
        std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "r");
        CQVTokenizer tokens;
        ASSERT_TRUE(tokens.Read(stream, " ="));
        std::fclose(stream);
        FrontendFault fault;
        EXPECT_STREQ(Frontend_ReadKey(tokens, "company", &fault), "Marn");
        // After "company" and its value are taken, the current token line is 1.
        EXPECT_EQ(tokens.GetTokenLine(), 1u);
        EXPECT_EQ(Frontend_ReadKey(tokens, "product", &fault), nullptr);
        EXPECT_EQ(Frontend_FaultText("qvroute.ini", fault), c.fault);
    }
    // A line too long is the one after those the read kept.
    std::string bytes = "a\nb\n" + std::string(300, 'x') + "\n";
    std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "r");
    CQVTokenizer tokens;
    EXPECT_FALSE(tokens.Read(stream, " ="));
    std::fclose(stream);
    EXPECT_EQ(Frontend_FaultText("menu.shl", Frontend_ReadFault(tokens)), "menu.shl, line 3: longer than 255 characters");
}

// Leading blanks are skipped, and a sign counts only when a digit follows it directly, so "- 3"
// gives 0. Digits stop at the first non-digit, as in "-7x". Values beyond int are held at INT_MAX
// or INT_MIN.
TEST(Tokenizer, NumbersAreLeadingDigitsWithASign) {
    const struct {
        const char* text;
        int value;
    } cases[] = {{"12", 12}, {"  -7x", -7}, {"+5", 5}, {"abc", 0}, {"", 0}, {"- 3", 0},
                 {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"-2147483648", INT_MIN}};
    for (const auto& c : cases) EXPECT_EQ(Frontend_ReadInt(c.text), c.value) << c.text;
}

}  // namespace
