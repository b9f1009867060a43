/*
 * Turns the simulation's enum values into fixed lower-case texts. The views point at string
 * literals, so they stay valid for the whole run.
 */
#include "qorzelt_sim/types.h"

namespace qorzelt_sim {

std::string_view toString(Link link) {
    return link == Link::GigE ? "gige" : "cameralink";
}

std::string_view toString(Pattern pattern) {
    return pattern == Pattern::Ramp ? "ramp" : "flat";
}

std::string_view toString(Delivery delivery) {
    return delivery == Delivery::Fast ? "fast" : "line-period";
}

std::string_view toString(Resource resource) {
    switch (resource) {
    case Resource::Camera: return "camera";
    case Resource::Board: return "board";
    case Resource::SerialPort: return "serial port";
    }
    // Reached only by a value outside the listed cases, which thus still gets a text.
    return "resource";
}

std::string_view toString(Operation operation) {
    switch (operation) {
    case Operation::Read: return "read";
    case Operation::Write: return "write";
    case Operation::Command: return "command";
    case Operation::BoardCall: return "board call";
    }
    return "operation";
}

}  // namespace qorzelt_sim
