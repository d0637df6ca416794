#include "refusedallocations.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool tRefused = false;

void* Allocate(std::size_t size) noexcept
{
    if (tRefused) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

// The forms that plain and nothrow new and delete use; the array and aligned forms are left to the
// library (or the sanitizer), which pairs them with their own.
void* operator new(std::size_t size)
{
    void* block = Allocate(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace host::pipetest {

RefusedAllocations::RefusedAllocations() { tRefused = true; }
RefusedAllocations::~RefusedAllocations() { tRefused = false; }

}  // namespace host::pipetest
