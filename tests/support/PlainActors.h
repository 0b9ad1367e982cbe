#pragma once
// Actor files grown by plain actors (base actors named "Plain" below a
// system actor), written record by record without making them: a level or
// a globals file brought to within a few actors of the world's room in a
// moment, whatever actor system runs (or none).

#include "kernel/actors/Actor.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/base/Archive.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Appends count plain records below the system actor parentId to the actor
// file at path, their ids following the file's id range, which grows to
// take them; false when the file cannot be read or written.
inline bool PlainActors_Append(const std::filesystem::path& path, uint32_t count,
                               uint32_t parentId = ACTOR_ID_SCENERY) {
    std::vector<char> file;
    {
        std::ifstream in(path, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    uint32_t header[4] = {};
    if (file.size() < sizeof header) return false;
    std::memcpy(header, file.data(), sizeof header);
    const uint32_t firstNew = header[2] + header[3];

    // One record as the engine writes it, in the file's version.
    const std::filesystem::path recordPath = path.string() + ".plain";
    std::vector<char> record;
    {
        CQVActor plain;
        plain.m_Id = firstNew;
        plain.m_ParentId = parentId;
        plain.m_Name = "Plain";
        CQVActorArchive archive;
        if (!archive.Open(recordPath.c_str(), "wb")) return false;
        archive.version = header[0];
        const bool written = plain.Serialize(&archive, 0) == 1 && archive.Flush();
        archive.Close();
        std::ifstream in(recordPath, std::ios::binary);
        record.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::filesystem::remove(recordPath);
        if (!written || record.size() < 8) return false;
    }

    // Each copy carries its own id (the record's second word).
    file.reserve(file.size() + record.size() * count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = firstNew + i;
        std::memcpy(record.data() + 4, &id, sizeof id);
        file.insert(file.end(), record.begin(), record.end());
    }
    header[1] += count;
    header[3] += count;
    std::memcpy(file.data(), header, sizeof header);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}
