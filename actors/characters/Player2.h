#pragma once
// A placeholder kept in the class registry.

#include "kernel/actors/Actor.h"

class CQVPlayer2 : public CQVActor {
public:
    CQVPlayer2();
    int Serialize(CQVActorArchive* archive, uint32_t flags) override;
    static void RegisterProperties();
};
