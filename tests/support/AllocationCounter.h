#pragma once

// Test support: counts the heap calls the calling thread makes while a scope is open. It works by
// replacing the C allocation functions in the test executable (operator new goes through them as
// well), so it also sees what a loaded plug-in module allocates. Not available under the
// sanitizers, which replace those functions themselves.

namespace quillowtest
{

bool allocationCountingAvailable();

class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    // Allocations (malloc, calloc, realloc and the aligned forms) since the scope opened.
    long allocations() const;

    // Blocks handed back to free since the scope opened.
    long releases() const;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

private:
    long allocationsBefore;
    long releasesBefore;
    bool wasCounting;
};

} // namespace quillowtest
