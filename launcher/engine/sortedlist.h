// A small list kept in ascending order by a virtual comparison, optionally refusing elements
// equal to one already present. Lists hold a few dozen entries; every operation is a linear walk.
#pragma once

#include <cstddef>
#include <list>

#include "stdstr.h"

// Flags fixed at construction.
constexpr unsigned kSortedListUnique = 1;          // refuse an element equal to one present
constexpr unsigned kSortedListCaseSensitive = 16;  // string lists: compare byte-wise

template <typename T>
class SortedList {
public:
    using const_iterator = typename std::list<T>::const_iterator;

    explicit SortedList(unsigned flags = 0) : flags_(flags) {}
    virtual ~SortedList() = default;

    // Negative, 0 or positive as a sorts before, with or after b.
    // Element types without an order of their own are compared by the derived list only.
    virtual int Compare(const T& a, const T& b) const
    {
        if constexpr (requires { a < b; })
            return a < b ? -1 : (b < a ? 1 : 0);
        else
            return 0;
    }

    // Inserts before the first element that does not sort before x (so before its equals);
    // false, with nothing added, when x equals an element and equal elements are refused.
    bool Add(const T& x)
    {
        auto it = items_.begin();
        for (; it != items_.end(); ++it) {
            int order = Compare(x, *it);
            if (order <= 0) {
                if (order == 0 && (flags_ & kSortedListUnique)) return false;
                break;
            }
        }
        items_.insert(it, x);
        return true;
    }

    bool Contains(const T& x) const
    {
        for (const T& e : items_) {
            int order = Compare(x, e);
            if (order == 0) return true;
            if (order < 0) return false;
        }
        return false;
    }

    void Clear() { items_.clear(); }
    std::size_t GetCount() const { return items_.size(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    unsigned GetFlags() const { return flags_; }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    const T& front() const { return items_.front(); }
    const T& back() const { return items_.back(); }

private:
    unsigned flags_;
    std::list<T> items_;
};

// Byte-wise, case-sensitive comparison reduced to -1, 0 or 1.
template <>
inline int SortedList<CStdStr>::Compare(const CStdStr& a, const CStdStr& b) const
{
    int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
