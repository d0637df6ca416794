// Owned interface pointers held in plain fields, as the filter objects keep them.
#pragma once

// Stores `value` with a reference of its own, releasing what the field held before.
template <typename T>
void KeepInterface(T*& field, T* value)
{
    if (value != nullptr) value->AddRef();
    T* old = field;
    field = value;
    if (old != nullptr) old->Release();
}

// Releases what the field holds and empties it.
template <typename T>
void DropInterface(T*& field)
{
    if (T* old = field) {
        field = nullptr;
        old->Release();
    }
}
