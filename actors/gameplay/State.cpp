/*
 * Gives the State class its class record and a property sheet holding only a title row. Saving and
 * loading use the base actor's record alone, so the class writes no field of its own.
 */
#include "actors/gameplay/State.h"

#include "actors/characters/AimTarget.h"

#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/Registries.h"

namespace {

constexpr MessageRow kStateRows[] = {
    SheetRow("State Properties", PROP_TITLE),
};

constexpr MessageTable kStateMessages{kStateRows};

}  // namespace

CQVState::CQVState() { m_ClassType = CLASS_STATE; }

int CQVState::Serialize(CQVActorArchive* archive, uint32_t flags) {
    return Actor_SerializeBaseOnly(this, archive, flags);
}

void CQVState::RegisterProperties() {
    ClassRecord& record = g_ClassRecords[CLASS_STATE];
    record.Define("State", "", {CLASS_BASE, CLASS_STATE});
    kStateMessages.AddSheet(record);
}
