#include "kernel/base/TextTable.h"

#include "kernel/base/FileBounds.h"
#include "kernel/base/FileSystem.h"
#include "kernel/base/KeyedHash.h"
#include "platform/File.h"

#include <new>

CQVTextTable* g_TextTable = nullptr;

namespace {

// Longest field a line may hold: fields are read into a 4,096-byte buffer
// with its terminator.
constexpr size_t kMaxField = 4095;

// The file is read as a text stream: CR LF line ends come in as LF.
std::string ToTextLineEnds(const std::vector<uint8_t>& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text.push_back(static_cast<char>(bytes[i]));
    }
    return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A character stream over the file's text. Once a read runs into the end
// (or fails) every later read fails too, as with a stream whose state is set.
class TextReader {
public:
    explicit TextReader(const std::string& text) : text_(text) {}

    bool Good() const { return !ended_; }

    // The leading number: blanks, an optional sign, digits. Its value is not used.
    void SkipNumber() {
        if (ended_) return;
        while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        const size_t digits = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        if (pos_ == digits) ended_ = true;
    }

    // Everything up to the next '}', which is consumed and not kept. A field
    // of 4,096 characters or more ends the reading.
    bool ReadField(std::string* field) {
        if (ended_) return false;
        const size_t close = text_.find('}', pos_);
        if (close == std::string::npos) {
            ended_ = true;
            return false;
        }
        if (close - pos_ > kMaxField) {
            ended_ = true;
            return false;
        }
        field->assign(text_, pos_, close - pos_);
        pos_ = close + 1;
        return true;
    }

    // The rest of the line, up to and including the line feed.
    bool SkipLine() {
        if (ended_) return false;
        const size_t feed = text_.find('\n', pos_);
        if (feed == std::string::npos) {
            ended_ = true;
            return false;
        }
        pos_ = feed + 1;
        return true;
    }

private:
    const std::string& text_;
    size_t pos_ = 0;
    bool ended_ = false;
};

// The character written just before the '}' (usually a blank) is not part
// of the field.
void DropLastCharacter(std::string* field) {
    if (!field->empty()) field->pop_back();
}

}  // namespace

bool CQVTextTable::Create() {
    if (g_TextTable == nullptr) g_TextTable = new (std::nothrow) CQVTextTable;
    return g_TextTable != nullptr;
}

CQVTextTable* CQVTextTable::GetInstance() { return g_TextTable; }

int CQVTextTable::Load(const char* filePath) {
    SetPairs({});
    refusal.clear();
    std::vector<uint8_t> bytes;
    std::string why;
    switch (File_ReadWhole(filePath, kLargestTextTable, &bytes, &why)) {
    case FileWholeRead::Read: break;
    case FileWholeRead::NotOpened: refusal = why; return 0;
    case FileWholeRead::TooLarge: refusal = Platform_LargerThanText(kLargestTextTable); return 0;
    case FileWholeRead::CutShort: refusal = "cut short while it was read"; return 0;
    }
    path = filePath;
    const bool empty = bytes.empty();

    std::string text = ToTextLineEnds(bytes);
    bytes = {};
    TextReader reader(text);
    reader.SkipNumber();
    reader.SkipLine();
    while (reader.Good()) {
        TextPair pair;
        reader.ReadField(&pair.key);
        reader.SkipLine();
        reader.ReadField(&pair.text);
        reader.SkipLine();
        if (!reader.Good()) break;
        DropLastCharacter(&pair.key);
        DropLastCharacter(&pair.text);
        Append(std::move(pair));
    }
    // A table that gives no text leaves every text showing its key, as a
    // refused one does: the player is told why.
    if (m_Pairs.empty()) refusal = empty ? "an empty file" : "holds no texts";
    return 1;
}

void CQVTextTable::SetPairs(std::vector<TextPair> pairs) {
    m_Pairs.clear();
    m_Slots.assign(16, IndexSlot{});
    m_Keys = 0;
    for (TextPair& pair : pairs) Append(std::move(pair));
}

size_t CQVTextTable::FindSlot(const std::string& key, uint32_t hash) const {
    const size_t mask = m_Slots.size() - 1;
    size_t slot = hash & mask;
    for (; m_Slots[slot].place != 0; slot = (slot + 1) & mask) {
        const IndexSlot& entry = m_Slots[slot];
        if (entry.hash == hash && m_Pairs[entry.place - 1].key == key) break;
    }
    return slot;
}

void CQVTextTable::Append(TextPair pair) {
    if (m_Slots.empty()) m_Slots.assign(16, IndexSlot{});
    const uint32_t hash = static_cast<uint32_t>(KeyedHash_Of(pair.key));
    const size_t slot = FindSlot(pair.key, hash);
    m_Pairs.push_back(std::move(pair));
    // A later pair of a key already filed is kept but never answers.
    if (m_Slots[slot].place != 0) return;
    m_Slots[slot] = IndexSlot{static_cast<uint32_t>(m_Pairs.size()), hash};
    if (2 * ++m_Keys <= m_Slots.size()) return;
    std::vector<IndexSlot> old(2 * m_Slots.size());
    old.swap(m_Slots);
    const size_t mask = m_Slots.size() - 1;
    for (const IndexSlot& entry : old) {
        if (entry.place == 0) continue;
        size_t at = entry.hash & mask;
        while (m_Slots[at].place != 0) at = (at + 1) & mask;
        m_Slots[at] = entry;
    }
}

std::string CQVTextTable::GetText(const std::string& key) {
    if (!m_Slots.empty()) {
        const IndexSlot& entry = m_Slots[FindSlot(key, static_cast<uint32_t>(KeyedHash_Of(key)))];
        if (entry.place != 0) return m_Pairs[entry.place - 1].text;
    }
    Append(TextPair{key, key});
    return key;
}
