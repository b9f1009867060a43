// The README's account of the simulated network stays true: its example file is valid and spells
// out the defaults, and its table of models lists every model string the simulation knows with
// the station count it has.
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "qorzelt_sim/model.h"
#include "qorzelt_sim/network_config.h"
#include "sim/expect_device_config.h"

namespace {

std::string readme() {
    std::ifstream in(QORZELT_README_PATH);
    EXPECT_TRUE(in.good()) << QORZELT_README_PATH;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text of the section that starts with heading, up to the next heading of any level.
std::string section(const std::string& text, const std::string& heading) {
    const auto start = text.find("\n" + heading + "\n");
    if (start == std::string::npos) return {};
    const auto end = text.find("\n#", start + heading.size() + 2);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(Readme, ExampleFileShowsTheDefaults) {
    const std::string text = section(readme(), "## Choosing the simulated network");
    std::smatch json;
    ASSERT_TRUE(std::regex_search(text, json, std::regex("```json\n([^`]*)```")));
    std::string error;
    const auto config = qorzelt_sim::parseNetworkConfig(json[1].str(), &error);
    ASSERT_TRUE(config.has_value()) << error;
    const qorzelt_sim::NetworkConfig defaults = qorzelt_sim::defaultNetworkConfig();
    EXPECT_EQ(config->delivery, defaults.delivery);
    ASSERT_EQ(config->devices.size(), 1u);
    qorzelt::test::expectDevice(config->devices[0], defaults.devices.at(0));
}

TEST(Readme, ModelTableListsEveryModelWithItsStations) {
    const std::string text = section(readme(), "### Models the simulation knows");
    std::map<std::string, int> listed;
    const std::regex row(R"(\| ([1-4]) \| ([^|]+) \|)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator();
         ++it) {
        std::istringstream models((*it)[2].str());
        for (std::string model; std::getline(models, model, ',');) {
            model.erase(0, model.find_first_not_of(' '));
            model.erase(model.find_last_not_of(' ') + 1);
            EXPECT_TRUE(listed.emplace(model, std::stoi((*it)[1].str())).second)
                << model << " listed twice";
        }
    }
    std::map<std::string, int> known;
    for (const auto& m : qorzelt_sim::builtInModels()) known.emplace(m.model, m.maxStations());
    EXPECT_EQ(listed, known);
}

}  // namespace
