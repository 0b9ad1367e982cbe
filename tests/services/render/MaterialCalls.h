#pragma once
// Device calls as the material applier records them, and the builders the
// material tests write their expected sequences with.

#include "services/render/MaterialDevice.h"

#include <string>
#include <vector>

using MaterialCalls = std::vector<MaterialDeviceCall>;

inline MaterialDeviceCall MaterialCall(MaterialDeviceCall::Kind kind, uint32_t stage, uint32_t type, uint32_t value) {
    MaterialDeviceCall c{};
    c.kind = kind;
    c.stage = stage;
    c.type = type;
    c.value = value;
    return c;
}
inline MaterialDeviceCall RS(D3DRENDERSTATETYPE state, uint32_t value) {
    return MaterialCall(MaterialDeviceCall::RENDER_STATE, 0, state, value);
}
inline MaterialDeviceCall TSS(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    return MaterialCall(MaterialDeviceCall::STAGE_STATE, stage, type, value);
}

// One line of kind, stage, type and value per call, for failure messages.
inline std::string Describe(const MaterialCalls& calls) {
    std::string text;
    for (const MaterialDeviceCall& c : calls) {
        // Appended piece by piece: GCC's -O2 string-copy checks misread a chain of temporaries here.
        text.append("{").append(std::to_string(c.kind)).append(" ").append(std::to_string(c.stage));
        text.append(" ").append(std::to_string(c.type)).append(" ").append(std::to_string(c.value)).append("} ");
    }
    return text;
}
