// Clocks sharing one settings file on a disk that fails in every way the settings code must
// survive, played out over thousands of seeded random sequences. The clocks run the real
// IniReadInt/IniWriteInt code, each with its own state; the disk stands in for the platform's
// profile functions (this file defines them) and answers as the Linux engine does under its folder
// lock. After every step at which no write is under way the file is checked against what the users
// chose. A failing sequence is cut down to the shortest that still fails and printed with its seed:
//   MIRVADO_SIM_SEED=N mirvado_settings_sim   replays one seed
//   MIRVADO_SIM_SEEDS=N                        how many seeds to play (20000)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Profile.h"
#include "platform/Text.h"
#include "settings/INIToolz.h"
#include "settings/IniFormat.h"
#include "settings/IniRunState.h"
#include "toolbox/Toolz.h"

namespace {

// ---- the world ----

enum class Mode { Healthy, RefusesWrites, Unreadable, DanglingLink };
const char* ModeName(Mode M) {
    switch (M) {
        case Mode::Healthy: return "healthy";
        case Mode::RefusesWrites: return "refuses-writes";
        case Mode::Unreadable: return "unreadable";
        case Mode::DanglingLink: return "dangling-link";
    }
    return "?";
}

// How long a slow write holds the lock, against the time another clock waits for it: shorter than
// the wait, longer than the wait but ending within the second wait of a refusal, or longer still.
enum class Speed { Short, Medium, Long };
const char* SpeedName(Speed S) {
    return S == Speed::Short ? "short" : S == Speed::Medium ? "medium" : "long";
}

struct Event {
    enum Kind { Start, Advance, Choose, Close, Kill, SlowNext, Land, SetMode, Delete } What;
    int Clock = 0;
    int Key = 0;
    int Value = 0;
    Mode DiskMode = Mode::Healthy;
    Speed Slowness = Speed::Short;
};

struct KeyInfo {
    const char16_t* Name;
    std::int32_t Default;
    bool Flag;
    int Values;  // choices come from 0..Values-1 (scaled below)
};
const KeyInfo Keys[] = {
    {u"Size", 200, false, 3},
    {u"ColorScheme", 0, false, 4},
    {u"LockMode", 0, true, 2},
};
constexpr int KeyCount = 3;
constexpr int PositionKey = KeyCount;  // "X", written at close
constexpr int ClockCount = 3;

std::int32_t ChoiceValue(int Key, int Pick) {
    if (Key == PositionKey) return 100 + Pick;
    if (Keys[Key].Name == std::u16string_view(u"Size")) return 200 * (Pick + 1);
    return Pick;
}
std::u16string KeyName(int Key) { return Key == PositionKey ? u"X" : Keys[Key].Name; }
int KeyIndex(const UnicodeString& Name) {
    for (int K = 0; K <= KeyCount; ++K)
        if (SameIniName(KeyName(K), Name)) return K;
    return -1;
}

std::string Describe(const Event& E) {
    std::ostringstream Out;
    switch (E.What) {
        case Event::Start: Out << "clock " << E.Clock << " starts"; break;
        case Event::Advance: Out << "clock " << E.Clock << " takes its next start-up step"; break;
        case Event::Choose:
            Out << "user of clock " << E.Clock << " chooses " << ToUtf8(KeyName(E.Key)) << "="
                << ChoiceValue(E.Key, E.Value);
            break;
        case Event::Close: Out << "clock " << E.Clock << " closes"; break;
        case Event::Kill: Out << "clock " << E.Clock << " is killed"; break;
        case Event::SlowNext:
            Out << "clock " << E.Clock << "'s next write is " << SpeedName(E.Slowness);
            break;
        case Event::Land: Out << "the write under way lands"; break;
        case Event::SetMode: Out << "the disk becomes " << ModeName(E.DiskMode); break;
        case Event::Delete: Out << "the file is deleted"; break;
    }
    return Out.str();
}

// A choice a user made, in the order of all choices.
struct Choice {
    int Stamp, Clock, Key;
    UnicodeString Value;
    bool Erased = false;  // made before the file was deleted
    bool Lost = false;    // still waiting or under way when its clock ended
    bool Blind = false;   // refused when its clock could not learn what the key held
};

struct Stored {
    UnicodeString Text;  // empty: no value
    int Stamp = 0;       // the choice it is, 0 for none
};

// One write of a clock that holds the lock over several steps.
struct Flight {
    int Clock;
    Speed Slowness;
    struct Item {
        int Key;
        UnicodeString Value;
        int Stamp;
        bool WriteBack;
        std::optional<UnicodeString> Expected;
    };
    std::vector<Item> Items;  // in the order written
};

struct Clock {
    bool Alive = false;
    std::unique_ptr<IniRunState> State;
    int StartUpStep = 0;  // two per key: read, then write back
    std::int32_t LastRead = 0;
    std::optional<Speed> NextSlow;
    std::map<int, int> Latest;  // key -> stamp of this user's newest choice
};
constexpr int StartUpSteps = 2 * KeyCount;

struct World {
    bool Exists = true;
    Mode DiskMode = Mode::Healthy;
    std::map<int, Stored> File;
    std::map<int, UnicodeString> Initial;  // what the user had stored before anything ran
    std::optional<Flight> UnderWay;
    bool LandAfterStep = false;
    Clock Clocks[ClockCount];
    std::vector<Choice> Choices;
    int Acting = -1;  // the clock whose settings call runs now
    int NextStamp = 1;
    std::string Failure;

    void Fail(const std::string& Why) {
        if (Failure.empty()) Failure = Why;
    }
    const Stored& At(int Key) {
        static const Stored None;
        if (!Exists) return None;
        const auto It = File.find(Key);
        return It == File.end() ? None : It->second;
    }
    bool Visible() const { return Exists && DiskMode != Mode::DanglingLink; }
    bool Readable() const { return Visible() && DiskMode != Mode::Unreadable; }
};

World* TheWorld = nullptr;

// Which write a clock makes now: its start-up write-back of the key, or the user's newest choice.
int StampOfWrite(World& W, int ClockIndex, int Key, bool& WriteBack) {
    const Clock& C = W.Clocks[ClockIndex];
    WriteBack = C.StartUpStep < StartUpSteps && Key < KeyCount && C.StartUpStep == 2 * Key + 1;
    if (WriteBack) return 0;
    const auto It = C.Latest.find(Key);
    return It == C.Latest.end() ? -1 : It->second;
}

Choice* ChoiceOf(World& W, int Stamp) {
    for (Choice& C : W.Choices)
        if (C.Stamp == Stamp) return &C;
    return nullptr;
}

// A value reaches the file: is it one that may replace what is there?
void Apply(World& W, int ClockIndex, int Key, const UnicodeString& Value, int Stamp, bool WriteBack,
           const std::optional<UnicodeString>& Expected) {
    const Stored Old = W.At(Key);
    std::ostringstream Where;
    Where << "clock " << ClockIndex << " wrote " << ToUtf8(KeyName(Key)) << "=" << ToUtf8(Value)
          << " over " << (Old.Text.empty() ? "<none>" : ToUtf8(Old.Text));
    if (WriteBack) {
        if (!Old.Text.empty() && Old.Text != Value)
            W.Fail(Where.str() + ": a start-up write-back replaced a stored value no user chose");
    } else if (Stamp < 0) {
        if (!Old.Text.empty() && Old.Text != Value)
            W.Fail(Where.str() + ": a value no user chose replaced a stored one");
    } else if (Old.Stamp > Stamp) {
        // The file cannot show a newer choice of the very value the waiting choice was measured
        // against: then it goes in over it.
        if (Expected && *Expected == Old.Text) {
            if (Choice* Newer = ChoiceOf(W, Old.Stamp)) Newer->Blind = true;
        } else {
            W.Fail(Where.str() + ": a choice was written over a newer one");
        }
    }
    if (!W.Exists) {
        W.Exists = true;
        W.File.clear();
    }
    Stored& Now = W.File[Key];
    if (!(WriteBack && Old.Text == Value)) Now.Stamp = WriteBack ? 0 : std::max(Stamp, 0);
    Now.Text = Value;
}

void Land(World& W) {
    if (!W.UnderWay) return;
    Flight F = std::move(*W.UnderWay);
    W.UnderWay.reset();
    for (const Flight::Item& I : F.Items)
        Apply(W, F.Clock, I.Key, I.Value, I.Stamp, I.WriteBack, I.Expected);
}

// Another clock's write holds the lock: what a reader or a writer waiting for it meets. True when
// the lock is free now (the write ended within the wait).
bool WaitForLock(World& W) {
    if (!W.UnderWay || W.UnderWay->Clock == W.Acting) return true;
    if (W.UnderWay->Slowness == Speed::Short) {
        Land(W);
        return true;
    }
    return false;
}

}  // namespace

// ---- the platform's profile functions, on the simulated disk ----

std::optional<UnicodeString> ProfileTryReadString(const UnicodeString&, const UnicodeString&,
                                                  const UnicodeString& Key) {
    World& W = *TheWorld;
    WaitForLock(W);  // a reader that meets a held lock reads the whole file as it was
    if (!W.Readable()) return std::nullopt;
    return W.At(KeyIndex(Key)).Text;
}

UnicodeString ProfileReadString(const UnicodeString& File, const UnicodeString& Section,
                                const UnicodeString& Key) {
    return ProfileTryReadString(File, Section, Key).value_or(UnicodeString());
}

ProfileWriteResult ProfileWriteStringIf(const UnicodeString&, const UnicodeString&,
                                        const UnicodeString& KeyText, const UnicodeString& Value,
                                        const std::optional<UnicodeString>& Expected,
                                        std::optional<UnicodeString>& Found) {
    World& W = *TheWorld;
    Found.reset();
    const int Key = KeyIndex(KeyText);
    if (!WaitForLock(W)) {
        // Refused; the value the holder is writing is seen if its write ends within a second wait,
        // else the file as it was before that write.
        if (W.UnderWay->Slowness == Speed::Medium) Land(W);
        if (W.Readable()) Found = W.At(Key).Text;
        else if (!W.Exists && W.DiskMode != Mode::DanglingLink) Found.emplace();
        return ProfileWriteResult::Refused;
    }
    if (W.DiskMode == Mode::DanglingLink || (W.Exists && W.DiskMode == Mode::Unreadable))
        return ProfileWriteResult::Refused;
    Clock& C = W.Clocks[W.Acting];
    // Under the lock: a write of this clock's own that is under way is part of the file.
    UnicodeString Now = W.At(Key).Text;
    if (W.UnderWay)
        for (const Flight::Item& I : W.UnderWay->Items)
            if (I.Key == Key) Now = I.Value;
    if (Expected && Now != *Expected) return ProfileWriteResult::Changed;
    Found = Now;
    if (W.DiskMode == Mode::RefusesWrites) return ProfileWriteResult::Refused;
    Found.reset();
    bool WriteBack = false;
    const int Stamp = StampOfWrite(W, W.Acting, Key, WriteBack);
    if (W.UnderWay || C.NextSlow) {
        if (!W.UnderWay) W.UnderWay = Flight{W.Acting, *C.NextSlow, {}};
        C.NextSlow.reset();
        W.UnderWay->Items.push_back(Flight::Item{Key, Value, Stamp, WriteBack, Expected});
        return ProfileWriteResult::Written;
    }
    Apply(W, W.Acting, Key, Value, Stamp, WriteBack, Expected);
    return ProfileWriteResult::Written;
}

// The plain write waits for another clock's write once, not twice: one that outlasts that wait
// lands after this access has ended.
bool ProfileWriteString(const UnicodeString& File, const UnicodeString& Section,
                        const UnicodeString& Key, const UnicodeString& Value) {
    World& W = *TheWorld;
    if (W.UnderWay && W.UnderWay->Clock != W.Acting && W.UnderWay->Slowness == Speed::Medium) {
        W.LandAfterStep = true;
        return false;
    }
    std::optional<UnicodeString> Found;
    return ProfileWriteStringIf(File, Section, Key, Value, std::nullopt, Found) ==
           ProfileWriteResult::Written;
}

void ProfileFlush(const UnicodeString&) {}
UnicodeString ProfileUserFile() { return {}; }
bool ProfileFileExists(const UnicodeString&) { return TheWorld->Visible(); }
bool ProfileMakeFolder(const UnicodeString&) { return true; }

namespace {

// ---- playing a sequence ----

class Player {
public:
    explicit Player(const std::map<int, UnicodeString>& Initial, bool Exists) {
        W.Initial = Initial;
        W.Exists = Exists;
        for (const auto& [K, V] : Initial) W.File[K] = Stored{V, 0};
        TheWorld = &W;
    }
    ~Player() {
        CurrentIniRunState() = Own;
        TheWorld = nullptr;
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The first failure, or empty.
    std::string Play(const std::vector<Event>& Events, std::vector<std::string>* Trace = nullptr) {
        for (const Event& E : Events) {
            Step(E);
            if (Trace) Trace->push_back(Describe(E));
            if (W.LandAfterStep) {
                W.LandAfterStep = false;
                Land(W);
            }
            if (!W.UnderWay) Check();
            if (!W.Failure.empty()) return W.Failure;
        }
        return W.Failure;
    }

private:
    World W;
    IniRunState* const Own = CurrentIniRunState();

    // Runs one settings call as clock I.
    template <typename F>
    void As(int I, F&& Call) {
        W.Acting = I;
        CurrentIniRunState() = W.Clocks[I].State.get();
        Call();
        CurrentIniRunState() = Own;
        W.Acting = -1;
    }

    bool Blocked(int I) const { return W.UnderWay && W.UnderWay->Clock == I; }

    void Step(const Event& E) {
        Clock& C = W.Clocks[E.Clock];
        switch (E.What) {
            case Event::Start:
                if (C.Alive) return;
                C = Clock{};
                C.Alive = true;
                C.State = std::make_unique<IniRunState>();
                As(E.Clock, [] { ChooseSettingsFile(); });
                return;
            case Event::Advance:
                if (!C.Alive || Blocked(E.Clock) || C.StartUpStep >= StartUpSteps) return;
                StartUpStep(E.Clock);
                return;
            case Event::Choose: {
                if (!C.Alive || Blocked(E.Clock) || C.StartUpStep < StartUpSteps) return;
                const std::int32_t Value = ChoiceValue(E.Key, E.Value);
                MakeChoice(E.Clock, E.Key, Value);
                if (Keys[E.Key].Flag)
                    As(E.Clock, [&] { IniWriteBool(u"Main", Keys[E.Key].Name, Value != 0); });
                else
                    As(E.Clock, [&] { IniWriteInt(u"Main", Keys[E.Key].Name, Value); });
                NoteRefusal(E.Clock, E.Key);
                return;
            }
            case Event::Close:
                if (!C.Alive || Blocked(E.Clock) || C.StartUpStep < StartUpSteps) return;
                MakeChoice(E.Clock, PositionKey, ChoiceValue(PositionKey, E.Value));
                As(E.Clock, [&] { IniWriteInt(u"Main", u"X", ChoiceValue(PositionKey, E.Value)); });
                NoteRefusal(E.Clock, PositionKey);
                End(E.Clock);
                return;
            case Event::Kill:
                if (!C.Alive) return;
                if (Blocked(E.Clock)) {
                    for (const Flight::Item& I : W.UnderWay->Items)
                        if (Choice* Ch = ChoiceOf(W, I.Stamp)) Ch->Lost = true;
                    W.UnderWay.reset();  // the new file never replaced the old one
                }
                End(E.Clock);
                return;
            case Event::SlowNext:
                if (C.Alive && !Blocked(E.Clock)) C.NextSlow = E.Slowness;
                return;
            case Event::Land:
                Land(W);
                return;
            case Event::SetMode:
                W.DiskMode = E.DiskMode;
                return;
            case Event::Delete:
                if (W.UnderWay) return;  // a write under way replaces the file as a whole
                W.Exists = false;
                W.File.clear();
                W.Initial.clear();
                for (Choice& Ch : W.Choices) Ch.Erased = true;
                return;
        }
    }

    void StartUpStep(int I) {
        Clock& C = W.Clocks[I];
        const KeyInfo& K = Keys[C.StartUpStep / 2];
        if (C.StartUpStep % 2 == 0) {
            As(I, [&] {
                C.LastRead = K.Flag ? IniReadBool(u"Main", K.Name, K.Default != 0)
                                    : IniReadInt(u"Main", K.Name, K.Default);
            });
        } else if (K.Flag) {
            As(I, [&] { IniWriteBool(u"Main", K.Name, C.LastRead != 0); });
        } else {
            As(I, [&] { IniWriteInt(u"Main", K.Name, C.LastRead); });
        }
        ++C.StartUpStep;
    }

    void MakeChoice(int I, int Key, std::int32_t Value) {
        const int Stamp = W.NextStamp++;
        W.Choices.push_back(Choice{Stamp, I, Key, IntStr(Value)});
        W.Clocks[I].Latest[Key] = Stamp;
    }

    // A choice refused where its clock could not see the key: the file could not be read, or
    // another clock's write did not end within the wait.
    void NoteRefusal(int I, int Key) {
        const auto Waiting = [&] {
            CurrentIniRunState() = W.Clocks[I].State.get();
            const bool Is = IniWaitingValue(u"Main", KeyName(Key)).has_value();
            CurrentIniRunState() = Own;
            return Is;
        }();
        Choice* Ch = ChoiceOf(W, W.Clocks[I].Latest[Key]);
        if (!Ch) return;
        const bool Blind = !W.Readable() || (W.UnderWay && W.UnderWay->Clock != I &&
                                             W.UnderWay->Slowness == Speed::Long);
        if (Blind && (Waiting || W.At(Key).Stamp != Ch->Stamp)) Ch->Blind = true;
    }

    void End(int I) {
        Clock& C = W.Clocks[I];
        CurrentIniRunState() = C.State.get();
        for (auto& [Key, Stamp] : C.Latest)
            if (IniWaitingValue(u"Main", KeyName(Key)))
                if (Choice* Ch = ChoiceOf(W, Stamp)) Ch->Lost = true;
        CurrentIniRunState() = Own;
        if (Blocked(I)) W.LandAfterStep = true;
        C.Alive = false;
    }

    // At a quiet moment: the file parses; a key nobody chose keeps its stored value; a key holds
    // the newest choice unless that choice still waits in its running clock, or was lost as the
    // settings header allows.
    void Check() {
        for (int Key = 0; Key <= KeyCount; ++Key) {
            const Stored& Now = W.At(Key);
            std::int32_t Parsed = 0;
            if (!Now.Text.empty() && !ParseIniInteger(Now.Text, Parsed)) {
                W.Fail(ToUtf8(KeyName(Key)) + " holds no integer: " + ToUtf8(Now.Text));
                return;
            }
            const Choice* Newest = nullptr;
            for (const Choice& Ch : W.Choices)
                if (Ch.Key == Key && !Ch.Erased) Newest = &Ch;
            if (!Newest) {
                if (Now.Stamp != 0) {
                    const Choice* Ch = ChoiceOf(W, Now.Stamp);
                    if (Ch && Ch->Erased) continue;  // made before the file was deleted
                }
                const auto Initial = W.Initial.find(Key);
                const UnicodeString Was = Initial == W.Initial.end() ? u"" : Initial->second;
                const UnicodeString Default =
                    Key < KeyCount ? IntStr(Keys[Key].Default) : UnicodeString();
                if (Now.Text != Was && !(Was.empty() && Now.Text == Default))
                    W.Fail(ToUtf8(KeyName(Key)) + " was " + (Was.empty() ? "<none>" : ToUtf8(Was)) +
                           ", nobody chose it, and it now holds " +
                           (Now.Text.empty() ? "<none>" : ToUtf8(Now.Text)));
                continue;
            }
            if (Now.Stamp == Newest->Stamp || Now.Text == Newest->Value || Newest->Lost ||
                Newest->Blind)
                continue;
            const Clock& Owner = W.Clocks[Newest->Clock];
            if (Owner.Alive) {
                CurrentIniRunState() = Owner.State.get();
                const auto Waiting = IniWaitingValue(u"Main", KeyName(Key));
                CurrentIniRunState() = Own;
                if (Waiting && *Waiting == Newest->Value) continue;
            }
            W.Fail(ToUtf8(KeyName(Key)) + " holds " + (Now.Text.empty() ? "<none>" : ToUtf8(Now.Text)) +
                   " instead of the newest choice " + ToUtf8(Newest->Value) + " (clock " +
                   std::to_string(Newest->Clock) + "), which no longer waits");
        }
    }
};

struct Sequence {
    std::map<int, UnicodeString> Initial;
    bool Exists = true;
    std::vector<Event> Events;
};

Sequence Generate(std::uint32_t Seed) {
    std::mt19937 Random(Seed);
    const auto Pick = [&Random](int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); };
    Sequence S;
    S.Exists = Pick(10) != 0;
    if (S.Exists)
        for (int K = 0; K < KeyCount; ++K)
            if (Pick(4) != 0) S.Initial[K] = IntStr(ChoiceValue(K, Pick(Keys[K].Values)));
    const int Length = 20 + Pick(60);
    for (int I = 0; I < Length; ++I) {
        Event E;
        E.Clock = Pick(ClockCount);
        const int R = Pick(100);
        if (R < 8) E.What = Event::Start;
        else if (R < 36) E.What = Event::Advance;
        else if (R < 58) {
            E.What = Event::Choose;
            E.Key = Pick(KeyCount);
            E.Value = Pick(Keys[E.Key].Values);
        } else if (R < 63) {
            E.What = Event::Close;
            E.Value = Pick(3);
        } else if (R < 66) E.What = Event::Kill;
        else if (R < 74) {
            E.What = Event::SlowNext;
            E.Slowness = static_cast<Speed>(Pick(3));
        } else if (R < 82) E.What = Event::Land;
        else if (R < 98) {
            E.What = Event::SetMode;
            const int M = Pick(7);
            E.DiskMode = M < 4 ? Mode::Healthy : static_cast<Mode>(M - 3);
        } else E.What = Event::Delete;
        S.Events.push_back(E);
    }
    return S;
}

std::string Play(const Sequence& S, std::vector<std::string>* Trace = nullptr) {
    Player P(S.Initial, S.Exists);
    return P.Play(S.Events, Trace);
}

// Which rule a failure broke: the text after the last ": ", or the whole text.
std::string Broken(const std::string& Why) {
    static const char* const Rules[] = {"write-back replaced", "no user chose replaced",
                                        "over a newer one", "instead of the newest",
                                        "holds no integer", "nobody chose it"};
    for (const char* Rule : Rules)
        if (Why.find(Rule) != std::string::npos) return Rule;
    return Why;
}

// The shortest part of a failing sequence that still breaks the same rule: events are left out, a
// run of them at a time, while it does.
Sequence Shrink(Sequence S) {
    const std::string Rule = Broken(Play(S));
    for (std::size_t Chunk = S.Events.size() / 2; Chunk >= 1; Chunk /= 2) {
        for (std::size_t At = 0; At + Chunk <= S.Events.size();) {
            Sequence Shorter = S;
            Shorter.Events.erase(Shorter.Events.begin() + static_cast<std::ptrdiff_t>(At),
                                 Shorter.Events.begin() + static_cast<std::ptrdiff_t>(At + Chunk));
            if (Broken(Play(Shorter)) == Rule)
                S = std::move(Shorter);
            else
                ++At;
        }
    }
    return S;
}

std::string Report(std::uint32_t Seed, const Sequence& S) {
    const Sequence Short = Shrink(S);
    std::vector<std::string> Trace;
    const std::string Why = Play(Short, &Trace);
    std::ostringstream Out;
    Out << "seed " << Seed << ": " << Why << "\n  the file at first:";
    if (!Short.Exists) Out << " none";
    for (const auto& [K, V] : Short.Initial) Out << " " << ToUtf8(KeyName(K)) << "=" << ToUtf8(V);
    Out << "\n";
    for (std::size_t I = 0; I < Trace.size(); ++I) Out << "  " << I + 1 << ". " << Trace[I] << "\n";
    return Out.str();
}

Event Ev(Event::Kind What, int Clock = 0) {
    Event E;
    E.What = What;
    E.Clock = Clock;
    return E;
}
Event ChooseEv(int Clock, int Key, int Value) {
    Event E = Ev(Event::Choose, Clock);
    E.Key = Key;
    E.Value = Value;
    return E;
}
Event ModeEv(Mode M) {
    Event E = Ev(Event::SetMode);
    E.DiskMode = M;
    return E;
}
Event SlowEv(int Clock, Speed S) {
    Event E = Ev(Event::SlowNext, Clock);
    E.Slowness = S;
    return E;
}
std::vector<Event> StartUp(int Clock) {
    std::vector<Event> Events{Ev(Event::Start, Clock)};
    for (int I = 0; I < StartUpSteps; ++I) Events.push_back(Ev(Event::Advance, Clock));
    return Events;
}
std::vector<Event> Join(std::initializer_list<std::vector<Event>> Parts) {
    std::vector<Event> All;
    for (const auto& P : Parts) All.insert(All.end(), P.begin(), P.end());
    return All;
}

// The sequences that were found by hand, kept as named cases.
TEST(SettingsSimulation, KnownSequences) {
    const std::map<int, UnicodeString> Chosen{{0, u"400"}, {1, u"3"}, {2, u"1"}};
    const struct {
        const char* Name;
        Sequence S;
    } Cases[] = {
        // The file cannot be read while the clock starts; the disk recovers before it closes.
        {"unreadable at start-up",
         {Chosen, true,
          Join({{ModeEv(Mode::Unreadable)}, StartUp(0), {ModeEv(Mode::Healthy), Ev(Event::Close, 0)}})}},
        // Clock 1's slow write of colour 1 holds the lock while clock 0's user chooses 2: the
        // refused 2 is the newer choice and goes in with clock 0's next write.
        {"a slow write of another clock beats a newer refused choice",
         {Chosen, true,
          Join({StartUp(0), StartUp(1),
                {SlowEv(1, Speed::Medium), ChooseEv(1, 1, 1), ChooseEv(0, 1, 2), Ev(Event::Land),
                 Ev(Event::Close, 0)}})}},
        // Two clocks choose while the disk refuses writes; the later choice must win.
        {"two refused choices",
         {Chosen, true,
          Join({StartUp(0), StartUp(1),
                {ModeEv(Mode::RefusesWrites), ChooseEv(0, 1, 1), ChooseEv(1, 1, 2),
                 ModeEv(Mode::Healthy), Ev(Event::Close, 1), Ev(Event::Close, 0)}})}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::vector<std::string> Trace;
        const std::string Why = Play(C.S, &Trace);
        EXPECT_EQ(Why, "") << Report(0, C.S);
    }
}

std::uint32_t EnvNumber(const char* Name, std::uint32_t Default) {
    const char* Text = std::getenv(Name);
    return Text && *Text ? static_cast<std::uint32_t>(std::strtoul(Text, nullptr, 10)) : Default;
}

TEST(SettingsSimulation, ThousandsOfSeededSequences) {
    if (const char* One = std::getenv("MIRVADO_SIM_SEED"); One && *One) {
        const std::uint32_t Seed = EnvNumber("MIRVADO_SIM_SEED", 0);
        const Sequence S = Generate(Seed);
        EXPECT_EQ(Play(S), "") << Report(Seed, S);
        return;
    }
    const std::uint32_t Seeds = EnvNumber("MIRVADO_SIM_SEEDS", 20000);
    int Failures = 0;
    for (std::uint32_t Seed = 1; Seed <= Seeds && Failures < 3; ++Seed) {
        const Sequence S = Generate(Seed);
        if (Play(S).empty()) continue;
        ++Failures;
        ADD_FAILURE() << Report(Seed, S);
    }
}

}  // namespace
