#pragma once

// Counts heap allocations made by the calling thread while a scope is open. Works by replacing
// the C allocation functions in the test executable, so it also sees allocations made inside a
// loaded plug-in module. Not available under the sanitizers, which replace them themselves.
namespace quillow::test
{
bool allocationCountingAvailable();

class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    long count() const;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

private:
    long start;
};
} // namespace quillow::test
