// The one record behind the headless platform, shared by its sources.
#pragma once

#include <deque>
#include <map>
#include <string>

#include "platform/headless/Headless.h"

namespace Headless {

struct TimerState {
    bool Running = false;
    int Starts = 0;
};

// Names compared without regard to case, as the profile functions do.
struct Caseless {
    bool operator()(const UnicodeString& A, const UnicodeString& B) const;
};
using SectionStore = std::map<UnicodeString, UnicodeString, Caseless>;
using FileStore = std::map<UnicodeString, SectionStore, Caseless>;

struct State {
    TDateTime Now = 40909.5;  // 1 January 2012, noon
    std::uint32_t LocaleId = 1053;
    std::vector<UnicodeString> Arguments;
    UnicodeString ModuleFileName = DefaultModuleFileName;

    TRect WorkArea{0, 0, 1920, 1040};
    std::deque<TRect> QueuedWorkAreas;
    std::vector<TRect> Monitors;  // empty: one monitor, WorkArea
    int WorkAreaQueries = 0;
    int FrameWidth = 16;
    int FrameHeight = 39;
    int DefaultLeft = 26;
    int DefaultTop = 26;
    int DragX = 0;
    int DragY = 0;
    int ScaleFactor = 1;

    std::map<UnicodeString, FileStore, Caseless> Files;
    bool WritesFail = false;
    bool ReadsFail = false;
    UnicodeString UserFile;
    std::vector<ProfileAccess> Log;

    std::vector<InfoBox> InfoBoxes;
    std::vector<PerformCall> PerformCalls;
    int ReleaseCaptures = 0;
    std::vector<std::string> Errors;
    std::function<void()> ErrorBoxLoop;
    bool TimerStartsFail = false;
    int Invalidations = 0;
    std::vector<TRect> InvalidatedAreas;
    std::optional<std::string> InvalidateFailure;

    std::vector<TTimer*> Timers;  // alive, in creation order
    std::map<const TTimer*, TimerState> TimerStates;
    std::deque<std::function<void()>> Queue;
    std::deque<std::function<void()>> Script;
    int Dispatched = 0;

    TMenuItem* NextChoice = nullptr;
    std::vector<PopupRecord> Popups;
};

// The one record of the headless platform: what the tests set up and what the program asked for.
State& PlatformState();
// Back to a fresh record; timers alive keep their registration.
void ResetState();

}  // namespace Headless
