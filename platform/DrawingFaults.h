// Test seams of the drawing layer. Each backend asks, right before it relies on the system, whether
// that step is to fail, and treats a refusal exactly as the system saying no, so tests reach the
// real failure paths:
// - a pixel allocation (malloc, CreateDIBSection): as if no memory were left;
// - a drawing call (an ellipse, a line, a text) or a text's measurement: as if the graphics system
//   reported a failure;
// - a drawing call that breaks: it throws std::logic_error, as a fault of the program would, an
//   error that no caller may take for a lack of memory or a refused call.
// Nothing fails unless a test holds a RefuseAllocations, a RefuseDrawingCalls or a
// BreakDrawingCalls.
#pragma once

namespace DrawingLayer {

enum class Fault { Allocation, DrawingCall, BrokenCall };

// True when this step of the given kind is to fail.
bool Refused(Fault Kind) noexcept;
inline bool AllocationRefused() noexcept { return Refused(Fault::Allocation); }
inline bool DrawingCallRefused() noexcept { return Refused(Fault::DrawingCall); }
// Throws std::logic_error when this drawing call is to break.
void CheckDrawingCallWhole();

// While it exists: the first Granted steps of its kind succeed, every later one is refused.
// Asked() counts the steps asked for, Refused() those refused.
class RefuseFaults {
public:
    RefuseFaults(Fault Kind, int Granted);
    ~RefuseFaults();
    RefuseFaults(const RefuseFaults&) = delete;
    RefuseFaults& operator=(const RefuseFaults&) = delete;

    int Asked() const;
    int Refused() const;

private:
    Fault Kind_;
};

class RefuseAllocations : public RefuseFaults {
public:
    explicit RefuseAllocations(int Granted = 0) : RefuseFaults(Fault::Allocation, Granted) {}
    int Allocations() const { return Asked(); }
};

class RefuseDrawingCalls : public RefuseFaults {
public:
    explicit RefuseDrawingCalls(int Granted = 0) : RefuseFaults(Fault::DrawingCall, Granted) {}
    int Calls() const { return Asked(); }
};

class BreakDrawingCalls : public RefuseFaults {
public:
    explicit BreakDrawingCalls(int Granted = 0) : RefuseFaults(Fault::BrokenCall, Granted) {}
    int Calls() const { return Asked(); }
};

// GDI only: the pens, brushes, fonts, bitmaps and device contexts the program holds right now.
int LiveGdiObjects();

}  // namespace DrawingLayer
