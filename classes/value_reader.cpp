#include "classes/value_reader.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

constexpr std::uint32_t LARGEST_ENUMERATED = 1 << 16;

}  // namespace

bool IndexedValues::fit(std::uint32_t max_name, std::uint32_t max_data)
{
    sized_first_ = max_data > LARGEST_ENUMERATED;
    // Not left to the entry: the caller tells which key's values it skips.
    try {
        if (names_.size() < std::size_t{max_name} + 1)
            names_.resize(std::size_t{max_name} + 1);
        // Never empty: a null data buffer would make the call report only sizes.
        std::size_t bytes = std::max<std::uint32_t>(std::min(max_data, LARGEST_ENUMERATED), 1);
        if (enumerated_.size() < bytes)
            enumerated_.resize(bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

Status IndexedValues::read(RegKey key, std::uint32_t index)
{
    std::vector<std::uint8_t>().swap(large_);
    if (sized_first_) {
        // A key with a value larger than the buffer: each value's size first,
        // so that the large ones are not enumerated.
        name_units_ = static_cast<std::uint32_t>(names_.size());
        Status status = reg_enum_value_size(key, index, names_.data(), &name_units_, &type_, &size_);
        if (status != ERROR_SUCCESS)
            return status;
        if (size_ > enumerated_.size())
            return read_whole(key);
    }
    name_units_ = static_cast<std::uint32_t>(names_.size());
    size_ = static_cast<std::uint32_t>(enumerated_.size());
    data_ = enumerated_.data();
    Status status = reg_enum_value(key, index, names_.data(), &name_units_, &type_, enumerated_.data(), &size_);
    return status == ERROR_MORE_DATA ? read_large(key, index) : status;
}

Status IndexedValues::read_large(RegKey key, std::uint32_t index)
{
    name_units_ = static_cast<std::uint32_t>(names_.size());
    Status status = reg_enum_value_size(key, index, names_.data(), &name_units_, &type_, &size_);
    if (status != ERROR_SUCCESS)
        return status;
    return read_whole(key);
}

Status IndexedValues::read_whole(RegKey key)
{
    std::size_t offset = 0;
    Status status = ERROR_SUCCESS;
    // Not left to the entry: one value too large to hold is that value's
    // failed read, which the caller reports by its key and index.
    try {
        status = reg_query_value_whole(key, std::u16string(name()).c_str(), &type_, large_, &offset, &size_);
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
    data_ = large_.data() + offset;
    return status;
}
