/*
 * Holds settings as a JSON object in memory and mirrors them to a property list file. Construction
 * loads the file; set() and remove() change memory only and raise a generation counter, and
 * synchronize() writes when that counter differs from the one last written. One mutex guards the
 * values, a second one lines up writers, so file work doesn't block readers. The typed getters
 * convert or fall back to zero, false or an empty value instead of failing.
 */
#include "platform/foundation/UserDefaults.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SafeName.h"

namespace foundation {

namespace {

std::string_view trimLeadingSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r')) {
        text.remove_prefix(1);
    }
    return text;
}

// The leading decimal number of a text, as the phone's texts read it:
// "  42abc" is 42, "abc" is 0, overflow saturates.
std::int64_t leadingInteger(std::string_view text) {
    text = trimLeadingSpace(text);
    // from_chars accepts a leading minus but not a plus, so the plus is taken off here.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // On overflow from_chars leaves the value untouched, so the text's sign decides which
        // limit to return.
        return text.starts_with('-') ? std::numeric_limits<std::int64_t>::min()
                                     : std::numeric_limits<std::int64_t>::max();
    }
    return error == std::errc() ? value : 0;
}

// Reads as much of the text as forms a number, exponent included: "2.5e3x" gives 2500. from_chars
// ignores the locale, so the decimal separator is a point everywhere. Unlike the integer reader, a
// value out of range gives 0.
double leadingReal(std::string_view text) {
    text = trimLeadingSpace(text);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? value : 0.0;
}

// Drops the fraction towards zero: -2.9 gives -2. The limits are tested first because casting a
// double outside the integer's range is undefined. The bound is 2^63, since the largest 64-bit
// integer has no exact double.
std::int64_t truncated(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 9.2233720368547758e18) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -9.2233720368547758e18) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

// Decides by the first telling character: Y or T in either case, or a digit from 1 to 9 after an
// optional sign and zeros. So "-007" is true, while "0.5" is false because a point follows the
// zero.
bool textIsTrue(std::string_view text) {
    text = trimLeadingSpace(text);
    if (text.empty()) {
        return false;
    }
    if (std::string_view("YyTt").find(text.front()) != std::string_view::npos) {
        return true;
    }
    if (text.front() == '+' || text.front() == '-') {
        text.remove_prefix(1);
    }
    while (text.starts_with('0')) {
        text.remove_prefix(1);
    }
    return !text.empty() && text.front() >= '1' && text.front() <= '9';
}

// The stamp has no colons or slashes, so it can be part of a file name.
std::string utcStamp() {
    const auto wall = Clock::current().wallNow();
    const std::time_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(wall.time_since_epoch()).count();
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

std::mutex standardMutex;
UserDefaults* standardInstance = nullptr;  // guarded by standardMutex

void synchronizeStandardAtExit() {
    std::lock_guard lock(standardMutex);
    if (standardInstance != nullptr) {
        standardInstance->synchronize();
    }
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    load();
}

UserDefaults::~UserDefaults() {
    synchronize();
}

UserDefaults& UserDefaults::standard() {
    std::lock_guard lock(standardMutex);
    if (standardInstance == nullptr) {
        // The static runs once, so a store created again after resetStandard() does not register a
        // second handler. The handler looks up the instance at exit and thus flushes the current
        // one.
        static const bool registered = [] { return std::atexit(synchronizeStandardAtExit) == 0; }();
        (void)registered;
        auto name = safeFileName(DeviceInfo::current().bundleIdentifier + ".plist");
        // Never destroyed: other objects may still write settings while the
        // process winds down; the exit handler flushes what they left.
        standardInstance = new UserDefaults(files::preferencesDirectory() /
                                            name.valueOr(std::string("defaults.plist")));
    }
    return *standardInstance;
}

// Deleting the store also writes its pending changes, and doing so under the lock keeps standard()
// from loading the file before they are in it. References obtained from standard() earlier dangle
// afterwards.
void UserDefaults::resetStandard() {
    std::lock_guard lock(standardMutex);
    delete standardInstance;
    standardInstance = nullptr;
}

// Takes no lock, as it runs while the object is being constructed. A file that is too large, fails
// to parse, is not an object or does not validate is moved aside, so that a later write doesn't
// replace it. Loading leaves the generation alone: values just read need no writing.
void UserDefaults::load() {
    auto bytes = files::readFile(file_, PropertyList::kMaxBytes);
    if (!bytes) {
        // A missing file is a fresh store. One we may not read is left alone:
        // moving it aside could not fix that, and writing will fail the same way.
        if (bytes.status().code() != EFBIG) {
            return;
        }
    } else {
        auto parsed = PropertyList::parse(*bytes);
        // A store we could not write back would fail every synchronize.
        if (parsed && parsed->is_object() && PropertyList::validate(*parsed).isOk()) {
            values_ = std::move(parsed).value();
            return;
        }
    }
    const std::string base = file_.string() + ".corrupt-" + utcStamp();
    // Tries the plain name, then "-2" up to "-100". Only a name already taken leads to another
    // try; other errors leave the file where it is.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::filesystem::path aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        const Status moved = files::move(file_, aside);
        if (moved) {
            setAside_ = std::move(aside);
            return;
        }
        if (moved.code() != EEXIST) {
            return;
        }
    }
}

bool UserDefaults::contains(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

std::optional<Json> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return *it;
}

std::string UserDefaults::string(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    // Text only: a stored number gives an empty string here, although integer() does convert text
    // to a number.
    return it != values_.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t UserDefaults::integer(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return 0;
    }
    if (it->is_number_float()) {
        return truncated(it->get<double>());
    }
    // Tested ahead of the general integer case, which is true for unsigned values as well and
    // would turn those above the signed maximum negative.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(value);
    }
    if (it->is_number_integer()) {
        return it->get<std::int64_t>();
    }
    if (it->is_boolean()) {
        return it->get<bool>() ? 1 : 0;
    }
    if (it->is_string()) {
        return leadingInteger(it->get_ref<const std::string&>());
    }
    return 0;
}

double UserDefaults::doubleValue(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return 0.0;
    }
    if (it->is_number()) {
        return it->get<double>();
    }
    if (it->is_boolean()) {
        return it->get<bool>() ? 1.0 : 0.0;
    }
    if (it->is_string()) {
        return leadingReal(it->get_ref<const std::string&>());
    }
    return 0.0;
}

bool UserDefaults::boolean(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return false;
    }
    if (it->is_boolean()) {
        return it->get<bool>();
    }
    if (it->is_number()) {
        return it->get<double>() != 0.0;
    }
    if (it->is_string()) {
        return textIsTrue(it->get_ref<const std::string&>());
    }
    return false;
}

Json UserDefaults::array(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    return it != values_.end() && it->is_array() ? *it : Json::array();
}

Json UserDefaults::dictionary(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    return it != values_.end() && it->is_object() ? *it : Json::object();
}

Status UserDefaults::set(std::string_view key, Json value) {
    if (value.is_null()) {
        remove(key);
        return Status::ok();
    }
    // Checked against the key's own entry so the error names the key.
    Json entry = Json::object();
    entry[std::string(key)] = std::move(value);
    if (Status status = PropertyList::validate(entry); !status) {
        return status;
    }
    // Refers into the local entry, which holds just this key, so the value can be moved out below
    // without a copy.
    Json& stored = entry.begin().value();
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    // Setting what is already there leaves nothing to write: the app sets
    // some keys to the same value at every launch, and each write is an fsync.
    // (The texts compared too: 1 and 1.0 are equal as JSON, not in the file.)
    if (it != values_.end() && *it == stored && it->dump() == stored.dump())
        return Status::ok();
    values_[std::string(key)] = std::move(stored);
    ++generation_;
    return Status::ok();
}

void UserDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    // Removing an absent key leaves the generation as it was and so causes no write.
    if (it != values_.end()) {
        values_.erase(it);
        ++generation_;
    }
}

Json UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    return values_;
}

// Takes writeMutex_ before mutex_ and holds it throughout, so an older snapshot can't land on top
// of a newer one. mutex_ is held only to copy the values and to note the result. After a failure
// the written generation is unchanged, and the next call tries again.
Status UserDefaults::synchronize() {
    std::lock_guard writeLock(writeMutex_);
    Json snapshot;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (generation_ == writtenGeneration_) {
            return Status::ok();
        }
        snapshot = values_;
        generation = generation_;
    }
    if (Status created = files::createDirectories(
            file_.parent_path().empty() ? std::filesystem::path(".") : file_.parent_path());
        !created) {
        return created;
    }
    if (Status written = PropertyList::writeFile(file_, snapshot); !written) {
        return written;
    }
    std::lock_guard lock(mutex_);
    // Records the snapshot's generation, not the current one. If set() raised it from 7 to 8
    // during the write, 7 is noted here and the next call writes again.
    writtenGeneration_ = generation;
    return Status::ok();
}

std::optional<std::filesystem::path> UserDefaults::setAsideFile() const {
    std::lock_guard lock(mutex_);
    return setAside_;
}

}  // namespace foundation
