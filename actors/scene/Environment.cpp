/*
 * Keeps the level's environment values (ambient colour, gravity, air resistance, wind and fog) on
 * an actor, and exposes them through a message table whose setters push the rendering values to
 * the renderer as soon as they change. The actor with ACTOR_ID_ENVIRONMENT is the system one: it
 * sends its values to the renderer at "Precalculate", and the free functions at the end read
 * gravity, air resistance and wind from it, falling back to fixed values when it is absent. Any
 * other Environment is a preset. Activating a preset sends its values to the system Environment as
 * set messages, and deactivating it forwards the deactivate to that actor.
 */
#include "actors/scene/Environment.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/base/Archive.h"
#include "services/render/Render.h"

#include <cstring>

namespace {

// The colours keep their value when a block does not hold a whole one.
constexpr MessageRow kEnvironmentRows[] = {
    SheetRow("Environment Properties", PROP_TITLE),
    FieldRow<&CQVEnvironment::m_Ambient>(MSG_SET_AMBIENT_COLOR, MSG_GET_AMBIENT_COLOR, "Ambient:", PROP_COLOR)
        .WholeValue()
        .Then<&CQVEnvironment::SendAmbient>(),
    FieldRow<&CQVEnvironment::m_Gravity>(MSG_SET_GRAVITY, MSG_GET_GRAVITY, "Gravity:", PROP_REAL),
    FieldRow<&CQVEnvironment::m_AirResistance>(MSG_SET_AIR_RESISTANCE, MSG_GET_AIR_RESISTANCE, "Air Res:", PROP_REAL),
    FieldRow<&CQVEnvironment::m_Wind>(MSG_SET_WIND, MSG_GET_WIND, "Wind:", PROP_VECTOR),
    SheetRow("Fog Properties", PROP_SEPARATOR),
    BoolRow<&CQVEnvironment::m_FogEnable>(MSG_SET_FOG_ENABLE, MSG_GET_FOG_ENABLE, "Enable:", PROP_CHECK)
        .Then<&CQVEnvironment::SendFogEnable>(),
    FieldRow<&CQVEnvironment::m_FogNear>(MSG_SET_FOG_NEAR, MSG_GET_FOG_NEAR, "Near:", PROP_REAL)
        .Then<&CQVEnvironment::SendFogNear>(),
    FieldRow<&CQVEnvironment::m_FogFar>(MSG_SET_FOG_FAR, MSG_GET_FOG_FAR, "Far:", PROP_REAL)
        .Then<&CQVEnvironment::SendFogFar>(),
    FieldRow<&CQVEnvironment::m_FogColor>(MSG_SET_FOG_COLOR, MSG_GET_FOG_COLOR, "Color:", PROP_COLOR)
        .WholeValue()
        .Then<&CQVEnvironment::SendFogColor>(),
    SheetRow("Activate Environment|Activate|", PROP_BUTTON, MSG_ACTIVATE_ENVIRONMENT_PARAMS),
    SheetRow("Dectivate Environment|Dectivate|", PROP_BUTTON, MSG_DEACTIVATE_ENVIRONMENT),
};

// HandleMessage offers every message to this table first, and RegisterProperties adds the table's
// sheet to the class record.
constexpr MessageTable kEnvironmentMessages{kEnvironmentRows};

// Yields null both when no actor has the id and when the actor holding it is of another class, so
// callers never cast a foreign actor.
CQVEnvironment* SystemEnvironment() {
    CQVActor* actor = CQVActorSystem::GetActorById(ACTOR_ID_ENVIRONMENT);
    return actor && actor->m_ClassType == CLASS_ENVIRONMENT ? static_cast<CQVEnvironment*>(actor) : nullptr;
}

}  // namespace

CQVEnvironment::CQVEnvironment() { m_ClassType = CLASS_ENVIRONMENT; }

// The fog and clear colour setters take one packed word, so the four float channels are packed
// through Color_ToArgb.
uint32_t CQVEnvironment::PackColor(const float color[4]) {
    return Color_ToArgb(color[0], color[1], color[2], color[3]);
}

bool CQVEnvironment::IsSystemEnvironment() const { return m_Id == ACTOR_ID_ENVIRONMENT; }

void CQVEnvironment::SendAmbient() {
    CQVRender::Get().SetAmbientColor(m_Ambient[0], m_Ambient[1], m_Ambient[2], m_Ambient[3]);
}

void CQVEnvironment::SendFogEnable() { CQVRender::Get().SetFogEnable(m_FogEnable); }

void CQVEnvironment::SendFogNear() { CQVRender::Get().SetFogNear(m_FogNear); }

void CQVEnvironment::SendFogFar() { CQVRender::Get().SetFogFar(m_FogFar); }

// Each fog colour set from the sheet also sets the clear colour, so the two stay equal.
void CQVEnvironment::SendFogColor() {
    CQVRender& render = CQVRender::Get();
    render.SetFogColor(PackColor(m_FogColor));
    render.SetClearColor(PackColor(m_FogColor));
}

// Gravity, air resistance and wind are not sent: other code reads them through the getters below.
// The flag only moves the clear colour call after the fog range. Activate passes false and "Lerp
// Environment Params" passes true.
void CQVEnvironment::PushToEngine(bool clearColorLast) {
    CQVRender& render = CQVRender::Get();
    const uint32_t fog = PackColor(m_FogColor);
    render.SetAmbientColor(m_Ambient[0], m_Ambient[1], m_Ambient[2], m_Ambient[3]);
    render.SetFogEnable(m_FogEnable);
    render.SetFogColor(fog);
    if (!clearColorLast) render.SetClearColor(fog);
    render.SetFogNear(m_FogNear);
    render.SetFogFar(m_FogFar);
    if (clearColorLast) render.SetClearColor(fog);
}

// A preset reaches the renderer only through the system Environment's table, whose Then hooks send
// each value. With no system Environment, activating a preset does nothing.
void CQVEnvironment::Activate() {
    if (IsSystemEnvironment()) {
        PushToEngine(false);
        return;
    }
    CQVEnvironment* system = SystemEnvironment();
    if (system == nullptr) return;
    // Copies: the system Environment's handler may run scripts that send to
    // this preset before the next value is read.
    float gravity = m_Gravity, airResistance = m_AirResistance, fogNear = m_FogNear, fogFar = m_FogFar;
    Vector3 wind = m_Wind;
    uint32_t fogEnable = m_FogEnable;
    float ambient[4], fogColor[4];
    std::memcpy(ambient, m_Ambient, sizeof ambient);
    std::memcpy(fogColor, m_FogColor, sizeof fogColor);
    // Gravity, air resistance and wind only change the system actor's fields. The ambient and fog
    // sets each go out to the renderer through their row's hook as they arrive.
    system->HandleMessage(MSG_SET_GRAVITY, Args_Of(&gravity));
    system->HandleMessage(MSG_SET_AIR_RESISTANCE, Args_Of(&airResistance));
    system->HandleMessage(MSG_SET_WIND, Args_Of(&wind));
    system->HandleMessage(MSG_SET_AMBIENT_COLOR, Args_Of(ambient));
    system->HandleMessage(MSG_SET_FOG_ENABLE, Args_Of(&fogEnable));
    system->HandleMessage(MSG_SET_FOG_COLOR, Args_Of(fogColor));
    system->HandleMessage(MSG_SET_FOG_NEAR, Args_Of(&fogNear));
    system->HandleMessage(MSG_SET_FOG_FAR, Args_Of(&fogFar));
}

// The system Environment zeroes ambient, fog and clear colour in the renderer and leaves fog near
// and far as they were. A preset cannot do this itself, so it forwards the message.
void CQVEnvironment::Deactivate() {
    CQVRender& render = CQVRender::Get();
    if (!IsSystemEnvironment()) {
        if (CQVEnvironment* system = SystemEnvironment()) system->HandleMessage(MSG_DEACTIVATE_ENVIRONMENT, nullptr);
        return;
    }
    // The stored values stay, so "Lerp Environment Params" can bring them back.
    render.SetAmbientColor(0.0f, 0.0f, 0.0f, 0.0f);
    render.SetFogEnable(0);
    render.SetFogColor(0);
    render.SetClearColor(0);
}

// When a table row ends the message, its result is returned at once. Otherwise the cases below run
// and the base handler always follows.
int CQVEnvironment::HandleMessage(uint32_t id, MessageArgs args) {
    if (const RowResult row = kEnvironmentMessages.Apply(*this, id, args); row.Ends()) return row.result;
    switch (id) {
    // A preset never pushes at "Precalculate": it waits for an explicit activate.
    case MSG_PRECALCULATE:
        if (IsSystemEnvironment()) Activate();
        break;
    case MSG_ACTIVATE_ENVIRONMENT_PARAMS:
        Activate();
        break;
    case MSG_DEACTIVATE_ENVIRONMENT:
        Deactivate();
        break;
    case MSG_LERP_ENVIRONMENT_PARAMS:
        PushToEngine(true);
        break;
    default:
        break;
    }
    return CQVActor::HandleMessage(id, args);
}

// Version 1 adds ambient, gravity, wind, air resistance and four reserved words, which are written
// as zeros and dropped on reading. Version 10 adds the fog values. A short count returns 0 at
// once, so fields read before the failure keep their new values.
int CQVEnvironment::Serialize(CQVActorArchive* archive, uint32_t flags) {
    if (!CQVActor::Serialize(archive, flags)) return 0;
    if (archive->version >= 1) {
        uint32_t reserved[4] = {0, 0, 0, 0};
        if (archive->SerializeDwords(m_Ambient, 4) != 4) return 0;
        if (archive->SerializeDword(&m_Gravity) != 1) return 0;
        if (archive->SerializeDwords(&m_Wind, 3) != 3) return 0;
        if (archive->SerializeDword(&m_AirResistance) != 1) return 0;
        if (archive->SerializeDwords(reserved, 4) != 4) return 0;
    }
    if (archive->version >= 10) {
        if (archive->SerializeDword(&m_FogEnable) != 1) return 0;
        if (archive->SerializeDwords(m_FogColor, 4) != 4) return 0;
        if (archive->SerializeDword(&m_FogNear) != 1) return 0;
        if (archive->SerializeDword(&m_FogFar) != 1) return 0;
    }
    return 1;
}

void CQVEnvironment::RegisterProperties() {
    ClassRecord& record = g_ClassRecords[CLASS_ENVIRONMENT];
    record.Define("Environment", "Environment", {CLASS_BASE, CLASS_ENVIRONMENT});
    kEnvironmentMessages.AddSheet(record);
}

// Falls back to 9.81 when there is no system Environment.
float Environment_GetGravity() {
    const CQVEnvironment* system = SystemEnvironment();
    return system ? system->m_Gravity : 9.81f;
}

// Falls back to 1 when there is no system Environment.
float Environment_GetAirResistance() {
    const CQVEnvironment* system = SystemEnvironment();
    return system ? system->m_AirResistance : 1.0f;
}

// Falls back to no wind when there is no system Environment.
Vector3 Environment_GetWind() {
    const CQVEnvironment* system = SystemEnvironment();
    return system ? system->m_Wind : Vector3(0.0f, 0.0f, 0.0f);
}
