// Test seams of the drawing layer. Lack of memory: each backend asks AllocationRefused() right
// before it takes pixel memory from the system (malloc, CreateDIBSection) and treats a refusal
// exactly as the system saying no, so tests reach the real out-of-memory path. Nothing is
// refused unless a test holds a RefuseAllocations.
#pragma once

namespace DrawingLayer {

// True when this pixel allocation is to fail as if no memory were left.
bool AllocationRefused() noexcept;

// While it exists: the first Granted pixel allocations succeed, every later one is refused.
// Allocations() counts the allocations asked for, Refused() those refused.
class RefuseAllocations {
public:
    explicit RefuseAllocations(int Granted = 0);
    ~RefuseAllocations();
    RefuseAllocations(const RefuseAllocations&) = delete;
    RefuseAllocations& operator=(const RefuseAllocations&) = delete;

    int Allocations() const;
    int Refused() const;
};

// GDI only: the pens, brushes, fonts, bitmaps and device contexts the layer holds right now.
int LiveGdiObjects();

}  // namespace DrawingLayer
