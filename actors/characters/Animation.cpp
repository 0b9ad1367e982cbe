/*
 * Implements the Animation actor, which plays one library motion on actors below it. A message
 * table maps sheet and script messages onto the motion name, style, speed, time and flags, and
 * HandleMessage's own switch handles the rest. Binding looks the motion up by name and pairs each
 * track with the descendant actor of the same name. While playing, Update advances the time
 * through Step using speed, action value and the clock's dt, then sends MSG_ANIM_UPDATE so that
 * ApplyPose writes each track's rotation, position and scale into its actor. Changing the motion
 * name rebinds and rewinds; AutoCreate builds missing descendants from track names and then
 * rebinds.
 */
#include "actors/characters/Animation.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/EngineMessages.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/Archive.h"
#include "kernel/base/FrameTime.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"
#include "services/mesh/KeyTrack.h"
#include "services/mesh/Motion.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Each row ties a set message and a get message to a field or member, and a zero id leaves that
// direction out. The three m_ActionValue rows take set messages only, so the action start, stop
// and kill values all land in the one field that Step multiplies into each step.
constexpr MessageRow kAnimationRows[] = {
    SheetRow("Animation Properties", PROP_TITLE),
    FieldRow<&CQVAnimation::m_MotionName>(MSG_SET_MOTION, MSG_ANIMATION_GET_MOTION, "Animation Motion", PROP_STRING)
        .StoredBy<&CQVAnimation::SetMotionName>()
        .WholeValue(),
    SheetRow("Animation Style", PROP_SEPARATOR),
    FieldRow<&CQVAnimation::m_Style>(MSG_SET_ANIMATION_STYLE, MSG_GET_ANIMATION_STYLE,
                                     "Style:|Forward Once|0|Backward Once|1|Forward->Backward Once|2|Forward Loop|3|"
                                     "Backward Loop|4|Forward<->Backward Loop|5|",
                                     PROP_CHOICE)
        .Then<&CQVAnimation::ApplyStyle>(),
    FieldRow<&CQVAnimation::m_Speed>(MSG_SET_ANIMATION_SPEED, MSG_GET_ANIMATION_SPEED, "Speed:|%|", PROP_REAL),
    FlagRow<&CQVAnimation::m_AnimFlags>(MSG_X_104, MSG_X_105, ANIMATION_PLAY_ON_START, "Play on Start Game:",
                                        PROP_CHECK),
    SheetRow("Play Animation|Play|", PROP_BUTTON, MSG_ANIMATION_PLAY),
    SheetRow("Stop Animation|Stop|", PROP_BUTTON, MSG_ANIMATION_STOP),
    SheetRow("Reset Animation|Reset|", PROP_BUTTON, MSG_ANIMATION_RESET),
    SheetRow("AutoCreate", PROP_BUTTON, MSG_ANIMATION_AUTOCREATE),

    FieldRow<&CQVAnimation::m_Time>(MSG_SET_CURRENT_TIME, MSG_GET_CURRENT_TIME).StoredBy<&CQVAnimation::SetTime>(),
    MemberRow<&CQVAnimation::NormalizedTime, &CQVAnimation::SetNormalizedTime>(MSG_SET_CURRENT_NORMALIZED_TIME,
                                                                               MSG_GET_CURRENT_NORMALIZED_TIME)
        .Returns(1),
    FieldRow<&CQVAnimation::m_TotalTime>(0, MSG_GET_TOTAL_TIME),
    FieldRow<&CQVAnimation::m_ActionValue>(MSG_ACTION_START_VALUE, 0),
    FieldRow<&CQVAnimation::m_ActionValue>(MSG_ACTION_STOP_VALUE, 0),
    FieldRow<&CQVAnimation::m_ActionValue>(MSG_KILL_VALUE, 0),
};

// The copied-field list adds m_Motion and m_Direction to what Copy brings over from a source
// Animation in MSG_CREATE.
constexpr MessageTable kAnimationMessages{
    kAnimationRows, CopiedFields<&CQVAnimation::m_Motion, &CQVAnimation::m_Direction>()};

constexpr float kEndGap = 1e-9f;   // just below the end
constexpr float kTurnGap = 2e-9f;  // the turn of a back-and-forth style
// RegisterProperties uses this as the sheet scale of the speed row, so a stored speed of 1.0 is
// shown as 100.
constexpr uint32_t kSpeedScale = 100;
// ClassForTrack compares this many leading characters. For example, a track named "Abc_01" matches
// the first class record whose name starts with "Abc" and has at least four characters.
constexpr size_t kClassPrefix = 3;

// Sizes the vector from the track count before filling it. A motion with no tracks returns an
// empty vector without calling Motion_GetTracks.
std::vector<KeyTrack*> TracksOf(CQVMotionItem* motion) {
    std::vector<KeyTrack*> tracks(Motion_GetTrackCount(motion));
    if (!tracks.empty()) Motion_GetTracks(motion, tracks.data());
    return tracks;
}

// True for names such as "Arm_02": at least three characters, an underscore third from the end,
// and two digits after it.
bool EndsInUnderscoreAndTwoDigits(const std::string& name) {
    const size_t n = name.size();
    return n >= 3 && name[n - 3] == '_' && std::isdigit(static_cast<unsigned char>(name[n - 2])) &&
           std::isdigit(static_cast<unsigned char>(name[n - 1]));
}

// Each character is cast to unsigned char before isdigit, because passing a negative char value to
// isdigit is undefined.
bool EndsInDigit(const std::string& name) {
    return !name.empty() && std::isdigit(static_cast<unsigned char>(name.back()));
}

// The first class (by type) whose name of four or more characters begins
// with the first three of the track's name; the base class when none does.
uint32_t ClassForTrack(const char* name) {
    // A name shorter than the prefix cannot be compared over three characters, so it falls back to
    // the base class. Among matching records, the lowest type index wins.
    if (name == nullptr || std::strlen(name) < kClassPrefix) return CLASS_BASE;
    for (uint32_t type = 0; type < g_ClassRecords.size(); ++type) {
        const std::string& className = g_ClassRecords[type].name;
        if (className.size() >= kClassPrefix + 1 && className.compare(0, kClassPrefix, name, kClassPrefix) == 0)
            return type;
    }
    return CLASS_BASE;
}

// AutoCreate treats a nonzero result as acceptance and stops trying shorter names.
int SetResource(CQVActor* actor, const std::string& name) {
    return actor->HandleMessage(MSG_SET_RESOURCE, Args_Of(name.c_str()));
}

}  // namespace

CQVAnimation::CQVAnimation() {
    m_ClassType = CLASS_ANIMATION;
    // ANIMATION_PLAYING is the same bit as ACTIVITY_ENABLED in the base activity word. Clearing it
    // keeps a new Animation still until MSG_ANIMATION_PLAY or play-on-start.
    m_Activity &= ~ANIMATION_PLAYING;
}

CQVAnimation::~CQVAnimation() { m_Bindings.clear(); }

CQVMotionItem* CQVAnimation::FindMotion() const {
    // Searches the library by the stored name on every call and returns null when no motion item
    // has that name.
    return static_cast<CQVMotionItem*>(CQVLibrary::Get().FindItem(m_MotionName.c_str(), LIBRARY_MOTION));
}

// Called by the style row after a new style is stored, and by MSG_ANIMATION_RESET. Backward styles
// start from just below the end, and every other style starts forward from 0.
void CQVAnimation::ApplyStyle() {
    if (m_Style == ANIMATION_BACKWARD_ONCE || m_Style == ANIMATION_BACKWARD_LOOP) {
        m_Direction = 1;
        m_Time = m_TotalTime - kEndGap;
    } else {
        m_Direction = 0;
        m_Time = 0.0f;
    }
}

int CQVAnimation::SetTime(float time) {
    // Only the top is clamped. With a total of 4, a time of 5 is stored as 4 minus kEndGap, while
    // a negative time is kept as given.
    m_Time = time >= m_TotalTime ? m_TotalTime - kEndGap : time;
    // The row result lets the set message continue past the table into the rest of HandleMessage.
    return ROW_PASS_ON;
}

void CQVAnimation::SetMotionName(const std::string& name) {
    // Storing the same name again keeps the bindings and the current time untouched.
    if (m_MotionName == name) return;
    m_MotionName = name;
    // Sending the message rather than calling Bind directly also lets it reach the base handler.
    HandleMessage(MSG_ANIMATION_BIND, nullptr);
    const float start = 0.0f;
    // The 0 goes through the table's time row, which stores it with SetTime.
    HandleMessage(MSG_SET_CURRENT_TIME, Args_Of(&start));
}

void CQVAnimation::Bind() {
    CQVMotionItem* motion = FindMotion();
    // Without a found motion, m_Motion, m_TotalTime and the bindings all stay as they were.
    if (motion == nullptr) return;
    m_Motion = motion;
    m_TotalTime = Motion_GetLength(motion);
    // Bindings are rebuilt from scratch. A track naming no descendant gets no binding, so the list
    // can be shorter than the track list.
    m_Bindings.clear();
    for (KeyTrack* track : TracksOf(motion)) {
        CQVActor* actor = FindDescendantByName(this, KeyTrack_GetName(track));
        if (actor == nullptr) continue;
        // MSG_INVALID_ACTORPOINTER later finds this binding by the address of its link.
        AnimationBinding& binding = m_Bindings.emplace_back();
        binding.link.SetOwner(this);
        binding.link.SetTarget(actor);
        binding.track = track;
    }
}

void CQVAnimation::ApplyPose() {
    // Evaluates each bound track at m_Time into its target and invalidates the target's transform
    // after each of the three writes. A binding whose link has been cleared is skipped.
    for (AnimationBinding& binding : m_Bindings) {
        CQVActor* target = binding.link.target;
        if (target == nullptr) continue;
        KeyTrack_EvalRotation(&target->m_Rotation, binding.track, m_Time);
        target->InvalidateTransform();
        KeyTrack_EvalPosition(&target->m_Position, binding.track, m_Time);
        target->InvalidateTransform();
        KeyTrack_EvalScale(&target->m_Scale, binding.track, m_Time);
        target->InvalidateTransform();
    }
}

void CQVAnimation::AutoCreate() {
    CQVMotionItem* motion = FindMotion();
    // Both a motion and the actor system are needed, or nothing is created or rebound.
    if (motion == nullptr || g_ActorSystem == nullptr) return;
    for (KeyTrack* track : TracksOf(motion)) {
        const char* trackName = KeyTrack_GetName(track);
        // A track with no name, or whose actor already exists below this Animation, creates
        // nothing.
        if (trackName == nullptr || FindDescendantByName(this, trackName) != nullptr) continue;
        // The class comes from the first three letters of the track name, and the new actor
        // carries the track's name, so the rebind at the end can pair it with its track.
        CQVActor* actor =
            g_ActorSystem->CreateActor(ClassForTrack(trackName), trackName, nullptr, this, ACTOR_ID_ANY, 1, 0);
        if (actor == nullptr) continue;
        std::string name = trackName;
        // Tries shrinking forms of the resource name until one is accepted. "Leg_12" tries
        // "Leg_12", then "Leg", and stops because "Leg" ends in no digit. "Arm12" tries "Arm12",
        // "Arm1", then "Arm".
        if (SetResource(actor, name)) continue;
        if (EndsInUnderscoreAndTwoDigits(name)) {
            name.resize(name.size() - 3);
            if (SetResource(actor, name)) continue;
        }
        if (!EndsInDigit(name)) continue;
        name.pop_back();
        if (SetResource(actor, name) || !EndsInDigit(name)) continue;
        name.pop_back();
        SetResource(actor, name);
    }
    // Rebinds once after all tracks, so every actor created here gets its binding.
    HandleMessage(MSG_ANIMATION_BIND, nullptr);
}

void CQVAnimation::Step(float dt) {
    // The step is scaled by speed, action value and dt, and subtracted when the direction is
    // backward. For example, a speed of 0.5 and an action value of 1 at a dt of 0.02 move the time
    // 0.01 per frame.
    const float step = m_Speed * m_ActionValue * dt;
    m_Time += m_Direction == 0 ? step : -step;
    const float total = m_TotalTime;
    if (m_Time >= total) {
        switch (m_Style) {
        case ANIMATION_FORWARD_ONCE:
            m_Time = total - kEndGap;
            m_Activity &= ~ANIMATION_PLAYING;
            HandleMessage(MSG_ON_ANIMATION_END, nullptr);
            break;
        case ANIMATION_FORWARD_BACKWARD_ONCE:
        case ANIMATION_FORWARD_BACKWARD_LOOP:
            // The turn point sits slightly further below the end than kEndGap, and the direction
            // flips to backward for the return run.
            m_Time = total - kTurnGap;
            m_Direction = 1;
            HandleMessage(MSG_ON_ANIMATION_REVERSE, nullptr);
            break;
        case ANIMATION_FORWARD_LOOP:
            // Wraps by one length: with a total of 4, a time of 4.1 becomes 0.1. A step so large
            // that the time is still above the total after the subtraction restarts at 0.
            m_Time -= total;
            if (m_Time > total) m_Time = 0.0f;
            HandleMessage(MSG_ON_ANIMATION_LOOP, nullptr);
            break;
        default:
            break;
        }
    } else if (m_Time < 0.0f) {
        // Reached when a backward run crosses 0, or when a forward run goes negative through a
        // negative speed or action value.
        switch (m_Style) {
        case ANIMATION_FORWARD_ONCE:
        case ANIMATION_BACKWARD_ONCE:
        case ANIMATION_FORWARD_BACKWARD_ONCE:
            m_Activity &= ~ANIMATION_PLAYING;
            m_Time = 0.0f;
            // Only the there-and-back style turns for its next run; the
            // others keep their way, so played again they end again.
            if (m_Style == ANIMATION_FORWARD_BACKWARD_ONCE) m_Direction = 0;
            HandleMessage(MSG_ON_ANIMATION_END, nullptr);
            break;
        case ANIMATION_FORWARD_LOOP:
        case ANIMATION_BACKWARD_LOOP:
            // Both loop styles continue from just below the end.
            m_Time = total - kEndGap;
            HandleMessage(MSG_ON_ANIMATION_LOOP, nullptr);
            break;
        case ANIMATION_FORWARD_BACKWARD_LOOP:
            // The back-and-forth loop turns forward again from just above 0.
            m_Time = 1e-9f;
            m_Direction = 0;
            HandleMessage(MSG_ON_ANIMATION_LOOP, nullptr);
            break;
        default:
            break;
        }
    }
}

void CQVAnimation::Update() {
    // An inactive actor skips everything, including the base update.
    if (!IsOperational()) return;
    ActorClock* clock = m_Clock;
    // A clock that is not manual is refreshed at most once per frame, tracked by its frame stamp.
    if (!(clock->flags & CLOCK_MANUAL) && clock->frameStamp != g_FrameNumber) UpdateClock(clock);
    // Playing is read before Step because Step can stop a once style. The pose is still applied on
    // that last frame.
    const bool wasPlaying = IsPlaying();
    // A motion of zero length never steps.
    if (m_TotalTime > 0.0f && wasPlaying) Step(clock->dt);
    if (m_Motion && (wasPlaying || IsPlaying())) HandleMessage(MSG_ANIM_UPDATE, nullptr);
    CQVActor::Update();
}

// Copies each link and track from the source, then sets this Animation as owner of every copied
// link in place of the source.
void CQVAnimation::CopyBindings(const CQVAnimation& source) {
    m_Bindings.clear();
    for (const AnimationBinding& from : source.m_Bindings) {
        AnimationBinding& binding = m_Bindings.emplace_back();
        binding.link = from.link;
        binding.link.SetOwner(this);
        binding.track = from.track;
    }
}

int CQVAnimation::HandleMessage(uint32_t id, MessageArgs args) {
    // Table rows run first. When a row ends the message, its result is returned, and neither this
    // switch nor the base handler sees it.
    if (const RowResult row = kAnimationMessages.Apply(*this, id, args); row.Ends()) return row.result;
    switch (id) {
    case MSG_START:
    case MSG_ACTION_START:
        HandleMessage(MSG_ANIMATION_PLAY, nullptr);
        break;
    case MSG_STOP:
        HandleMessage(MSG_ANIMATION_STOP, nullptr);
        break;
    case MSG_START_GAME:
        if (m_AnimFlags & ANIMATION_PLAY_ON_START) HandleMessage(MSG_ANIMATION_PLAY, nullptr);
        break;
    case MSG_INIT_COPY:
        // Drops any bindings the actor holds before a copy fills it.
        m_Bindings.clear();
        break;
    case MSG_PRECALCULATE:
        HandleMessage(MSG_ANIMATION_BIND, nullptr);
        break;
    case MSG_CREATE:
        // dynamic_cast yields null for sources of other classes, so only a different Animation is
        // copied.
        if (auto* source = dynamic_cast<CQVAnimation*>(Args_Pointer<CQVActor>(id, args)); source && source != this) {
            kAnimationMessages.Copy(*this, *source);
            CopyBindings(*source);
            constexpr uint32_t kCopiedBits = ANIMATION_LOADED | ANIMATION_PLAY_ON_START;
            // Only the loaded and play-on-start bits come from the source, and every other bit of
            // m_AnimFlags is kept. For example, own flags 0 with source flags 3 give 3.
            m_AnimFlags = (m_AnimFlags & ~kCopiedBits) | (source->m_AnimFlags & kCopiedBits);
        }
        break;
    case MSG_CALC_ACTION_TIME_CB:
        // A speed of 0 never ends: it asks for no time.
        if (m_Speed != 0.0f) Args_Answer(args, std::max(Args_Get<float>(args), m_TotalTime / m_Speed));
        break;
    case MSG_ACTION_START_POST:
        // After an action has started, the action value returns to 1, so the step runs at plain
        // speed.
        m_ActionValue = 1.0f;
        break;
    case MSG_LOAD_RESOURCES:
        // The loaded bit keeps loading and unloading paired: a second load, or an unload with
        // nothing loaded, does nothing.
        if (!(m_AnimFlags & ANIMATION_LOADED)) {
            Library_LoadItem(m_Motion);
            m_AnimFlags |= ANIMATION_LOADED;
        }
        break;
    case MSG_UNLOAD_RESOURCES:
        if (m_AnimFlags & ANIMATION_LOADED) {
            Library_UnloadItem(m_Motion);
            m_AnimFlags &= ~ANIMATION_LOADED;
        }
        break;
    case MSG_INVALID_ACTORPOINTER: {
        const ActorLink* link = Args_Pointer<ActorLink>(id, args);
        // Removes only the binding whose link is the one named. The address test works because
        // list entries never move.
        m_Bindings.remove_if([link](const AnimationBinding& binding) { return &binding.link == link; });
        break;
    }
    case MSG_ANIMATION_PLAY:
        m_Activity |= ANIMATION_PLAYING;
        break;
    case MSG_ANIMATION_STOP:
        m_Activity &= ~ANIMATION_PLAYING;
        break;
    case MSG_ANIMATION_RESET:
        ApplyStyle();
        // Reset rewinds by style and applies the pose at once, even while stopped.
        HandleMessage(MSG_ANIM_UPDATE, nullptr);
        break;
    case MSG_ANIMATION_AUTOCREATE:
        AutoCreate();
        // Returns before the base handler, so the base never sees this button.
        return 2;
    case MSG_ANIMATION_BIND:
        Bind();
        break;
    case MSG_ANIM_UPDATE:
        ApplyPose();
        break;
    default:
        break;
    }
    return CQVActor::HandleMessage(id, args);
}

int CQVAnimation::Serialize(CQVActorArchive* archive, uint32_t flags) {
    // A failure in the base record ends the call with 0 before any Animation field is read or
    // written.
    if (!CQVActor::Serialize(archive, flags)) return 0;
    const uint32_t version = archive->version;
    if (version >= 1) {
        archive->SerializeString(m_MotionName);
        // Style, play-on-start as 0 or 1, and the raw bits of the speed go as three dwords. On
        // reading, the fields change only when all three were read.
        uint32_t words[3] = {m_Style, (m_AnimFlags & ANIMATION_PLAY_ON_START) ? 1u : 0u, 0};
        std::memcpy(&words[2], &m_Speed, 4);
        if (archive->SerializeDwords(words, 3) == 3 && archive->direction == ARCHIVE_READING) {
            m_Style = words[0];
            m_AnimFlags = words[1] ? (m_AnimFlags | ANIMATION_PLAY_ON_START) : (m_AnimFlags & ~ANIMATION_PLAY_ON_START);
            std::memcpy(&m_Speed, &words[2], 4);
        }
        // Files before version 64 hold the playing bit.
        if (version <= 63) {
            // When writing, the current playing state is written as 0 or 1.
            uint32_t playing = IsPlaying() ? 1 : 0;
            if (archive->SerializeDword(&playing) == 1 && archive->direction == ARCHIVE_READING)
                m_Activity = playing ? (m_Activity | ANIMATION_PLAYING) : (m_Activity & ~ANIMATION_PLAYING);
        }
        // Time and direction follow in every version from 1 on.
        archive->SerializeDword(&m_Time);
        archive->SerializeDword(&m_Direction);
    }
    return archive->HasFailed() ? 0 : 1;
}

void CQVAnimation::RegisterProperties() {
    ClassRecord& record = g_ClassRecords[CLASS_ANIMATION];
    // Registers the class under its base and Animation types before the table's rows are added as
    // its sheet.
    record.Define("Animation", "Animation", {CLASS_BASE, CLASS_ANIMATION});
    kAnimationMessages.AddSheet(record);
    // The speed is shown in percent.
    for (PropertyDesc& row : record.properties) {
        if (row.setMessage == MSG_SET_ANIMATION_SPEED) row.scale = static_cast<float>(kSpeedScale);
    }
}
