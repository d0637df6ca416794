// Interlocked counters: sequentially consistent atomic operations on 32-bit values.
#pragma once

#include "platform/com/types.h"

// Answers the value after the change, as the Windows call does: a counter at 4 returns 5.
inline LONG InterlockedIncrement(volatile LONG* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(volatile LONG* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline ULONG InterlockedIncrement(volatile ULONG* p) { return __atomic_add_fetch(p, 1u, __ATOMIC_SEQ_CST); }
inline ULONG InterlockedDecrement(volatile ULONG* p) { return __atomic_sub_fetch(p, 1u, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(volatile LONG* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
// Answers the value before the addition.
inline LONG InterlockedExchangeAdd(volatile LONG* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange, LONG comparand)
{
    // On failure the builtin stores the value it found into comparand; on success that value
    // already equals comparand, so returning comparand yields the prior value either way.
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;  // the value found, as on Windows
}
template <typename T>
inline T* InterlockedCompareExchangePointer(T* volatile* p, T* exchange, T* comparand)
{
    // Same rule for pointers: the pointer found before the call.
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
template <typename T>
inline T* InterlockedExchangePointer(T* volatile* p, T* v)
{
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
