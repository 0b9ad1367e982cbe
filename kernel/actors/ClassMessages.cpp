#include "kernel/actors/ClassMessages.h"

#include "kernel/actors/Actor.h"
#include "kernel/actors/ActorLink.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/Registries.h"

namespace {

using class_messages_detail::SizeOf;

// Values of a fixed size move with fixed-size copies: every message to an
// actor passes the base table, and most of them are a word.
template <size_t N>
void CopyIn(void* field, MessageArgs args) {
    if (args.Holds(0, N)) {
        std::memcpy(field, args.Data(), N);
    } else {
        std::memset(field, 0, N);
    }
}

template <size_t N>
void CopyOut(const void* field, MessageArgs args) {
    if (args.Holds(0, N)) std::memcpy(args.Data(), field, N);
}

__attribute__((noinline)) void StoreText(void* field, MessageArgs args) {
    *static_cast<std::string*>(field) = Args_TextOr(args);
}

__attribute__((noinline)) void AnswerText(const void* field, MessageArgs args) {
    Args_AnswerText(args, 0, *static_cast<const std::string*>(field));
}

// An actor reference: the actor, then its name or path.
constexpr size_t kReferenceName = sizeof(CQVActor*);

__attribute__((noinline)) void StoreLink(ActorLink& link, uint32_t id, MessageArgs args) {
    CQVActor* pointer = Args_Pointer<CQVActor>(id, args);
    const char* name = Args_Text(args, kReferenceName);
    if (pointer) {
        link.targetName.clear();
        link.SetTarget(pointer);
    } else if (name && name[0]) {
        link.targetName = name;
        link.Unlink();
        link.Resolve();
    } else {
        link.targetName.clear();
        link.Unlink();
    }
}

__attribute__((noinline)) void AnswerLink(const ActorLink& link, MessageArgs args) {
    Args_Set(args, 0, link.target);
    Args_AnswerText(args, kReferenceName, link.target ? link.target->m_Name : link.targetName);
}

__attribute__((noinline)) void AnswerPath(const std::string& path, MessageArgs args) {
    Args_Set<uintptr_t>(args, 0, 0);
    Args_AnswerText(args, kReferenceName, path);
}

// The centre and the radius are two arguments: each is answered where it fits.
void AnswerSphere(const void* sphere, MessageArgs args) {
    if (args.Holds(0, sizeof(Vector3))) std::memcpy(args.Data(), sphere, sizeof(Vector3));
    if (args.Holds(sizeof(Vector3), sizeof(float)))
        std::memcpy(args.Data() + sizeof(Vector3), static_cast<const uint8_t*>(sphere) + sizeof(Vector3),
                    sizeof(float));
}

// The kinds that are more than bytes: kept out of the plain path below,
// which every message to an actor takes.
__attribute__((noinline)) void StoreOther(const MessageRow& row, void* field, MessageArgs args) {
    switch (row.field) {
    case FieldKind::Actor: static_cast<ActorLink*>(field)->SetTarget(Args_HandedActor(row.setId, args)); break;
    case FieldKind::Link: StoreLink(*static_cast<ActorLink*>(field), row.setId, args); break;
    case FieldKind::Path: *static_cast<std::string*>(field) = Args_TextOr(args, kReferenceName); break;
    default: break; // an item pointer goes to a member (MessageTable); a picker is no field
    }
}

__attribute__((noinline)) void AnswerOther(const MessageRow& row, const void* field, MessageArgs args) {
    switch (row.field) {
    case FieldKind::Sphere: AnswerSphere(field, args); break;
    case FieldKind::Actor: Args_Set(args, 0, static_cast<const ActorLink*>(field)->target); break;
    case FieldKind::Link: AnswerLink(*static_cast<const ActorLink*>(field), args); break;
    case FieldKind::Path: AnswerPath(*static_cast<const std::string*>(field), args); break;
    default: break;
    }
}

// A set's value straight into its field; beyond the end of a short block
// the whole value reads as zero.
inline void StoreFromBlock(const MessageRow& row, void* field, MessageArgs args) {
    switch (row.field) {
    case FieldKind::Text: StoreText(field, args); break;
    case FieldKind::Bool: {
        const uint32_t on = Args_Get<uint32_t>(args) ? 1 : 0;
        std::memcpy(field, &on, sizeof on);
        break;
    }
    case FieldKind::Flag: {
        uint32_t word;
        std::memcpy(&word, field, sizeof word);
        word = Args_Get<uint32_t>(args) ? (word | row.mask) : (word & ~row.mask);
        std::memcpy(field, &word, sizeof word);
        break;
    }
    case FieldKind::Real:
    case FieldKind::Word: CopyIn<4>(field, args); break;
    case FieldKind::Vector3: CopyIn<sizeof(Vector3)>(field, args); break;
    case FieldKind::Quaternion: CopyIn<sizeof(Quaternion)>(field, args); break;
    case FieldKind::Color: CopyIn<sizeof(ColorValue)>(field, args); break;
    case FieldKind::Matrix: CopyIn<sizeof(Matrix)>(field, args); break;
    case FieldKind::Sphere: CopyIn<16>(field, args); break;
    case FieldKind::None: break;
    default: StoreOther(row, field, args); break;
    }
}

// A get's answer straight from its field.
inline void AnswerFromField(const MessageRow& row, const void* field, MessageArgs args) {
    switch (row.field) {
    case FieldKind::Text: AnswerText(field, args); break;
    case FieldKind::Flag: {
        uint32_t word;
        std::memcpy(&word, field, sizeof word);
        Args_Answer<uint32_t>(args, (word & row.mask) ? 1 : 0);
        break;
    }
    case FieldKind::Real:
    case FieldKind::Word:
    case FieldKind::Bool: CopyOut<4>(field, args); break;
    case FieldKind::Vector3: CopyOut<sizeof(Vector3)>(field, args); break;
    case FieldKind::Quaternion: CopyOut<sizeof(Quaternion)>(field, args); break;
    case FieldKind::Color: CopyOut<sizeof(ColorValue)>(field, args); break;
    case FieldKind::Matrix: CopyOut<sizeof(Matrix)>(field, args); break;
    case FieldKind::Pointer: CopyOut<sizeof(void*)>(field, args); break;
    case FieldKind::None: break;
    default: AnswerOther(row, field, args); break;
    }
}

// The value a member row hands over or is given, in the form the kind keeps
// it (ClassMessages.h: FromStored, ToStored).
struct MemberValue {
    uint8_t bytes[sizeof(Matrix)] = {};
    std::string text;

    explicit MemberValue(FieldKind kind) : kind(kind) {}
    void* Get() { return kind == FieldKind::Text ? static_cast<void*>(&text) : bytes; }

    void Read(uint32_t id, MessageArgs args) {
        if (kind == FieldKind::Text) {
            text = Args_TextOr(args);
        } else if (kind == FieldKind::Actor) {
            CQVActor* actor = Args_HandedActor(id, args);
            std::memcpy(bytes, &actor, sizeof actor);
        } else if (kind == FieldKind::Pointer) {
            void* pointer = Args_Pointer<void>(id, args);
            std::memcpy(bytes, &pointer, sizeof pointer);
        } else if (kind == FieldKind::Bool || kind == FieldKind::Flag) {
            const uint32_t on = Args_Get<uint32_t>(args) ? 1 : 0;
            std::memcpy(bytes, &on, sizeof on);
        } else if (args.Holds(0, SizeOf(kind))) {
            std::memcpy(bytes, args.Data(), SizeOf(kind));
        }
    }
    void Answer(MessageArgs args) const {
        if (kind == FieldKind::Text) {
            Args_AnswerText(args, 0, text);
        } else if (kind == FieldKind::Sphere) {
            AnswerSphere(bytes, args);
        } else if (args.Holds(0, SizeOf(kind))) {
            std::memcpy(args.Data(), bytes, SizeOf(kind));
        }
    }

    FieldKind kind;
};

bool HoldsWholeValue(FieldKind kind, MessageArgs args) {
    if (kind == FieldKind::Text) return Args_Text(args) != nullptr;
    return args.Holds(0, SizeOf(kind));
}

// A keyed row's key, and the value after it.
uint32_t KeyOf(const MessageRow& row, MessageArgs args) { return row.keyed ? Args_Get<uint32_t>(args) : 0; }
MessageArgs ValueOf(const MessageRow& row, MessageArgs args) { return row.keyed ? args.At(sizeof(uint32_t)) : args; }

int Set(const MessageRow& row, CQVActor& actor, MessageArgs args) {
    if (row.storesWhen && !row.storesWhen(actor)) return row.refused;
    // The block is found first: a member that makes it on demand does so
    // whatever the block of the message holds.
    void* field = nullptr;
    if (row.store == nullptr) {
        field = row.fieldOf ? row.fieldOf(actor) : nullptr;
        if (field == nullptr) return ROW_PASS_ON;
    }
    const MessageArgs value = ValueOf(row, args);
    if (row.wholeValue && !HoldsWholeValue(row.field, value)) return row.result;
    if (row.store) {
        MemberValue member(row.field);
        member.Read(row.setId, value);
        const int result = row.store(actor, KeyOf(row, args), member.Get());
        if (result != ROW_PASS_ON) return result;
    } else {
        StoreFromBlock(row, field, value);
    }
    if (row.then) {
        const int result = row.then(actor);
        if (result != ROW_PASS_ON) return result;
    }
    return row.result;
}

int Get(const MessageRow& row, CQVActor& actor, MessageArgs args) {
    if (row.answer) {
        MemberValue member(row.field);
        row.answer(actor, KeyOf(row, args), member.Get());
        member.Answer(ValueOf(row, args));
    } else {
        const void* field = row.fieldOf ? row.fieldOf(actor) : nullptr;
        if (field == nullptr) return ROW_PASS_ON;
        AnswerFromField(row, field, args);
    }
    if (row.appliesWhen && !row.appliesWhen(actor)) return row.notApplicable;
    return row.result;
}

// A picker's set selects the last entry of the name; its get fills the
// caller's list, or hands out the list the class keeps for the purpose.
int Pick(const MessageRow& row, CQVActor& actor, uint32_t id, MessageArgs args) {
    class_messages_detail::NameList scratch;
    if (id == row.setId) {
        const char* name = Args_Text(args);
        if (name == nullptr) return row.result;
        const class_messages_detail::NameList& names = *row.names(actor, scratch);
        for (size_t i = names.size(); i-- > 0;) {
            if (names[i] != name) continue;
            const int32_t selected = static_cast<int32_t>(i);
            std::memcpy(row.fieldOf(actor), &selected, sizeof selected);
            break;
        }
        return row.result;
    }
    const class_messages_detail::NameList* names = row.names(actor, scratch);
    if (auto* list = Args_Pointer<class_messages_detail::NameList>(id, args)) {
        *list = *names;
    } else if (row.sharesList) {
        Args_Set(args, 0, names);
    }
    return row.result;
}

// Kept apart from the plain path, which then needs no frame for a member's value.
__attribute__((noinline)) int ApplyHooked(const MessageRow& row, CQVActor& actor, uint32_t id, MessageArgs args) {
    if (row.field == FieldKind::None) return ROW_PASS_ON;
    if (row.onlyWhen && !row.onlyWhen(actor)) return row.otherwise;
    if (row.field == FieldKind::Picker) return Pick(row, actor, id, args);
    return id == row.setId ? Set(row, actor, args) : Get(row, actor, args);
}

// The argument type each kind of value carries.
uint32_t TypeOf(FieldKind kind) {
    switch (kind) {
    case FieldKind::Real: return VT_REAL;
    case FieldKind::Word: return VT_UINT32;
    case FieldKind::Bool:
    case FieldKind::Flag: return VT_BOOL;
    case FieldKind::Vector3: return VT_VECTOR3;
    case FieldKind::Quaternion: return VT_QUATERNION;
    case FieldKind::Color: return VT_COLOR;
    case FieldKind::Matrix: return VT_MATRIX;
    case FieldKind::Text: return VT_STRING;
    case FieldKind::Actor: return VT_ACTORPOINTER;
    case FieldKind::Pointer: return VT_POINTER;
    case FieldKind::Link:
    case FieldKind::Path: return VT_ACTORPOINTEREXT;
    case FieldKind::Sphere:
    case FieldKind::Picker:
    case FieldKind::None: break;
    }
    return 0;
}

bool IsWord(uint32_t type) { return type == VT_UINT32 || type == VT_INT32; }

// The argument types of the row's message: its value (after a key word for
// a keyed row); a sphere's centre and radius; a picker's name to select
// and list to fill.
bool Agrees(const MessageRow& row, uint32_t id, std::vector<uint32_t> types) {
    if (row.keyed) {
        if (types.empty() || !IsWord(types[0])) return false;
        types.erase(types.begin());
    }
    switch (row.field) {
    case FieldKind::Sphere: return types == std::vector<uint32_t>{VT_VECTOR3, VT_REAL};
    case FieldKind::Picker: return types == std::vector<uint32_t>{id == row.setId ? VT_STRING : VT_POINTER};
    case FieldKind::Word: return types.size() == 1 && IsWord(types[0]);
    default: return types.size() == 1 && types[0] == TypeOf(row.field) && types[0] != 0;
    }
}

// The values a copy takes from its field: not a flag's word (it may hold
// bits no row names), a link, a pointer, nor a picker's selection.
bool IsCopied(FieldKind kind) {
    switch (kind) {
    case FieldKind::None:
    case FieldKind::Flag:
    case FieldKind::Actor:
    case FieldKind::Pointer:
    case FieldKind::Link:
    case FieldKind::Picker: return false;
    default: return true;
    }
}

}  // namespace

int MessageRow_Apply(const MessageRow& row, CQVActor& actor, uint32_t id, MessageArgs args) {
    if (!row.hooked) {
        // A plain pair: the most common row by far, and every message passes the base table.
        void* field = row.fieldOf ? row.fieldOf(actor) : nullptr;
        if (field == nullptr) return ROW_PASS_ON;
        if (id == row.setId) {
            StoreFromBlock(row, field, args);
        } else {
            AnswerFromField(row, field, args);
        }
        return ROW_PASS_ON;
    }
    return ApplyHooked(row, actor, id, args);
}

void MessageRows_AddSheet(const MessageRow* rows, size_t count, ClassRecord& record) {
    record.messageRows = rows;
    record.messageRowCount = count;
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].label) record.AddProperty(rows[i].label, rows[i].kind, rows[i].setId, rows[i].getId);
    }
}

void MessageRows_Copy(const MessageRow* rows, size_t count, CQVActor& to, const CQVActor& from) {
    if (&to == &from) return;
    for (size_t i = 0; i < count; ++i) {
        const MessageRow& row = rows[i];
        if (row.fieldOf == nullptr || row.indexed || !IsCopied(row.field)) continue;
        const void* source = row.fieldOf(const_cast<CQVActor&>(from));
        void* target = row.fieldOf(to);
        if (row.field == FieldKind::Text || row.field == FieldKind::Path) {
            *static_cast<std::string*>(target) = *static_cast<const std::string*>(source);
        } else {
            std::memcpy(target, source, SizeOf(row.field));
        }
    }
}

std::string MessageRows_CheckTypes(const MessageRow* rows, size_t count) {
    std::string wrong;
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].field == FieldKind::None) continue;
        for (uint32_t id : {rows[i].setId, rows[i].getId}) {
            if (id == 0 || Agrees(rows[i], id, MessageArgs_Signature(id))) continue;
            wrong += (wrong.empty() ? "" : ", ") + std::to_string(id) + " \"" + GetCommandDesc(id).name + "\"";
        }
    }
    return wrong;
}
