// The Light Sensor: the minimum colour plus every switched-on point and spot
// light that reaches it with a free line of sight, through the real engine
// lights and the actor system's ray test.

#include "tests/actors/scene/LightTestSupport.h"

#include "actors/scene/LightSensor.h"
#include "kernel/actors/ActorScript.h"
#include "kernel/actors/Collision.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/base/Work.h"
#include "kernel/script/Script.h"

#include <array>
#include <vector>

namespace {

using Color = std::array<float, 4>;

constexpr Color kMinimum{0.1f, 0.1f, 0.1f, 0.0f};

class LightSensorTest : public LightActorTest {
protected:
    void SetUp() override {
        LightActorTest::SetUp();
        sensor = Make<CQVLightSensor>(CLASS_LIGHT_SENSOR, "LightSensor");
        Send(sensor, MSG_SET_LIGHTSENSOR_MIN_COLOR, kMinimum);
    }

    // A light at a place, reaching range with no fall-off inside it, so the
    // colour it adds is its diffuse colour.
    CQVLight* Light(const Vector3& at, float range, const Color& diffuse, uint32_t type = 0) {
        CQVLight* light = Make<CQVLight>(CLASS_LIGHT, "Lamp");
        Send(light, MSG_SET_LIGHT_TYPE, type);
        Send(light, MSG_SET_POSITION, at);
        Send(light, MSG_SET_RADIUS, range);
        Send(light, MSG_SET_DIFFUSE_COLOR, D3DCOLORVALUE{diffuse[0], diffuse[1], diffuse[2], diffuse[3]});
        Send(light, MSG_SET_ATTENUATION_STRENGTH, 0.0f);
        light->HandleMessage(MSG_PRECALCULATE, nullptr);
        return light;
    }

    // The level's draw group, made once.
    CQVDrawGroupBase* Room() {
        if (room) return room;
        // Made without the init messages, so it keeps the id its slot gives it.
        room = static_cast<CQVDrawGroupBase*>(
            g_ActorSystem->CreateActor(CLASS_DRAW_GROUP, "Room", nullptr, scenery, ACTOR_ID_ANY, 0, 0));
        room->m_BoxMin = Vector3(-1000.0f, -1000.0f, -1000.0f);
        room->m_BoxMax = Vector3(1000.0f, 1000.0f, 1000.0f);
        return room;
    }

    // A wall of the level's draw group, a static box collider of group 1.
    CQVActor* Wall(const Vector3& at, float half) {
        CQVDrawGroupBase* group = Room();
        CQVActor* wall = Make(CLASS_BASE, "Wall");
        Send(wall, MSG_SET_POSITION, at);
        ColObj box;
        box.type = COLOBJ_BOX;
        box.boxMin = Vector3(-half, -half, -half);
        box.boxMax = Vector3(half, half, half);
        box.owner = wall;
        wall->m_ColObjs.push_back(box);
        wall->m_DrawGroupId = group->m_DrawGroupId;
        g_ActorSystem->AddToDrawGroup(wall, 0);
        g_ActorSystem->UpdateColObjVolumes(wall);
        return wall;
    }

    Color Measure() { return Ask<Color>(sensor, MSG_GET_COLOR); }

    // Balls moving about the room, well away from every ray the sensor
    // casts: each ray still goes through each of them.
    void Movers(int count) {
        for (int i = 0; i < count; ++i) {
            CQVActor* ball = Make(CLASS_BASE, "Ball");
            ball->m_Flags &= ~ACTOR_STATIC;
            ball->m_Flags |= ACTOR_COLLISION_ENABLED;
            Send(ball, MSG_SET_POSITION, Vector3(-500.0f, 400.0f + static_cast<float>(i), -500.0f));
            ColObj sphere;
            sphere.type = COLOBJ_SPHERE;
            sphere.boxMax = Vector3(1.0f, 0.0f, 0.0f);
            sphere.flags = COLOBJ_ACTIVE | COLOBJ_SOLID;
            sphere.owner = ball;
            ball->m_ColObjs.push_back(sphere);
            ball->m_DrawGroupId = room->m_DrawGroupId;
            g_ActorSystem->AddToDrawGroup(ball, 0);
            g_ActorSystem->UpdateColObjVolumes(ball);
        }
    }

    CQVLightSensor* sensor = nullptr;
    CQVDrawGroupBase* room = nullptr;
};

void ExpectColor(const Color& got, const Color& want) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "component " << i;
}

TEST_F(LightSensorTest, WithNoLightOnItGivesTheMinimumColour) {
    ExpectColor(Measure(), kMinimum);
    CQVLight* light = Light(Vector3(100, 0, 0), 500.0f, {1, 1, 1, 1});
    light->HandleMessage(MSG_STOP, nullptr);
    ExpectColor(Measure(), kMinimum);
}

TEST_F(LightSensorTest, AddsTheLightsThatReachItUnclamped) {
    Light(Vector3(100, 0, 0), 200.0f, {0.8f, 0.0f, 0.2f, 1.0f});
    Light(Vector3(0, 0, -150), 200.0f, {0.7f, 0.5f, 0.0f, 1.0f});
    Light(Vector3(0, 300, 0), 200.0f, {1.0f, 1.0f, 1.0f, 1.0f});              // its range ends short
    Light(Vector3(0, 50, 0), 200.0f, {1.0f, 1.0f, 1.0f, 1.0f}, 2);            // directional: never local
    ExpectColor(Measure(), {0.1f + 0.8f + 0.7f, 0.1f + 0.5f, 0.1f + 0.2f, 2.0f});
}

TEST_F(LightSensorTest, TheColourFallsOffWithTheLightsAttenuation) {
    CQVLight* light = Light(Vector3(100, 0, 0), 200.0f, {1, 1, 1, 1});
    // Constant 1 and a linear term of 1 / 100 per unit at range 200: 1 / (1 + 100 / 100).
    Send(light, MSG_SET_ATTENUATION_STRENGTH, 2.0f);
    Send(light, MSG_SET_ATTENUATION_STYLE, 1.0f);
    ExpectColor(Measure(), {0.6f, 0.6f, 0.6f, 0.5f});
}

TEST_F(LightSensorTest, AWallBetweenItAndALightHidesThatLightOnly) {
    Light(Vector3(100, 0, 0), 200.0f, {1.0f, 0.0f, 0.0f, 1.0f});
    Light(Vector3(-100, 0, 0), 200.0f, {0.0f, 0.0f, 1.0f, 1.0f});
    ExpectColor(Measure(), {1.1f, 0.1f, 1.1f, 2.0f});
    Wall(Vector3(50, 0, 0), 10.0f);
    ExpectColor(Measure(), {0.1f, 0.1f, 1.1f, 1.0f});
    // A ray that excludes the wall's group sees through it.
    Send<uint32_t>(sensor, MSG_SET_LIGHTSENSOR_RAY_EXCLUDE, 1);
    EXPECT_EQ(Ask<uint32_t>(sensor, MSG_GET_LIGHTSENSOR_RAY_EXCLUDE), 1u);
    ExpectColor(Measure(), {1.1f, 0.1f, 1.1f, 2.0f});
}

// An ask looks at every light and casts a ray toward each one that reaches
// the sensor, through every mover: among many movers it costs what they
// take, and a script's chain of asks is stopped by that work after as many
// asks as its price allows, not after as many as among none.
TEST_F(LightSensorTest, AnAskCostsTheLightsAndTheMoversItsRaysGoThrough) {
    constexpr int kLights = 8;
    constexpr int kMovers = 500;
    for (int i = 0; i < kLights; ++i) {
        Light(Vector3(100.0f, 10.0f * static_cast<float>(i), 0.0f), 500.0f, {0.1f, 0.1f, 0.1f, 0.1f});
    }
    Room();
    const auto askWork = [this] {
        const uint64_t before = g_WorkDone;
        ExpectColor(Measure(), {0.9f, 0.9f, 0.9f, 0.8f});
        return g_WorkDone - before;
    };
    const uint64_t alone = askWork();
    Movers(kMovers);
    const uint64_t visited = g_RayObjectsVisited;
    const uint64_t crowded = askWork();
    // Each ray reads each mover and its ball.
    EXPECT_GE(g_RayObjectsVisited - visited, uint64_t{2} * kLights * kMovers);
    const uint64_t price = uint64_t{2} * kLights * kMovers / WORK_RAY_OBJECTS_PER_UNIT;
    EXPECT_GE(crowded, alone + price);

    static std::vector<ScriptStop> stops;
    stops.clear();
    g_ScriptReportStopped = [](const ScriptStop& stop) { stops.push_back(stop); };
    Script_Init();
    g_ScriptLimits.passWork = uint64_t{1} << 20;
    CQVActor* asker = Make(CLASS_BASE, "Asker");
    CQVScript script;
    script.name = "Again";
    script.source = "/Scenery/LightSensor.get_color((0, 0, 0, 0));this.Again();";
    script.owner = asker;
    asker->m_Scripts.push_back(script);
    Script_BeginFrame();
    asker->HandleMessage(MSG_SCRIPT_EXECUTE, Args_Of("Again"));
    g_ScriptReportStopped = nullptr;
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].kind, SCRIPT_STOP_PASS);
    // Two statements an ask.
    EXPECT_LE(stops[0].statements, 2 * g_ScriptLimits.passWork / price + 2);
    EXPECT_GE(stops[0].statements, g_ScriptLimits.passWork / (crowded + WORK_SCRIPT_RUN + 4 * WORK_SCRIPT_STATEMENT));
}

TEST_F(LightSensorTest, ALoadedSensorLooksWithTheDefaultRay) {
    Send<uint32_t>(sensor, MSG_SET_LIGHTSENSOR_RAY_GROUP, 4);
    Send<uint32_t>(sensor, MSG_SET_LIGHTSENSOR_RAY_RECEIVE, 8);
    Send<uint32_t>(sensor, MSG_SET_LIGHTSENSOR_RAY_EXCLUDE, 16);
    const std::string bytes = LightTest_WritePayload(sensor, 70);
    auto* loaded = Make<CQVLightSensor>(CLASS_LIGHT_SENSOR, "Loaded");
    ASSERT_EQ(LightTest_ReadPayload(loaded, bytes, 70), 1);
    EXPECT_EQ(loaded->m_RayGroup, 4u);  // as stored, until "Init Load"
    EXPECT_EQ(loaded->m_RayExclude, 16u);
    loaded->HandleMessage(MSG_INIT_LOAD, nullptr);
    EXPECT_EQ(Ask<uint32_t>(loaded, MSG_GET_LIGHTSENSOR_RAY_GROUP), 1u);
    EXPECT_EQ(Ask<uint32_t>(loaded, MSG_GET_LIGHTSENSOR_RAY_RECEIVE), 1u);
    EXPECT_EQ(Ask<uint32_t>(loaded, MSG_GET_LIGHTSENSOR_RAY_EXCLUDE), 0x04041000u);
}

}  // namespace
