// The register-map lookup: the selection of a table by device type code (and, in the 0x11111
// group, by variant), and RegisterManager::getAddress. The tables are loaded once, at library
// load, and are read-only afterwards.

#include "registers/qor_zelt_register_type.h"

#include <array>
#include <span>
#include <string_view>
#include <unordered_map>

#include "base/qor_zelt_log.h"
#include "registers/qor_zelt_register_tables.h"

namespace qorzelt {
namespace {

// No code appears in two rows; if one did, loading would keep the first row. A CodeList holds six
// codes and silently drops further ones. Only the first row names a variant table, and the four
// segmented rows at the end turn the missing-key warning off.
constexpr RegisterSelectionRow kSelectionRows[] = {
    {{0x11111, 0x11121, 0x12111, 0x12121}, "RegisterTable_11111", "RegisterTable_11111_V1", true},
    {{0x11112, 0x11122}, "RegisterTable_11112", {}, true},
    {{0x21111, 0x21121, 0x22111, 0x22121}, "RegisterTable_21111", {}, true},
    {{0x21112, 0x21122}, "RegisterTable_21112", {}, true},
    {{0x31111, 0x31121, 0x32111, 0x32121}, "RegisterTable_31111", {}, true},
    {{0x31112, 0x31122}, "RegisterTable_31112", {}, true},
    {{0x41111, 0x41121, 0x42111, 0x42121}, "RegisterTable_41111", {}, true},
    {{0x51111, 0x51121, 0x52111, 0x52121}, "RegisterTable_51111", {}, true},
    {{0x51112, 0x51122}, "RegisterTable_51112", {}, true},
    {{0x61111, 0x61121, 0x62111, 0x62121}, "RegisterTable_61111", {}, true},
    {{0x61112, 0x61122}, "RegisterTable_61112", {}, true},
    {{0x71111, 0x71121, 0x71131, 0x72131}, "RegisterTable_71111", {}, true},
    {{0x81112, 0x81122}, "RegisterTable_81112", {}, true},
    {{0x91111, 0x91121}, "RegisterTable_91111", {}, true},
    {{0xA1111, 0xA1121}, "RegisterTable_A1111", {}, true},
    {{0xB1111, 0xB1121}, "RegisterTable_B1111", {}, true},
    {{0xC1112, 0xC1122}, "RegisterTable_C1112", {}, true},
    {{0xD1211, 0xD1221}, "RegisterTable_D1211", {}, true},
    {{0xE1211, 0xE1221}, "RegisterTable_E1211", {}, true},
    {{0xF1111, 0xF1121}, "RegisterTable_F1111", {}, true},
    {{0x101111, 0x101121}, "RegisterTable_101111", {}, true},
    {{0x1001143, 0x1001153}, "RegisterTable_1001143", {}, false},
    {{0x2001143, 0x2001153}, "RegisterTable_2001143", {}, false},
    {{0x3001143, 0x3001153}, "RegisterTable_3001143", {}, false},
    {{0x3001243, 0x3001253}, "RegisterTable_3001243", {}, false},
};

// What a device type code selects.
struct Selection {
    // Points into the byName map loaded together with this selection; null when no source list
    // carries the row's table name.
    const RegisterMap* table = nullptr;
    const RegisterMap* variantTable = nullptr;  // used when the variant is nonzero
    bool warnOnMiss = false;
};

// byCode holds pointers into byName, so the two must live together; a copy of the struct would
// still point into the maps of the original.
struct LoadedRegisterTables {
    TextMap<RegisterMap> byName;
    std::unordered_map<DeviceTypeCode, Selection> byCode;
};

LoadedRegisterTables loadRegisterTables() {
    LoadedRegisterTables loaded;
    for (auto sources : {zeltRegisterTableSources(), vrdRegisterTableSources()}) {
        for (const RegisterTableSource& source : sources) {
            // The ZELT lists come first, so a name used by both families would keep the ZELT
            // table.
            loaded.byName.try_emplace(source.name, buildRegisterMap(source.pairs));
        }
    }
    const auto tableNamed = [&](std::string_view name) -> const RegisterMap* {
        // Rows without a variant table pass an empty name, which becomes null here.
        if (name.empty()) return nullptr;
        const auto it = loaded.byName.find(name);
        return it == loaded.byName.end() ? nullptr : &it->second;
    };
    for (const RegisterSelectionRow& row : kSelectionRows) {
        const Selection selection{tableNamed(row.table), tableNamed(row.variantTable),
                                  row.warnOnMiss};
        for (DeviceTypeCode code : row.codes) loaded.byCode.try_emplace(code, selection);
    }
    // Elision or a move keeps the element addresses of an unordered_map, so the pointers in byCode
    // remain valid.
    return loaded;
}

const LoadedRegisterTables& registerTables() {
    // The language runs this initialisation once, even when several threads make the first call
    // together.
    static const LoadedRegisterTables tables = loadRegisterTables();
    return tables;
}

// Built while the library loads, so no exported call waits for it.
[[maybe_unused]] const LoadedRegisterTables& kRegisterTablesAtLoad = registerTables();

// getAddress is noexcept too, so an exception leaving the log call would end the process.
void warnMissingKey(DeviceTypeCode type, std::string_view key) noexcept {
    try {
        QOR_OP_WARN("DeviceType={}, Addr not found: {}", type, key);
    } catch (...) {
        // A log line that cannot be written does not change the lookup's result.
    }
}

}  // namespace

// The map stores views of the keys, not copies, so the texts behind the pairs must outlive it.
RegisterMap buildRegisterMap(std::span<const RegisterPair> pairs) {
    RegisterMap map;
    map.reserve(pairs.size());
    for (const RegisterPair& pair : pairs) map.try_emplace(pair.key, pair.value);
    return map;
}

std::span<const RegisterSelectionRow> registerSelectionRows() noexcept { return kSelectionRows; }

// The pointer stays valid while the tables exist, as they are not modified after loading.
const RegisterMap* findRegisterTable(std::string_view name) noexcept {
    const auto& byName = registerTables().byName;
    const auto it = byName.find(name);
    return it == byName.end() ? nullptr : &it->second;
}

std::uint32_t RegisterManager::getAddress(std::string_view key) const noexcept {
    const auto& byCode = registerTables().byCode;
    const auto selected = byCode.find(type);
    // A code in no row, such as -1 for an unknown model, answers 0 without a log line.
    if (selected == byCode.end()) return 0;
    const Selection& selection = selected->second;
    // Variant 1 of 0x11111 uses RegisterTable_11111_V1, whereas variant 1 of 0x21111 has no
    // variant table and uses the ordinary one. The choice is made per table, not per key: a key
    // absent from the variant table is not sought in the ordinary one.
    const RegisterMap* table = (variant != 0 && selection.variantTable != nullptr)
                                   ? selection.variantTable
                                   : selection.table;
    if (table != nullptr) {
        if (const auto it = table->find(key); it != table->end()) return it->second;
    }
    // Reached for an absent key as well as for a table that was not loaded; both answer 0.
    if (selection.warnOnMiss) warnMissingKey(type, key);
    return 0;
}

}  // namespace qorzelt
