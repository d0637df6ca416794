// While a RefusedAllocations lives, operator new fails on the thread that made it (std::bad_alloc,
// or null for the nothrow form); other threads allocate as usual. For code that must not allocate
// at some point. The operator new of the program that links it is replaced for this (malloc and free
// underneath), so it goes only into a program of its own.
#pragma once

namespace host::pipetest {

class RefusedAllocations {
public:
    RefusedAllocations();
    ~RefusedAllocations();
    RefusedAllocations(const RefusedAllocations&) = delete;
    RefusedAllocations& operator=(const RefusedAllocations&) = delete;
};

}  // namespace host::pipetest
