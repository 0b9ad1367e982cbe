/*
 * Reads a front end's text file into lines of tokens and hands the tokens out in file order,
 * together with the line each one came from. Read pulls bytes with getc, cuts them at line feeds
 * and has each line split by CQVTokenLine::Split. Split hides quoted delimiters behind low bytes,
 * so that the plain cut keeps them in one token. The tokenizer's NextToken walks each line's own
 * cursor in turn and records the line number, which Frontend_ReadKey and the fault helpers use to
 * tell the user where a file went wrong.
 */
#include "frontends/common/Tokenizer.h"

#include "platform/Text.h"

#include <climits>
#include <cstring>
#include <string>
#include <utility>

namespace {

bool IsDelimiter(char c, const std::string& delimiters) { return delimiters.find(c) != std::string::npos; }

}  // namespace

// A start below 0 is taken as 0, and an end below 0 or past the text is taken as its size; when
// from equals to, the count is 0 rather than the number of matches.
int CQVTokenLine::ReplaceChar(std::string& text, char from, char to, int start, int end) {
    if (from == to) return 0;
    const int size = static_cast<int>(text.size());
    if (end < 0 || end > size) end = size;
    if (start < 0) start = 0;
    // Texts are single-byte Windows-1252: every byte is a character.
    int replaced = 0;
    for (int i = start; i < end; ++i) {
        if (text[static_cast<size_t>(i)] == from) {
            text[static_cast<size_t>(i)] = to;
            ++replaced;
        }
    }
    return replaced;
}

void CQVTokenLine::Split(const std::string& text, const std::string& delimiters) {
    std::string work = text;
    const bool quoted = work.find('"') != std::string::npos;
    if (quoted) {
        if (delimiters.size() > kTokenizerMaxDelimiters) return;
        size_t quotes = 0;
        for (char c : work) quotes += c == '"' ? 1 : 0;
        // An odd number of quotes, or more delimiters than the low bytes 1 to
        // kTokenizerMaxDelimiters can encode, leaves the line with no tokens.
        if (quotes % 2 != 0) return;
        // Inside each pair of quotes a delimiter becomes the byte of its
        // position plus one, and the quotes become blanks. The scan only
        // moves forward and stops at the line's end, whatever the pairs hold.
        for (size_t open = work.find('"'); open < work.size(); open = work.find('"', open + 1)) {
            const size_t close = work.find('"', open + 1);
            if (close >= work.size()) break;
            for (size_t i = 0; i < delimiters.size(); ++i) {
                // With delimiters " ," and the text a "b c" d, the blank inside the quotes becomes
                // byte 1 (its position 0 plus one), so the cut below keeps b, 1, c together as one
                // token.
                ReplaceChar(work, delimiters[i], static_cast<char>(i + 1), static_cast<int>(open), static_cast<int>(close));
            }
            ReplaceChar(work, '"', ' ', static_cast<int>(open), static_cast<int>(close) + 1);
            open = close;
        }
    }
    // Runs of delimiters, and delimiters at either end, give no empty tokens.
    size_t at = 0;
    while (at < work.size()) {
        while (at < work.size() && IsDelimiter(work[at], delimiters)) ++at;
        if (at == work.size()) break;
        size_t end = at;
        while (end < work.size() && !IsDelimiter(work[end], delimiters)) ++end;
        std::string token = work.substr(at, end - at);
        if (quoted) {
            for (size_t i = 0; i < delimiters.size(); ++i) {
                // Each low byte goes back to the delimiter it encodes, so the example's token
                // reads b c again.
                ReplaceChar(token, static_cast<char>(i + 1), delimiters[i], 0, -1);
            }
        }
        m_Tokens.push_back(std::move(token));
        at = end;
    }
}

const char* CQVTokenLine::NextToken() {
    if (m_Tokens.empty()) return nullptr;
    // Past the last token the cursor returns to 0 and null is given once, so the next call starts
    // the line over; an empty line gives null without moving the cursor.
    if (m_Cursor < 0 || static_cast<size_t>(m_Cursor) >= m_Tokens.size()) {
        m_Cursor = 0;
        return nullptr;
    }
    return m_Tokens[static_cast<size_t>(m_Cursor++)].c_str();
}

void CQVTokenizer::Clear() {
    m_Lines.clear();
    m_Cursor = 0;
    m_TokenLine = 0;
}

bool CQVTokenizer::Read(std::FILE* stream, const std::string& delimiters) {
    Clear();
    if (stream == nullptr) return false;
    std::string line;
    bool any = false;  // the line holds a character, its line end not yet read
    auto finish = [&]() {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The length is checked after the carriage return is dropped, so 255 characters plus a
        // carriage return pass while 256 do not; the lines already split stay in m_Lines.
        if (line.size() > kTokenizerMaxLine) return false;
        CQVTokenLine tokens;
        tokens.Split(line, delimiters);
        m_Lines.push_back(std::move(tokens));
        line.clear();
        any = false;
        return true;
    };
    for (int c = std::getc(stream); c != EOF; c = std::getc(stream)) {
        if (c == '\n') {
            if (!finish()) return false;
            continue;
        }
        // One byte past the limit (and a carriage return) is enough to know.
        if (line.size() <= kTokenizerMaxLine + 1) line.push_back(static_cast<char>(c));
        any = true;
    }
    // The last line counts without a line feed.
    return !any || finish();
}

const char* CQVTokenizer::NextToken() {
    if (m_Lines.empty()) return nullptr;
    // A line that runs out resets its own cursor as it returns null, so the loop moves on and a
    // later pass over the file finds every line at its start.
    while (m_Cursor >= 0 && static_cast<size_t>(m_Cursor) < m_Lines.size()) {
        if (const char* token = m_Lines[static_cast<size_t>(m_Cursor)].NextToken()) {
            m_TokenLine = static_cast<size_t>(m_Cursor) + 1;
            return token;
        }
        ++m_Cursor;
    }
    m_Cursor = 0;
    return nullptr;
}

int Frontend_ReadInt(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // The value is held at INT_MAX + 1 so that a minus sign can still reach INT_MIN:
        // "-2147483649" becomes -2147483648, while "2147483649" is cut back to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

std::string Frontend_FaultText(const std::string& file, const FrontendFault& fault) {
    return Text_EscapeControls(file) + (fault.line != 0 ? ", line " + std::to_string(fault.line) : std::string()) + ": " +
           Text_EscapeControls(fault.what);
}

FrontendFault Frontend_ReadFault(const CQVTokenizer& tokens) {
    return {tokens.GetLineCount() + 1, "longer than " + std::to_string(kTokenizerMaxLine) + " characters"};
}

const char* Frontend_ReadKey(CQVTokenizer& tokens, const char* key, FrontendFault* fault) {
    const auto refuse = [fault](size_t line, std::string what) -> const char* {
        if (fault != nullptr) *fault = {line, std::move(what)};
        return nullptr;
    };
    const std::string expected = std::string("\"") + key + "\"";
    const char* found = tokens.NextToken();
    // A key missing at the end is named on the line after the last token:
    // where it would have stood.
    if (found == nullptr) return refuse(tokens.GetTokenLine() + 1, expected + " expected, found the end of the file");
    // A wrong key is named on the line of the token found in its place, and that token is
    // consumed.
    if (std::strcmp(found, key) != 0) return refuse(tokens.GetTokenLine(), expected + " expected, found \"" + found + "\"");
    const size_t line = tokens.GetTokenLine();
    // The key's line is saved before the value is read, because NextToken moves the token line on;
    // a key that is the file's last token is reported on its own line.
    const char* value = tokens.NextToken();
    if (value == nullptr) return refuse(line, expected + " has no value");
    return value;
}
