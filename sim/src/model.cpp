// Model descriptions and the catalogue the simulation looks models up in.
#include "qorzelt_sim/model.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "qorzelt_sim/catalogue.h"

namespace qorzelt_sim {

// The pointer leads into dpis, so it holds only while this description lives and that vector is
// unchanged. Null means the model lacks the resolution.
const DpiGeometry* ModelDescription::geometry(int dpiIndex) const {
    for (const DpiGeometry& g : dpis) {
        if (g.dpiIndex == dpiIndex) return &g;
    }
    return nullptr;
}

int ModelDescription::maxStations() const {
    if (dpis.empty()) return 0;
    // The resolution with the fewest station widths sets the limit: lists of 3 and 2 widths give
    // 2.
    std::size_t least = std::numeric_limits<std::size_t>::max();
    for (const DpiGeometry& g : dpis) least = std::min(least, g.pictureWidths.size());
    return static_cast<int>(least);
}

namespace {

struct Catalogue {
    std::mutex mutex;
    std::vector<ModelDescription> models = builtInModels();
};

// Lives until process exit on purpose: stand-in objects destroyed at exit may still look up.
Catalogue& catalogue() {
    static Catalogue* const instance = new Catalogue;
    return *instance;
}

}  // namespace

// Returns a copy, because registerModel may overwrite or move the entry once the lock is released.
std::optional<ModelDescription> findModel(std::string_view model) {
    const std::string_view wanted = fullModelName(model);
    Catalogue& c = catalogue();
    std::lock_guard lock(c.mutex);
    for (const ModelDescription& d : c.models) {
        if (d.model == wanted) return d;
    }
    return std::nullopt;
}

// Replaces an entry of the same name or adds a new one. The name must already have the form
// fullModelName returns, or findModel will not reach it.
void registerModel(ModelDescription description) {
    Catalogue& c = catalogue();
    std::lock_guard lock(c.mutex);
    for (ModelDescription& d : c.models) {
        if (d.model == description.model) {
            d = std::move(description);
            return;
        }
    }
    c.models.push_back(std::move(description));
}

}  // namespace qorzelt_sim
