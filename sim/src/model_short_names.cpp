// The short catalogue names some cameras report instead of their full model string. Typed here
// from the camera catalogue, apart from the library's own table, so a wrong entry on either side
// makes a test fail.
#include <algorithm>
#include <array>

#include "qorzelt_sim/catalogue.h"

namespace qorzelt_sim {

namespace {

constexpr std::array<ShortModelName, 34> kShortNames = {{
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
    // The one name that does not follow the "CIS-" rule: it stands for the CC model.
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
}};

}  // namespace

std::span<const ShortModelName> shortModelNames() {
    return kShortNames;
}

std::string_view fullModelName(std::string_view model) {
    const auto it = std::find_if(kShortNames.begin(), kShortNames.end(),
                                 [&](const ShortModelName& n) { return n.shortName == model; });
    return it == kShortNames.end() ? model : it->model;
}

}  // namespace qorzelt_sim
