#include "store/contacts/MobileSuffixDicData.h"

namespace contacts {

foundation::Json PersonEntry::toJson() const {
    foundation::Json entry = foundation::Json::object();
    entry["mobile"] = mobile;
    if (!name)
        return entry;
    entry["name"] = *name;
    if (!empid)
        return entry;
    entry["empid"] = *empid;
    if (isExpert)
        entry["is_expert"] = *isExpert;
    return entry;
}

std::shared_ptr<const MobileSuffixDicData::Bucket> MobileSuffixDicData::bucketFor(
    std::string_view mobile) const {
    if (mobile.empty())
        return nullptr;
    const char last = mobile.back();
    if (last < '0' || last > '9')
        return nullptr;
    std::lock_guard lock(mutex_);
    return buckets_[static_cast<std::size_t>(last - '0')];
}

std::optional<PersonEntry> MobileSuffixDicData::getUserInfoByMobile(std::string_view mobile) const {
    std::optional<PersonEntry> entry;
    readUserInfoByMobile(mobile, [&](const PersonEntry& found) { entry = found; });
    return entry;
}

std::string MobileSuffixDicData::getUserNameByMobile(std::string_view mobile) const {
    std::string name;
    readUserInfoByMobile(mobile, [&](const PersonEntry& found) { name = found.name.value_or(""); });
    return name;
}

void MobileSuffixDicData::setBuckets(Buckets buckets) {
    std::lock_guard lock(mutex_);
    buckets_ = std::move(buckets);
}

std::size_t MobileSuffixDicData::size() const {
    std::lock_guard lock(mutex_);
    std::size_t total = 0;
    for (const auto& bucket : buckets_)
        total += bucket ? bucket->size() : 0;
    return total;
}

}  // namespace contacts
