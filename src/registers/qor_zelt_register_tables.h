#pragma once

// The constant data behind the register-map module and the hash maps it is loaded into. The
// data files hold ordered lists of {key, value}; at load every list goes through try_emplace, so
// a repeated key keeps its first value. Used by the module itself and by white-box tests.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>
#include <unordered_map>

#include "registers/qor_zelt_device_sets.h"

namespace qorzelt {

// Hashes any text as a string_view, so lookups with a literal or a std::string build nothing.
struct TransparentTextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

template <typename Value>
using TextMap = std::unordered_map<std::string_view, Value, TransparentTextHash, std::equal_to<>>;

// ---- Register tables -----------------------------------------------------------------------

struct RegisterPair {
    std::string_view key;
    std::uint32_t value;
};
using RegisterMap = TextMap<std::uint32_t>;

struct RegisterTableSource {
    std::string_view name;  // e.g. "RegisterTable_21111"
    std::span<const RegisterPair> pairs;
};

// The lists of the ZELT and the VRD families, in list order.
std::span<const RegisterTableSource> zeltRegisterTableSources() noexcept;
std::span<const RegisterTableSource> vrdRegisterTableSources() noexcept;

// Inserts the pairs in list order; the first value of a repeated key wins.
RegisterMap buildRegisterMap(std::span<const RegisterPair> pairs);

// A small fixed list of device type codes, for the rows of the selection and count tables.
class CodeList {
public:
    static constexpr std::size_t kCapacity = 6;
    constexpr CodeList(std::initializer_list<DeviceTypeCode> codes) noexcept {
        for (DeviceTypeCode c : codes) {
            if (size_ < kCapacity) codes_[size_++] = c;
        }
    }
    constexpr const DeviceTypeCode* begin() const noexcept { return codes_; }
    constexpr const DeviceTypeCode* end() const noexcept { return codes_ + size_; }
    constexpr std::size_t size() const noexcept { return size_; }

private:
    DeviceTypeCode codes_[kCapacity] = {};
    std::size_t size_ = 0;
};

// One row of the selection table: the codes that use a table, the table picked by a nonzero
// variant (0x11111 group only; empty elsewhere) and whether a missing key is logged.
struct RegisterSelectionRow {
    CodeList codes;
    std::string_view table;
    std::string_view variantTable;
    bool warnOnMiss;
};
std::span<const RegisterSelectionRow> registerSelectionRows() noexcept;

// The loaded map of a table by its name; null for an unknown name.
const RegisterMap* findRegisterTable(std::string_view name) noexcept;

// ---- Model tables --------------------------------------------------------------------------

struct ModelTypePair {
    std::string_view model;
    DeviceTypeCode code;
};
struct ModelAliasPair {
    std::string_view alias;
    std::string_view model;
};
std::span<const ModelTypePair> modelTypePairs() noexcept;
std::span<const ModelAliasPair> modelAliasPairs() noexcept;

// ---- Counts --------------------------------------------------------------------------------

struct ModelCounts {
    std::int32_t sensors;   // per station
    std::int32_t afes;      // per station
    std::int32_t channels;  // per AFE
    std::int32_t ports;     // stations of a device
};
struct ModelCountRow {
    CodeList codes;
    ModelCounts counts;
};
std::span<const ModelCountRow> modelCountRows() noexcept;

struct HostInitRow {
    CodeList codes;
    std::int32_t station;
    std::int32_t mask;
};
std::span<const HostInitRow> hostInitRows() noexcept;

}  // namespace qorzelt
