// The models the simulation knows from the start. Each entry is the simulation's own account of
// the camera's row layout, independent of the library's tables.
#include "qorzelt_sim/model.h"

namespace qorzelt_sim {

namespace {

// Three-station mono device: stations 1 and 2 carry full sensor rows, station 3 the shorter end.
ModelDescription zelt1590Mono() {
    ModelDescription m;
    m.model = std::string(kDefaultModel);
    m.defaultDpiIndex = kDpi300;
    m.dpis = {
        {kDpi300, 300, 7448, {7380, 7380, 3485}, 7384, 7396},
        {kDpi600, 600, 14792, {14724, 14724, 6953}, 14728, 14740},
    };
    return m;
}

}  // namespace

std::vector<ModelDescription> builtInModels() {
    return {zelt1590Mono()};
}

}  // namespace qorzelt_sim
