#include "app/services/AddressBook.h"

#include <algorithm>
#include <optional>

#include "platform/foundation/FileManager.h"

namespace {

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// vCard text escapes: "\n", "\," "\;" and "\\".
std::string unescaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            out.push_back(next == 'n' || next == 'N' ? '\n' : next);
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}

// Unfolded logical lines: a line that begins with a space or tab continues
// the one before it.
std::vector<std::string> logicalLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !lines.empty()) {
            lines.back().append(line.substr(1));
        } else {
            lines.emplace_back(line);
        }
        if (end == text.size())
            break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

foundation::Result<std::vector<AddressBookEntry>> parseVCards(std::string_view text,
                                                              const VCardLimits& limits) {
    if (text.size() > limits.maxBytes)
        return foundation::Status::error("address book larger than its limit");
    std::vector<AddressBookEntry> entries;
    std::optional<AddressBookEntry> card;
    std::string structuredName;
    for (const std::string& line : logicalLines(text)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string property = upper(line.substr(0, line.find_first_of(";:")));
        const std::string value = line.substr(colon + 1);
        if (property == "BEGIN" && upper(trimmed(value)) == "VCARD") {
            if (card)
                return foundation::Status::error("a card begins inside another");
            if (entries.size() >= limits.maxEntries)
                return foundation::Status::error("too many cards");
            card.emplace();
            structuredName.clear();
            continue;
        }
        if (!card)
            continue;
        if (property == "END" && upper(trimmed(value)) == "VCARD") {
            if (card->name.empty())
                card->name = trimmed(structuredName);
            entries.push_back(std::move(*card));
            card.reset();
            continue;
        }
        if (card->phones.size() + card->emails.size() >= limits.maxValuesPerEntry)
            return foundation::Status::error("a card holds too many values");
        if (property == "FN") {
            card->name = trimmed(unescaped(value));
        } else if (property == "N") {
            // Family;Given;Additional;Prefix;Suffix: shown as given then family.
            const auto semicolon = value.find(';');
            std::string family = unescaped(value.substr(0, semicolon));
            std::string given;
            if (semicolon != std::string::npos) {
                const auto next = value.find(';', semicolon + 1);
                given = unescaped(value.substr(semicolon + 1, next == std::string::npos
                                                                  ? std::string::npos
                                                                  : next - semicolon - 1));
            }
            card->familyName = trimmed(family);
            card->givenName = trimmed(given);
            structuredName = given.empty() ? family : given + " " + family;
        } else if (property == "TEL") {
            if (auto phone = trimmed(unescaped(value)); !phone.empty())
                card->phones.push_back(std::move(phone));
        } else if (property == "EMAIL") {
            if (auto email = trimmed(unescaped(value)); !email.empty())
                card->emails.push_back(std::move(email));
        }
    }
    if (card)
        return foundation::Status::error("the last card is not closed");
    return entries;
}

VCardAddressBook::VCardAddressBook(std::filesystem::path file) : file_(std::move(file)) {}

foundation::Result<std::vector<AddressBookEntry>> VCardAddressBook::allEntries() {
    const std::filesystem::path file = file_.empty() ? defaultFile() : file_;
    if (!foundation::files::exists(file))
        return std::vector<AddressBookEntry>{};
    const VCardLimits limits;
    auto text = foundation::files::readFile(file, limits.maxBytes);
    if (!text)
        return text.status();
    return parseVCards(*text, limits);
}

std::filesystem::path VCardAddressBook::defaultFile() {
    return foundation::files::documentsDirectory() / "AddressBook.vcf";
}
