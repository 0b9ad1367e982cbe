/*
 * Registers a class with no behaviour of its own: the constructor only sets its class type,
 * Serialize writes the base actor record alone, and the property sheet holds a single title row.
 */
#include "actors/characters/Player2.h"

#include "actors/characters/AimTarget.h"

#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/Registries.h"

namespace {

constexpr MessageRow kPlayer2Rows[] = {
    SheetRow("Player 2 Properties", PROP_TITLE),
};

constexpr MessageTable kPlayer2Messages{kPlayer2Rows};

}  // namespace

CQVPlayer2::CQVPlayer2() { m_ClassType = CLASS_PLAYER_2; }

int CQVPlayer2::Serialize(CQVActorArchive* archive, uint32_t flags) {
    return Actor_SerializeBaseOnly(this, archive, flags);
}

void CQVPlayer2::RegisterProperties() {
    ClassRecord& record = g_ClassRecords[CLASS_PLAYER_2];
    // The ancestry list runs from the base class to this class.
    record.Define("Player 2", "Do Not Use This!!!", {CLASS_BASE, CLASS_PLAYER_2});
    kPlayer2Messages.AddSheet(record);
}
