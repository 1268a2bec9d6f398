// What the soak test needs from the platform beneath the program: the process's private memory
// and handles as the system counts them, the window's pixels as they reached the screen, a
// settings file of the test's own and the error boxes kept from blocking the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Forms.h"

namespace soak {

// One figure of the process and who reports it. Slack is how far the figure may lie above where
// it started without a leak (bytes; 0 for handles, which are counted exactly).
struct Count {
    std::string Name;
    long long Value = 0;
    long long Slack = 0;
};
using Counts = std::vector<Count>;

// Every figure this platform can read, each from the most honest source that answers here:
// Linux: bytes the allocator has handed out (mallinfo2), resident private memory (RssAnon) and
// open descriptors; Windows: private memory, GDI and USER objects from the system where it keeps
// a count, else from what the process itself can see (see the source).
Counts ReadCounts();

// While it lives, the process holds one more of every kind ReadCounts counts (and more memory
// than any slack): each figure must see it, or it could never see a leak.
class OneMoreOfEach {
public:
    OneMoreOfEach();
    ~OneMoreOfEach();
    OneMoreOfEach(const OneMoreOfEach&) = delete;
    OneMoreOfEach& operator=(const OneMoreOfEach&) = delete;

    struct Held;

private:
    std::unique_ptr<Held> Held_;
};

// Makes the run's settings file one of its own, with no values in it yet. Before the program's
// main block starts.
void UseOwnSettingsFile();
// Removes what UseOwnSettingsFile made.
void RemoveOwnSettingsFile();

// Shows Form and waits until what is drawn into it reaches the screen. False, with the reason in
// Error, when it does not within a few seconds.
bool ShowOnScreen(TForm& Form, std::string& Error);

// Image's picture as the screen shows it: Width x Height pixels, 3 bytes each (blue, green, red),
// row after row. Empty, with the reason in Error, when the screen cannot be read back.
std::vector<std::uint8_t> ScreenPixels(TForm& Form, const TImage& Image, int Width, int Height,
                                       std::string& Error);

// While it lives, an error that reaches the program's error box is noted and the box closed at
// once, so a failing tick cannot hold the run in a modal loop.
class ErrorBoxes {
public:
    ErrorBoxes();
    ~ErrorBoxes();
    ErrorBoxes(const ErrorBoxes&) = delete;
    ErrorBoxes& operator=(const ErrorBoxes&) = delete;

    std::vector<std::string> Shown() const;

    struct Watch;

private:
    std::unique_ptr<Watch> Watch_;
};

}  // namespace soak
