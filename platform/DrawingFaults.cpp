#include "platform/DrawingFaults.h"

namespace DrawingLayer {

namespace {
// Only the user-interface thread draws.
bool GArmed = false;
int GGranted = 0;
int GAllocations = 0;
int GRefused = 0;
}  // namespace

bool AllocationRefused() noexcept {
    if (!GArmed) return false;
    ++GAllocations;
    if (GAllocations <= GGranted) return false;
    ++GRefused;
    return true;
}

RefuseAllocations::RefuseAllocations(int Granted) {
    GArmed = true;
    GGranted = Granted;
    GAllocations = GRefused = 0;
}

RefuseAllocations::~RefuseAllocations() { GArmed = false; }

int RefuseAllocations::Allocations() const { return GAllocations; }
int RefuseAllocations::Refused() const { return GRefused; }

}  // namespace DrawingLayer
