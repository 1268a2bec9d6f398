/*
 * Decides which drawing steps fail, using one shared counter for each fault kind that a
 * RefuseFaults object arms when constructed and disarms when destroyed.
 */
#include "platform/DrawingFaults.h"

#include <stdexcept>

namespace DrawingLayer {

namespace {
// Only the user-interface thread draws.
struct Counter {
    bool Armed = false;
    int Granted = 0;
    int Asked = 0;
    int Refused = 0;
};
// Indexed by the Fault value, so another enumerator needs another element.
Counter GCounters[3];

Counter& CounterOf(Fault Kind) { return GCounters[static_cast<int>(Kind)]; }
}  // namespace

bool Refused(Fault Kind) noexcept {
    Counter& C = CounterOf(Kind);
    if (!C.Armed) return false;
    ++C.Asked;
    // With Granted at 2, the third step is the first refused.
    if (C.Asked <= C.Granted) return false;
    ++C.Refused;
    return true;
}

void CheckDrawingCallWhole() {
    if (Refused(Fault::BrokenCall)) throw std::logic_error("A drawing call broke");
}

RefuseFaults::RefuseFaults(Fault Kind, int Granted) : Kind_(Kind) {
    CounterOf(Kind) = Counter{true, Granted, 0, 0};
}

RefuseFaults::~RefuseFaults() { CounterOf(Kind_).Armed = false; }

int RefuseFaults::Asked() const { return CounterOf(Kind_).Asked; }
int RefuseFaults::Refused() const { return CounterOf(Kind_).Refused; }

}  // namespace DrawingLayer
