// The values of a key read by index, each whole, at the cost of its own
// size once: up to 64 KiB through the enumeration, into a buffer kept from
// value to value; a larger one on its own, by its name, into a buffer of
// its size (reg_query_value_whole), let go at the next read. Wine's
// RegEnumValueW transfers a value whole, through a buffer of its own, even
// to answer ERROR_MORE_DATA; so in a key whose largest value exceeds the
// buffer each value's size is asked first (reg_enum_value_size) and only
// the small ones are enumerated.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "registry/registry.h"

class IndexedValues {
public:
    // Room for names of `max_name` units and for the enumeration's data;
    // false when there is no memory for it.
    bool fit(std::uint32_t max_name, std::uint32_t max_data);

    // The value at `index`: ERROR_SUCCESS, ERROR_NO_MORE_ITEMS, or the
    // failing call's status.
    Status read(RegKey key, std::uint32_t index);

    std::u16string_view name() const { return std::u16string_view(names_.data(), name_units_); }
    // The name with its terminator, as the enumeration wrote it.
    const char16_t* name_text() const { return names_.data(); }
    std::uint32_t type() const { return type_; }
    const std::uint8_t* data() const { return data_; }
    std::uint32_t size() const { return size_; }

private:
    Status read_large(RegKey key, std::uint32_t index);
    Status read_whole(RegKey key);

    std::vector<char16_t> names_;
    std::vector<std::uint8_t> enumerated_;
    std::vector<std::uint8_t> large_;
    std::uint32_t name_units_ = 0;
    std::uint32_t type_ = 0;
    const std::uint8_t* data_ = nullptr;
    std::uint32_t size_ = 0;
    bool sized_first_ = false;  // the key's largest value exceeds the buffer
};
