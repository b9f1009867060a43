// Model strings to device type codes. ModelTypeTable maps every full model name to its code;
// ModelAliasTable maps the short catalogue names to full names. Both match byte for byte after
// NUL bytes are removed: case, blanks and line ends count.

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/qor_zelt_log.h"
#include "registers/qor_zelt_register_tables.h"
#include "registers/qor_zelt_register_type.h"

namespace qorzelt {
namespace {

// Several names may share one code, so a code cannot be turned back into a single name:
// QOR-ZELT-395-10GM-CB and -CC both give 0x71131, and the 340 and 341 10GC names share 0xD1211 and
// 0xD1221. The separator before 3F or 6M belongs to the name: QOR-ZELT-960-CLM_3F has an
// underscore, QOR-ZELT-1275-CLM-3F a hyphen, and swapping them finds nothing. A new code also
// needs a row in the count table, or the count functions answer with their defaults.
constexpr ModelTypePair ModelTypeTable[] = {
    {"QOR-ZELT-392-10GM-AA", 0x11111},
    {"QOR-ZELT-392-10GM-AA1", 0x11112},
    {"QOR-ZELT-392-10GM-BB", 0x11121},
    {"QOR-ZELT-392-10GM-BA", 0x11122},
    {"QOR-ZELT-392-CLM_3F", 0x12111},
    {"QOR-ZELT-392-CLM_6M", 0x12121},
    {"QOR-ZELT-580-10GM-AA", 0x21111},
    {"QOR-ZELT-580-10GM-AA1", 0x21112},
    {"QOR-ZELT-580-10GM-BB", 0x21121},
    {"QOR-ZELT-580-10GM-BA", 0x21122},
    {"QOR-ZELT-580-CLM_3F", 0x22111},
    {"QOR-ZELT-580-CLM_6M", 0x22121},
    {"QOR-ZELT-960-10GM-AA", 0x31111},
    {"QOR-ZELT-960-10GM-AA1", 0x31112},
    {"QOR-ZELT-960-10GM-BB", 0x31121},
    {"QOR-ZELT-960-10GM-BA", 0x31122},
    {"QOR-ZELT-960-CLM_3F", 0x32111},
    {"QOR-ZELT-960-CLM_6M", 0x32121},
    {"QOR-ZELT-1275-10GM-AA", 0x41111},
    {"QOR-ZELT-1275-10GM-BB", 0x41121},
    {"QOR-ZELT-1275-CLM-3F", 0x42111},
    {"QOR-ZELT-1275-CLM-6M", 0x42121},
    {"QOR-ZELT-1380-10GM-AA", 0x51111},
    {"QOR-ZELT-1380-10GM-AA1", 0x51112},
    {"QOR-ZELT-1380-10GM-BB", 0x51121},
    {"QOR-ZELT-1380-10GM-BA", 0x51122},
    {"QOR-ZELT-1380-CLM-3F", 0x52111},
    {"QOR-ZELT-1380-CLM-6M", 0x52121},
    {"QOR-ZELT-1590-10GM-AA", 0x61111},
    {"QOR-ZELT-1590-10GM-AA1", 0x61112},
    {"QOR-ZELT-1590-10GM-BB", 0x61121},
    {"QOR-ZELT-1590-10GM-BA", 0x61122},
    {"QOR-ZELT-1590-CLM-3F", 0x62111},
    {"QOR-ZELT-1590-CLM-6M", 0x62121},
    {"QOR-ZELT-395-10GM-AB", 0x71111},
    {"QOR-ZELT-395-10GM-BC", 0x71121},
    {"QOR-ZELT-395-10GM-CB", 0x71131},
    {"QOR-ZELT-395-10GM-CC", 0x71131},
    {"QOR-ZELT-395-CLM_12L", 0x72131},
    {"QOR-ZELT-340-10GM-AA1", 0x81112},
    {"QOR-ZELT-340-10GM-BA", 0x81122},
    {"QOR-ZELT-170-10GM-AA", 0x91111},
    {"QOR-ZELT-170-10GM-BB", 0x91121},
    {"QOR-ZELT-260-10GM-AA", 0xA1111},
    {"QOR-ZELT-260-10GM-BB", 0xA1121},
    {"QOR-ZELT-1480-10GM-AA", 0xB1111},
    {"QOR-ZELT-1480-10GM-BB", 0xB1121},
    {"QOR-ZELT-640-10GM-AA1", 0xC1112},
    {"QOR-ZELT-640-10GM-BA", 0xC1122},
    {"QOR-ZELT-340-10GC-AA", 0xD1211},
    {"QOR-ZELT-341-10GC-AA", 0xD1211},
    {"QOR-ZELT-340-10GC-BB", 0xD1221},
    {"QOR-ZELT-341-10GC-BB", 0xD1221},
    {"QOR-ZELT-58-10GC-AA", 0xE1211},
    {"QOR-ZELT-58-10GC-BB", 0xE1221},
    {"QOR-ZELT-870-10GM-AA", 0xF1111},
    {"QOR-ZELT-870-10GM-BB", 0xF1121},
    {"QOR-ZELT-1630-10GM-AA", 0x101111},
    {"QOR-ZELT-1630-10GM-BB", 0x101121},
    {"QOR-VRD-125-10GM-9L", 0x1001143},
    {"QOR-VRD-125-10GM-18L", 0x1001153},
    {"QOR-VRD-170-10GM-9L", 0x2001143},
    {"QOR-VRD-236-10GM-9L", 0x2001143},
    {"QOR-VRD-170-10GM-18L", 0x2001153},
    {"QOR-VRD-236-10GM-18L", 0x2001153},
    {"QOR-VRD-355-10GM-9L", 0x3001143},
    {"QOR-VRD-355-10GM-18L", 0x3001153},
    {"QOR-VRD-355-10GC-9L", 0x3001243},
    {"QOR-VRD-355-10GC-18L", 0x3001253},
};

// Each right-hand name must be spelled exactly as in ModelTypeTable, because the result is meant
// to be looked up there next. CIS-395-10GM-CB gives the CC name; the type code is 0x71131 either
// way. Not every full name has a short form: CIS-392-10GM-AA1 is absent, so it comes back
// unchanged with the warning.
constexpr ModelAliasPair ModelAliasTable[] = {
    {"CIS-392-10GM-AA", "QOR-ZELT-392-10GM-AA"},
    {"CIS-392-10GM-BB", "QOR-ZELT-392-10GM-BB"},
    {"CIS-580-10GM-AA", "QOR-ZELT-580-10GM-AA"},
    {"CIS-580-10GM-AA1", "QOR-ZELT-580-10GM-AA1"},
    {"CIS-580-10GM-BB", "QOR-ZELT-580-10GM-BB"},
    {"CIS-580-10GM-BA", "QOR-ZELT-580-10GM-BA"},
    {"CIS-960-10GM-AA", "QOR-ZELT-960-10GM-AA"},
    {"CIS-960-10GM-AA1", "QOR-ZELT-960-10GM-AA1"},
    {"CIS-960-10GM-BB", "QOR-ZELT-960-10GM-BB"},
    {"CIS-960-10GM-BA", "QOR-ZELT-960-10GM-BA"},
    {"CIS-1275-10GM-AA", "QOR-ZELT-1275-10GM-AA"},
    {"CIS-1275-10GM-BB", "QOR-ZELT-1275-10GM-BB"},
    {"CIS-1380-10GM-AA", "QOR-ZELT-1380-10GM-AA"},
    {"CIS-1380-10GM-AA1", "QOR-ZELT-1380-10GM-AA1"},
    {"CIS-1380-10GM-BB", "QOR-ZELT-1380-10GM-BB"},
    {"CIS-1380-10GM-BA", "QOR-ZELT-1380-10GM-BA"},
    {"CIS-1590-10GM-AA", "QOR-ZELT-1590-10GM-AA"},
    {"CIS-1590-10GM-AA1", "QOR-ZELT-1590-10GM-AA1"},
    {"CIS-1590-10GM-BB", "QOR-ZELT-1590-10GM-BB"},
    {"CIS-1590-10GM-BA", "QOR-ZELT-1590-10GM-BA"},
    {"CIS-395-10GM-AB", "QOR-ZELT-395-10GM-AB"},
    {"CIS-395-10GM-BC", "QOR-ZELT-395-10GM-BC"},
    {"CIS-395-10GM-CC", "QOR-ZELT-395-10GM-CC"},
    {"CIS-395-10GM-CB", "QOR-ZELT-395-10GM-CC"},
    {"CIS-340-10GM-AA1", "QOR-ZELT-340-10GM-AA1"},
    {"CIS-340-10GM-BA", "QOR-ZELT-340-10GM-BA"},
    {"CIS-1480-10GM-AA", "QOR-ZELT-1480-10GM-AA"},
    {"CIS-1480-10GM-BB", "QOR-ZELT-1480-10GM-BB"},
    {"CIS-640-10GM-AA1", "QOR-ZELT-640-10GM-AA1"},
    {"CIS-640-10GM-BA", "QOR-ZELT-640-10GM-BA"},
    {"CIS-870-10GM-AA", "QOR-ZELT-870-10GM-AA"},
    {"CIS-870-10GM-BB", "QOR-ZELT-870-10GM-BB"},
    {"CIS-1630-10GM-AA", "QOR-ZELT-1630-10GM-AA"},
    {"CIS-1630-10GM-BB", "QOR-ZELT-1630-10GM-BB"},
};

// Lookup form of the two tables. The alias values are views of the constant table's text, which
// lives as long as the library, so no name is copied until a caller's string is filled.
struct ModelMaps {
    TextMap<DeviceTypeCode> types;
    TextMap<std::string_view> aliases;
};

// The function-local static is built once, on first use, even if several threads or another static
// initializer arrive first. It is const afterwards, so lookups need no lock.
const ModelMaps& modelMaps() {
    static const ModelMaps maps = [] {
        ModelMaps m;
        // try_emplace keeps the first entry of a repeated name, so a duplicate row added further
        // down would be ignored without notice.
        for (const ModelTypePair& p : ModelTypeTable) m.types.try_emplace(p.model, p.code);
        for (const ModelAliasPair& p : ModelAliasTable) m.aliases.try_emplace(p.alias, p.model);
        return m;
    }();
    return maps;
}

// Built while the library loads, so no exported call waits for it.
[[maybe_unused]] const ModelMaps& kModelMapsAtLoad = modelMaps();

// Removes NUL bytes at any position, not just trailing padding: "QOR-ZELT-58\0-10GC-AA" becomes a
// name the table holds.
void removeNuls(std::string& text) { std::erase(text, '\0'); }

}  // namespace

// The spans view the constant arrays in table order, so they stay valid after the call and need no
// map to be built.
std::span<const ModelTypePair> modelTypePairs() noexcept { return ModelTypeTable; }
std::span<const ModelAliasPair> modelAliasPairs() noexcept { return ModelAliasTable; }

// Accepts full names only: the alias table is not consulted, so "CIS-392-10GM-AA" ends as unknown
// unless manager_from_str_to_str has expanded it first. An empty string, or one made of NUL bytes
// alone, is unknown too.
void manager_get_device_type_from_str(DeviceTypeCode& out, std::string model) {
    // The search uses a cleaned copy because the warning below must show the argument with its NUL
    // bytes still in it.
    std::string cleaned = model;
    removeNuls(cleaned);
    const auto& types = modelMaps().types;
    if (const auto it = types.find(std::string_view(cleaned)); it != types.end()) {
        out = it->second;
        return;
    }
    // The output is overwritten on a miss as well, so a code left from an earlier call cannot pass
    // for the answer.
    out = kUnknownDeviceType;
    QOR_OP_WARN("Type String = {} not found", model);
}

// Tries the aliases first, then checks whether the name is already a full one. "CIS-580-10GM-BA"
// becomes "QOR-ZELT-580-10GM-BA" silently, while a full name passes through silently. Since in is
// a copy, a caller may pass the same string as input and output.
void manager_from_str_to_str(std::string in, std::string& out) {
    removeNuls(in);
    const ModelMaps& maps = modelMaps();
    if (const auto it = maps.aliases.find(std::string_view(in)); it != maps.aliases.end()) {
        out.assign(it->second);
        return;
    }
    // Must be looked up before the next line moves the text out of in; for the same reason the
    // warning prints out.
    const bool fullName = maps.types.find(std::string_view(in)) != maps.types.end();
    out = std::move(in);
    if (!fullName) QOR_OP_WARN("DeviceType = {} not found", out);
}

}  // namespace qorzelt
