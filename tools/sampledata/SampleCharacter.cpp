#include "tools/sampledata/SampleCharacter.h"

#include "actors/characters/Character.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/TimedMessage.h"
#include "tools/sampledata/SampleFigure.h"
#include "tools/sampledata/SampleRooms.h"

#include <cstdint>

namespace {

constexpr float kPi = 3.1415927f;
constexpr uint32_t kEveryFrame = TIMED_SAVED_FLAG | (uint32_t(TIMED_MODE_EVERY_FRAME) << 8);
constexpr uint32_t kEachRound = TIMED_SAVED_FLAG | (3u << 8);
// The walk starts a moment after the level does, once the body stands.
constexpr float kStart = 0.5f;

template <typename T>
void Every(CQVActor* actor, uint32_t message, T value, float at) {
    actor->ScheduleMessage(message, Args_Of(&value), kEachRound, at, 0.0f, kSampleCharacterRound);
}

}  // namespace

void SampleCharacter_AddActors(SampleLevel& level) {
    SampleRooms_AddFloors(level);
    if (level.root == nullptr || level.root->m_Parent == nullptr) return;
    // Under the scenery: a simulated body leaves any other parent for it.
    CQVCharacter* walker = SampleFigure_MakeBody(level, "Walker", level.root->m_Parent);
    if (walker == nullptr) return;
    Sample_Send<uint32_t>(walker, MSG_SET_MASTER, 1);
    Sample_Send(walker, MSG_SET_POSITION, Vector3(kSampleCharacterX, kSampleBodyRadius, kSampleCharacterZ));
    Sample_Send(walker, MSG_SET_HEALTH, 99.0f);
    // No push in the air: a leap keeps the walk's speed.
    Sample_Send(walker, MSG_SET_CPMOVEONJUMP, 0.0f);
    walker->HandleMessage(MSG_PRECALCULATE, nullptr);

    walker->ScheduleMessage(MSG_CC_FORWARD, nullptr, kEveryFrame, kStart, 0.0f, 0.0f);
    const float leg = kSampleCharacterRound / 4.0f;
    // A body faces its -z, so these headings walk the square along +z, +x,
    // -z and -x, each a quarter turn on from the one before.
    const float headings[4] = {kPi, -kPi / 2.0f, 0.0f, kPi / 2.0f};
    for (int corner = 0; corner < 4; ++corner)
        Every(walker, MSG_SET_ROT_Y_3D0, headings[corner], kStart + corner * leg);
    Every(walker, MSG_CC_JUMP, 0u, kSampleCharacterJump);
    Every(walker, MSG_CC_JUMP_STOP, 0u, kSampleCharacterJump + 0.2f);
}
